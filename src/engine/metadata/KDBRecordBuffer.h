#pragma once
// Field values inside a row's memory image, and the conversion between the memory image and
// the disk image. The layout comes from the field definitions (offsets as set by
// RecalcFieldOffsets); the null bitmap is that of KDBNullBitmap.h.
//
// Values cross to the data-access framework in the framework's layout: integers at the width of
// the field's framework type (16 bits for SHORTINT, SMALLINT, BYTE, WORD; 32 bits for INTEGER
// and the narrower autoinc types; 64 bits for LARGEINT and CARDINAL), sign- or zero-extended by
// the stored type; SINGLE and EXTENDED as a double; everything else as stored.

#include <cstdint>

#include "engine/metadata/KDBFieldDef.h"

// Size of the framework's buffer for one value of the field.
int32_t GetFieldFrameworkDataSize(const TKDBFieldDef& fieldDef);

// Copies field FieldNo (a physical number) of the memory image RecordBuffer into Buffer in the
// framework's layout. Answers false for NULL (Buffer untouched); with a nil Buffer it only
// answers the NULL question; BLOB fields answer true and copy nothing.
// Raises 10000 for a bad field number, 10001 for a nil RecordBuffer, 10002 when the field's
// slot lies outside the layout.
bool GetFieldData(const TKDBFieldDefs& fieldDefs, int32_t fieldNo, void* buffer, const uint8_t* recordBuffer);
// Stores Buffer (framework layout) into field FieldNo and clears its null bit; a nil Buffer or
// an empty string sets the field NULL and leaves its slot as it was.
// Raises 10004 for a bad field number, 10003 for a nil RecordBuffer, 10002 as GetFieldData.
void SetFieldData(const TKDBFieldDefs& fieldDefs, int32_t fieldNo, const void* buffer, uint8_t* recordBuffer);

// The same through a visible field number: the visible definition's FFieldNoReference names
// the physical field. Raise 10005 (get) and 10006 (set) for a bad visible number.
bool GetVisibleFieldData(const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs, int32_t fieldNo,
                         void* buffer, const uint8_t* recordBuffer);
void SetVisibleFieldData(const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs, int32_t fieldNo,
                         const void* buffer, uint8_t* recordBuffer);

// Zeroes what lies behind the text of every string field: the whole slot of a NULL field, the
// bytes after the terminating zero of a field with a value. Afterwards two images holding the
// same values are byte-equal in their string slots.
void ClearStringFieldsGarbage(const TKDBFieldDefs& fieldDefs, uint8_t* recordBuffer);

// A fresh row: every field NULL (bitmap bytes 0xFF), every slot zero.
void InitMemRecordBuffer(const TKDBFieldDefs& fieldDefs, uint8_t* recordBuffer);

// Between the two images: the target is zeroed, then the bitmap and each field's FDiskDataSize
// bytes are copied (the 4 BLOB-cache bytes of the memory image stay zero / are not written).
void DiskRecordBufferToMemRecordBuffer(const TKDBFieldDefs& fieldDefs, const uint8_t* disk, uint8_t* mem);
void MemRecordBufferToDiskRecordBuffer(const TKDBFieldDefs& fieldDefs, const uint8_t* mem, uint8_t* disk);
