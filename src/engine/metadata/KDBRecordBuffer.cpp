/*
 * Moves field values between a row image and caller buffers, and converts between the memory and
 * disk row images. A row starts with the null bitmap, followed by each field's slot at
 * FMemoryOffset with FMemoryDataSize bytes in memory, or at FDiskOffset with FDiskDataSize bytes
 * on disk. GetFieldData and SetFieldData translate between a slot and the caller's representation:
 * integers are widened to 2, 4 or 8 bytes, SINGLE and EXTENDED travel as double, and everything
 * else is copied byte for byte. The Visible variants first map a visible field number through
 * FFieldNoReference into the full definitions. Before touching a slot, both paths check that it
 * lies inside the last computed layout.
 */
#include "engine/metadata/KDBRecordBuffer.h"

#include <cstring>
#include <limits>

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"

// The 10-byte EXTENDED copies depend on long double having the x87 64-bit significand. On any
// other format the build fails instead of storing different bytes.
static_assert(std::numeric_limits<long double>::digits == 64, "EXTENDED needs the x87 80-bit long double");

namespace {

// Only the first 10 bytes of a long double are copied in or out of an EXTENDED slot.
constexpr size_t ExtendedSize = 10;

void CheckFieldNo(const TKDBFieldDefs& fieldDefs, int32_t fieldNo, const TKDBErrorCode& error) {
  if (fieldNo < 0 || fieldNo >= fieldDefs.GetCount()) throw EKDBException(error, {fieldNo, fieldDefs.GetCount()});
}

void CheckRecordBuffer(const void* recordBuffer, const TKDBErrorCode& error) {
  if (recordBuffer == nullptr) throw EKDBException(error);
}

// A definition whose slot is not inside the image as last laid out (a field added or resized
// without RecalcFieldOffsets) would read or write outside the row.
void CheckLaidOut(const TKDBFieldDefs& fieldDefs, int32_t fieldNo) {
  const TKDBFieldDef& def = *fieldDefs.GetFieldDef(fieldNo);
  // A slot must start after the bitmap and end within the laid-out row. For example, with a 2-byte
  // bitmap and a 20-byte layout, a field at offset 16 with 8 bytes ends at 24 and raises.
  if (def.FMemoryOffset < fieldDefs.GetNullBitmapSize() ||
      def.FMemoryOffset + def.FMemoryDataSize > fieldDefs.LayoutMemoryRecordBufferSize()) {
    throw EKDBException(KDBErrFieldOutsideLayout, {fieldNo, def.FMemoryOffset, def.FMemoryDataSize});
  }
}

// Both tests rely on the order of the base-type enumeration: every type between the named bounds
// counts.
bool IsIntegerBaseType(TKDBBaseFieldType type) { return type >= bftSignedInt8 && type <= bftUnsignedInt32; }

bool IsSignedBaseType(TKDBBaseFieldType type) { return type >= bftSignedInt8 && type <= bftSignedInt64; }

// Integers are little-endian in both layouts, so narrowing keeps the low bytes and widening
// extends by the stored type's sign.
void WidenInteger(const uint8_t* slot, int32_t slotSize, bool isSigned, void* buffer, int32_t bufferSize) {
  // For example, a 1-byte signed slot holding 0xFE gives unusedBits 56. Shifting left and then
  // arithmetically right yields all ones above the byte, and a 2-byte buffer receives FE FF, which
  // is -2. If the type is unsigned, the buffer receives FE 00, which is 254.
  uint64_t value = 0;
  std::memcpy(&value, slot, static_cast<size_t>(slotSize));
  const int unusedBits = 64 - 8 * slotSize;
  if (isSigned && unusedBits > 0) {
    value = static_cast<uint64_t>(static_cast<int64_t>(value << unusedBits) >> unusedBits);
  }
  std::memcpy(buffer, &value, static_cast<size_t>(bufferSize));
}

bool IsAnsiStringAdvancedType(TKDBAdvancedFieldType type) {
  return type == aftChar || type == aftString || type == aftGuid;
}

// An empty text stands for NULL.
bool IsEmptyString(const TKDBFieldDef& def, const void* buffer) {
  // Only the first character is inspected. Any text after a leading zero is ignored.
  if (IsAnsiStringAdvancedType(def.FAdvancedFieldType)) return *static_cast<const char*>(buffer) == 0;
  if (IsWideStringAdvancedType(def.FAdvancedFieldType)) {
    char16_t first;
    std::memcpy(&first, buffer, sizeof first);
    return first == 0;
  }
  return false;
}

size_t CharSize(TKDBBaseFieldType type) { return type == bftWideChar || type == bftWideVarchar ? 2 : 1; }

// Offset of the terminating zero inside a string slot; the slot size when there is none.
size_t TerminatorOffset(const uint8_t* slot, size_t slotSize, size_t charSize) {
  // Wide text is scanned in 2-byte steps from offset 0, so a zero byte inside one character is not
  // taken as the terminator.
  static constexpr uint8_t zero[2] = {0, 0};
  for (size_t at = 0; at + charSize <= slotSize; at += charSize) {
    if (std::memcmp(slot + at, zero, charSize) == 0) return at;
  }
  return slotSize;
}

}  // namespace

int32_t GetFieldFrameworkDataSize(const TKDBFieldDef& fieldDef) {
  // These are the sizes of the caller-side buffer: small integers widen to 2 or 4 bytes, 8-byte
  // integers and unsigned 32-bit values use 8, and SINGLE and EXTENDED become an 8-byte double.
  // Every other type uses its slot size.
  switch (fieldDef.FAdvancedFieldType) {
    case aftShortint:
    case aftSmallint:
    case aftByte:
    case aftWord:
      return 2;
    case aftInteger:
    case aftAutoInc:
    case aftAutoIncShortint:
    case aftAutoIncSmallint:
    case aftAutoIncInteger:
    case aftAutoIncByte:
    case aftAutoIncWord:
    case aftAutoIncCardinal:
      return 4;
    case aftLargeint:
    case aftCardinal:
    case aftAutoIncLargeint:
    case aftSingle:
    case aftExtended:
      return 8;
    default:
      return fieldDef.FMemoryDataSize;
  }
}

bool GetFieldData(const TKDBFieldDefs& fieldDefs, int32_t fieldNo, void* buffer, const uint8_t* recordBuffer) {
  CheckFieldNo(fieldDefs, fieldNo, KDBErrInvalidFieldNoOnGetData);
  CheckRecordBuffer(recordBuffer, KDBErrNilRecordBufferOnGetData);
  // The null bit is tested before the buffer, so a caller can pass a null buffer just to learn
  // whether the field holds a value.
  if (IsNullBit(fieldNo, recordBuffer)) return false;
  const TKDBFieldDef& def = *fieldDefs.GetFieldDef(fieldNo);
  // For BLOB types only the null state is answered; nothing is copied from the slot.
  if (buffer == nullptr || IsBlobAdvancedType(def.FAdvancedFieldType)) return true;
  CheckLaidOut(fieldDefs, fieldNo);
  const uint8_t* slot = recordBuffer + def.FMemoryOffset;
  if (IsIntegerBaseType(def.FBaseFieldType)) {
    WidenInteger(slot, def.FMemoryDataSize, IsSignedBaseType(def.FBaseFieldType), buffer,
                 GetFieldFrameworkDataSize(def));
  } else if (def.FBaseFieldType == bftSingle) {
    float value;
    std::memcpy(&value, slot, sizeof value);
    // Widening float to double is exact, so SINGLE values come back unchanged.
    const double widened = value;
    std::memcpy(buffer, &widened, sizeof widened);
  } else if (def.FBaseFieldType == bftExtended) {
    long double value = 0;
    std::memcpy(&value, slot, ExtendedSize);
    // Narrowing EXTENDED to double can round off significand bits.
    const auto narrowed = static_cast<double>(value);
    std::memcpy(buffer, &narrowed, sizeof narrowed);
  } else {
    std::memcpy(buffer, slot, static_cast<size_t>(def.FMemoryDataSize));
  }
  return true;
}

void SetFieldData(const TKDBFieldDefs& fieldDefs, int32_t fieldNo, const void* buffer, uint8_t* recordBuffer) {
  CheckFieldNo(fieldDefs, fieldNo, KDBErrInvalidFieldNoOnSetData);
  CheckRecordBuffer(recordBuffer, KDBErrNilRecordBufferOnSetData);
  const TKDBFieldDef& def = *fieldDefs.GetFieldDef(fieldNo);
  // A NULL or empty value only sets the null bit; the slot keeps its old bytes, which
  // ClearStringFieldsGarbage can zero later.
  if (buffer == nullptr || IsEmptyString(def, buffer)) {
    SetNullBit(true, fieldNo, recordBuffer);
    return;
  }
  CheckLaidOut(fieldDefs, fieldNo);
  // The null bit is cleared only after the layout check passes, so a refused field keeps its null
  // state.
  SetNullBit(false, fieldNo, recordBuffer);
  uint8_t* slot = recordBuffer + def.FMemoryOffset;
  if (def.FBaseFieldType == bftSingle) {
    double value;
    std::memcpy(&value, buffer, sizeof value);
    const auto narrowed = static_cast<float>(value);
    std::memcpy(slot, &narrowed, sizeof narrowed);
  } else if (def.FBaseFieldType == bftExtended) {
    double value;
    std::memcpy(&value, buffer, sizeof value);
    const long double widened = value;
    std::memcpy(slot, &widened, ExtendedSize);
  } else {
    // Integers: the low bytes of the wider framework value.
    std::memcpy(slot, buffer, static_cast<size_t>(def.FMemoryDataSize));
  }
  // For example, in an 8-byte string slot that receives 8 non-zero characters, byte 7 is zeroed,
  // so at most 7 characters survive. In a 10-byte wide slot the last 2 bytes are zeroed.
  if (IsStringBaseType(def.FBaseFieldType)) {
    // The slot's last character stays the terminator whatever the caller passed.
    std::memset(slot + def.FMemoryDataSize - CharSize(def.FBaseFieldType), 0, CharSize(def.FBaseFieldType));
  }
}

bool GetVisibleFieldData(const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs, int32_t fieldNo,
                         void* buffer, const uint8_t* recordBuffer) {
  CheckFieldNo(visibleFieldDefs, fieldNo, KDBErrInvalidVisibleFieldNoOnGetData);
  // The translated number is validated again by GetFieldData against the full definitions, with
  // that function's own error codes.
  return GetFieldData(fieldDefs, visibleFieldDefs.GetFieldDef(fieldNo)->FFieldNoReference, buffer, recordBuffer);
}

void SetVisibleFieldData(const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs, int32_t fieldNo,
                         const void* buffer, uint8_t* recordBuffer) {
  CheckFieldNo(visibleFieldDefs, fieldNo, KDBErrInvalidVisibleFieldNoOnSetData);
  SetFieldData(fieldDefs, visibleFieldDefs.GetFieldDef(fieldNo)->FFieldNoReference, buffer, recordBuffer);
}

// Everything past each string's terminator is zeroed, and a NULL string's whole slot is zeroed.
// Rows with equal texts therefore end up with equal bytes. A slot without a terminator is left as
// it is.
void ClearStringFieldsGarbage(const TKDBFieldDefs& fieldDefs, uint8_t* recordBuffer) {
  for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *fieldDefs.GetFieldDef(i);
    if (!IsStringBaseType(def.FBaseFieldType)) continue;
    uint8_t* slot = recordBuffer + def.FMemoryOffset;
    const auto slotSize = static_cast<size_t>(def.FMemoryDataSize);
    const size_t textEnd =
        IsNullBit(i, recordBuffer) ? 0 : TerminatorOffset(slot, slotSize, CharSize(def.FBaseFieldType));
    std::memset(slot + textEnd, 0, slotSize - textEnd);
  }
}

void InitMemRecordBuffer(const TKDBFieldDefs& fieldDefs, uint8_t* recordBuffer) {
  const int32_t bitmapSize = fieldDefs.GetNullBitmapSize();
  // Every bit of the null bitmap is set and the whole field area is zeroed, up to the memory row
  // size rather than the layout size.
  std::memset(recordBuffer, 0xFF, static_cast<size_t>(bitmapSize));
  std::memset(recordBuffer + bitmapSize, 0, static_cast<size_t>(fieldDefs.GetMemoryRecordBufferSize() - bitmapSize));
}

void DiskRecordBufferToMemRecordBuffer(const TKDBFieldDefs& fieldDefs, const uint8_t* disk, uint8_t* mem) {
  // The memory image is zeroed first because only FDiskDataSize bytes are copied into each memory
  // slot. Any rest of a larger slot is left as zero. The bitmap has the same size in both images
  // and is copied unchanged.
  std::memset(mem, 0, static_cast<size_t>(fieldDefs.GetMemoryRecordBufferSize()));
  std::memcpy(mem, disk, static_cast<size_t>(fieldDefs.GetNullBitmapSize()));
  for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *fieldDefs.GetFieldDef(i);
    std::memcpy(mem + def.FMemoryOffset, disk + def.FDiskOffset, static_cast<size_t>(def.FDiskDataSize));
  }
}

void MemRecordBufferToDiskRecordBuffer(const TKDBFieldDefs& fieldDefs, const uint8_t* mem, uint8_t* disk) {
  // The same steps apply in the other direction: the disk image is zeroed, the bitmap is copied,
  // and FDiskDataSize bytes are taken from each memory slot. The gaps between disk slots stay
  // zero.
  std::memset(disk, 0, static_cast<size_t>(fieldDefs.GetDiskRecordBufferSize()));
  std::memcpy(disk, mem, static_cast<size_t>(fieldDefs.GetNullBitmapSize()));
  for (int32_t i = 0; i < fieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *fieldDefs.GetFieldDef(i);
    std::memcpy(disk + def.FDiskOffset, mem + def.FMemoryOffset, static_cast<size_t>(def.FDiskDataSize));
  }
}
