#pragma once
// The type in which two operands meet: the left operand's type against the right one's. The
// rule is not symmetric, and a text meets a date, time or date-time as text in arithmetic but
// as that date type in a comparison. bftUnknown when the two cannot meet (BLOBs, byte strings,
// bftUnknown and bftBFile never meet anything).

#include "engine/base/KDBTypes.h"

TKDBBaseFieldType CommonBaseFieldType(TKDBBaseFieldType type1, TKDBBaseFieldType type2, bool forComparison);

// The same for declared types: the first argument when its base type is the result, else the
// second when its base type is, else the declared type of the resulting base type.
TKDBAdvancedFieldType CommonAdvancedFieldType(TKDBAdvancedFieldType type1, TKDBAdvancedFieldType type2,
                                              bool forComparison);
