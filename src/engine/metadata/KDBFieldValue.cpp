/*
 * Reads and writes one field of a row's memory image, where each field owns a slot of
 * FMemoryDataSize bytes at FMemoryOffset plus a null bit. Both functions map the caller's number
 * to a physical field through PhysicalFieldNo. Writing then casts the value to the field's type
 * and sizes it with BytesForSlot before it touches the row.
 */
#include "engine/metadata/KDBFieldValue.h"

#include <algorithm>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/base/KDBValueImage.h"
#include "platform/locale/TextCodec.h"

namespace {

// The physical field number of FieldNo.
int32_t PhysicalFieldNo(const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs, int32_t fieldNo,
                        bool directAccess, const TKDBErrorCode& directError, const TKDBErrorCode& visibleError) {
  const TKDBFieldDefs& checked = directAccess ? fieldDefs : visibleFieldDefs;
  if (fieldNo < 0 || fieldNo >= checked.GetCount())
    throw EKDBException(directAccess ? directError : visibleError, {fieldNo, checked.GetCount()});
  // Visible numbers go through FFieldNoReference: with four fields shown in reverse, visible 3 is
  // physical 0.
  return directAccess ? fieldNo : visibleFieldDefs.GetFieldDef(fieldNo)->FFieldNoReference;
}

// Bytes of the image that go into a slot of SlotSize bytes; 0 for an empty text.
size_t BytesForSlot(const TKDBVariant& value, size_t slotSize) {
  const TKDBBaseFieldType type = value.DataType();
  if (IsAnsiStringType(type)) {
    const std::string_view text = AnsiImageText(value.Data(), value.DataSize());
    // One byte is kept for the terminator and the cut falls on a character boundary: a 6-byte slot
    // takes "Žlu" (4 bytes) but not the 2-byte "ť" after it.
    return slotSize == 0 ? 0 : Utf8FitBytes(text, slotSize - 1);
  }
  if (IsWideStringType(type)) {
    const size_t units = static_cast<size_t>(WideImageLength(value.Data(), value.DataSize()));
    // Only whole UTF-16 units are kept, one unit short of the slot for the terminator: an 8-byte
    // slot keeps 3 units, so "abcdef" becomes "abc".
    return 2 * std::min(units, slotSize / 2 == 0 ? 0 : slotSize / 2 - 1);
  }
  return std::min(static_cast<size_t>(value.DataSize()), slotSize);
}

}  // namespace

void GetFieldValue(TKDBVariant& value, const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs,
                   int32_t fieldNo, bool directAccess, const uint8_t* recordBuffer) {
  const int32_t physicalNo = PhysicalFieldNo(visibleFieldDefs, fieldDefs, fieldNo, directAccess,
                                             KDBErrInvalidFieldNoOnGetValue, KDBErrInvalidVisibleFieldNoOnGetValue);
  if (IsNullBit(physicalNo, recordBuffer)) return value.Clear(bftUnknown);
  const TKDBFieldDef& def = *fieldDefs.GetFieldDef(physicalNo);
  value.SetData(recordBuffer + def.FMemoryOffset, def.FMemoryDataSize, def.FBaseFieldType, true);
}

void SetFieldValue(const TKDBVariant& value, const TKDBFieldDefs& visibleFieldDefs, const TKDBFieldDefs& fieldDefs,
                   int32_t fieldNo, bool directAccess, uint8_t* recordBuffer) {
  const int32_t physicalNo = PhysicalFieldNo(visibleFieldDefs, fieldDefs, fieldNo, directAccess,
                                             KDBErrInvalidFieldNoOnSetValue, KDBErrInvalidVisibleFieldNoOnSetValue);
  const TKDBFieldDef& def = *fieldDefs.GetFieldDef(physicalNo);
  TKDBVariant typed;
  typed.Assign(value, false);
  // The cast runs before any write, so a conversion error leaves the row unchanged.
  typed.Cast(def.FBaseFieldType);
  const size_t slotSize = static_cast<size_t>(def.FMemoryDataSize);
  const size_t bytes = typed.IsNull() ? 0 : BytesForSlot(typed, slotSize);
  // Zero bytes, for NULL or for an empty text, only sets the null bit; the slot keeps its old
  // bytes.
  if (bytes == 0) return SetNullBit(true, physicalNo, recordBuffer);
  uint8_t* slot = recordBuffer + def.FMemoryOffset;
  std::memcpy(slot, typed.Data(), bytes);
  // Zeroing the tail drops leftovers of a longer earlier value.
  std::memset(slot + bytes, 0, slotSize - bytes);
  SetNullBit(false, physicalNo, recordBuffer);
}
