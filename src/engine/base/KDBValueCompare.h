#pragma once
// Comparison of two value images.
//
// NULL comes first: both NULL is cmprBothNull, else the NULL side gives cmprLeftNull or
// cmprRightNull. Images of different types (and CLOBs) are converted to the type in which they
// meet in a comparison (CommonBaseFieldType); then:
//   8-bit texts and byte strings  locale collation in string-sort order, optionally ignoring
//                                 case; MaxLength (not -1) limits both to that many characters
//   wide texts                    UTF-16 unit by unit; ignoring case folds only a-z; MaxLength
//                                 (greater than 0) limits both to that many units
//   numbers, dates, times         by value (a date-time by date, then time)
//   logical                       false before true
// Errors: 30044 the types do not meet, 30140 a side that is not NULL has no image, 30047 a type
// without an order (BLOBs), and the conversion errors.
//
// Sizes are the image sizes; -1 means a row slot, whose text runs to its terminator. A CLOB
// image has no terminator and needs its size. Comparing images of one type allocates nothing.

#include <cstdint>

#include "engine/base/KDBTypes.h"

TKDBCompareResult CompareValueBuffers(const void* image1, const void* image2, TKDBBaseFieldType type1,
                                      bool caseInsensitive, int32_t maxLength, bool isNull2, bool isNull1,
                                      TKDBBaseFieldType type2, int32_t size1 = -1, int32_t size2 = -1);

// The index order of two key values: -1, 0 or +1, NULL equal to NULL and before every value.
int CompareKeyValues(const void* image1, const void* image2, TKDBBaseFieldType type1, bool caseInsensitive,
                     int32_t maxLength, bool isNull2, bool isNull1, TKDBBaseFieldType type2, int32_t size1 = -1,
                     int32_t size2 = -1);
