#pragma once
// Field values of a row's memory image as typed values.
//
// With DirectAccess FieldNo is a physical field number, checked against the field definitions;
// without it a visible field number, checked against the visible definitions and mapped to the
// physical field through FFieldNoReference. A bad number raises "Invalid field number -
// FieldNo = %d, FieldCount = %d": 20191 / 10317 when reading, 20192 / 20193 when writing
// (with / without DirectAccess).

#include <cstdint>

#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBFieldDef.h"

// NULL of type bftUnknown when the field's null bit is set; otherwise a copy of the field's
// whole slot (FMemoryDataSize bytes) with the field's base type.
void GetFieldValue(TKDBVariant& value, const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs,
                   int32_t fieldNo, bool directAccess, const uint8_t* recordBuffer);

// A NULL value, or a text that is empty, sets the field's null bit and leaves the slot alone.
// Any other value is cast to the field's base type (the conversion errors pass through, the row
// unchanged) and fills the slot: a text longer than the slot is cut at a character boundary,
// keeping the terminator, and the rest of the slot is zeroed.
void SetFieldValue(const TKDBVariant& value, const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs,
                   int32_t fieldNo, bool directAccess, uint8_t* recordBuffer);
