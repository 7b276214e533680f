/*
 * Implements the cursor operations that do not depend on the engine behind it: field renaming,
 * value access through the visible and full field lists, index choice, key and range buffers, the
 * record filter, projection and saved positions. Changes to the index, range or filter end with
 * DisableRecordBitmap, so a bitmap built for the old view is cleared and set up anew by the next
 * search.
 */
#include "engine/cursors/KDBCursor.h"

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalBLOBStream.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"

void TKDBCursor::RenameField(const std::string& fieldName, const std::string& newFieldName) {
  TKDBFieldDef* field = FFieldDefs.GetFieldDefByName(fieldName);
  if (!field) throw EKDBException(KDBErrRenameFieldNotFound, {fieldName});
  // The new name is looked up after the old one is found, so renaming a field to its own name
  // raises the exists error.
  if (FFieldDefs.GetFieldDefByName(newFieldName)) throw EKDBException(KDBErrRenameFieldExists, {fieldName, newFieldName});
  field->FName = newFieldName;
}

const TKDBIndexDefs& TKDBCursor::GetIndexDefs() { return FIndexDefs; }

void TKDBCursor::GetFieldValue(TKDBVariant& value, int32_t fieldNo, bool directAccess) const {
  ::GetFieldValue(value, FVisibleFieldDefs, FFieldDefs, fieldNo, directAccess, RecordBuffer.data());
}

void TKDBCursor::SetFieldValue(const TKDBVariant& value, int32_t fieldNo, bool directAccess) {
  ::SetFieldValue(value, FVisibleFieldDefs, FFieldDefs, fieldNo, directAccess, RecordBuffer.data());
}

int32_t TKDBCursor::VisibleFieldNo(const std::string& fieldName) const {
  return FVisibleFieldDefs.GetDefNumberByName(fieldName);
}

void TKDBCursor::SetIndexName(const std::string& indexName) {
  FIndexName = indexName;
  // An empty name, or one naming no index, leaves IndexID at -1, which IsIndexApplied reads as no
  // index.
  const TKDBIndexDef* index = indexName.empty() ? nullptr : FIndexDefs.GetIndexDefByName(indexName);
  IndexID = index ? index->FObjectID : -1;
  DisableRecordBitmap();
}

std::vector<uint8_t> TKDBCursor::NewRecordBuffer() const {
  // Sized by the in-memory record layout and zero-filled before InitMemRecordBuffer prepares it.
  std::vector<uint8_t> buffer(static_cast<size_t>(FFieldDefs.GetMemoryRecordBufferSize()), 0);
  InitMemRecordBuffer(FFieldDefs, buffer.data());
  return buffer;
}

std::vector<uint8_t>& TKDBCursor::InternalInitKeyBuffer() {
  // A fresh buffer replaces any earlier key, and the key field count restarts at 0 for the caller
  // to set.
  FKeyBuffer = NewRecordBuffer();
  FKeyFieldCount = 0;
  return FKeyBuffer;
}

void TKDBCursor::ApplyRange(const std::vector<uint8_t>* startBuffer, const std::vector<uint8_t>* endBuffer,
                            int32_t startKeyFieldCount, int32_t endKeyFieldCount, bool startExclusive,
                            bool endExclusive) {
  // The buffers are copied, so the caller's vectors may change afterwards; a null pointer leaves
  // that end open.
  FRangeStartBuffer = startBuffer ? std::make_unique<std::vector<uint8_t>>(*startBuffer) : nullptr;
  FRangeEndBuffer = endBuffer ? std::make_unique<std::vector<uint8_t>>(*endBuffer) : nullptr;
  FRangeStartKeyFieldCount = startKeyFieldCount;
  FRangeEndKeyFieldCount = endKeyFieldCount;
  FRangeStartExclusive = startExclusive;
  FRangeEndExclusive = endExclusive;
  DisableRecordBitmap();
}

void TKDBCursor::ResetRange() {
  // The key field counts and exclusive flags are left as they were; IsRangeApplied looks only at
  // the buffers.
  FRangeStartBuffer.reset();
  FRangeEndBuffer.reset();
  DisableRecordBitmap();
}

void TKDBCursor::SetFilterRecord(TKDBFilterRecordEvent filterRecord) {
  FilterRecord = std::move(filterRecord);
  DisableRecordBitmap();
}

void TKDBCursor::ApplyProjection(const TKDBStringList& fieldNames, const TKDBStringList& aliasList) {
  if (fieldNames.size() != aliasList.size())
    throw EKDBException(KDBErrProjectionListLengths, {static_cast<int32_t>(fieldNames.size()),
                        static_cast<int32_t>(aliasList.size())});
  if (fieldNames.empty()) throw EKDBException(KDBErrProjectionWithoutFields);
  TKDBFieldDefs visible;
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    const int32_t fieldNo = FFieldDefs.GetDefNumberByName(fieldNames[i]);
    if (fieldNo < 0) throw EKDBException(KDBErrProjectionFieldNotFound, {fieldNames[i]});
    // Each copy keeps in FFieldNoReference the position of its source field in the full list.
    TKDBFieldDef* copy = visible.AddCreated();
    copy->Assign(*FFieldDefs.GetFieldDef(fieldNo));
    copy->FFieldNoReference = fieldNo;
    if (aliasList[i].empty()) continue;
    std::string alias = aliasList[i];
    // self is this copy's own index, so its own name does not count as taken.
    const int32_t self = visible.GetCount() - 1;
    auto taken = [&](const std::string& name) {
      const int32_t found = visible.GetDefNumberByName(name);
      return found >= 0 && found != self;
    };
    // On a clash, _1, _2 and so on are appended to the alias as given. Aliases "Qty","Qty" give
    // Qty and Qty_1: the second finds Qty at index 0, not itself, and moves on.
    for (int n = 1; taken(alias); ++n) alias = aliasList[i] + "_" + std::to_string(n);
    copy->FName = alias;
  }
  // The visible fields are replaced only after every name was found, so a failed projection leaves
  // the previous one in place.
  FVisibleFieldDefs.Assign(visible);
  FSettingProjection = true;
}

// A cleared bitmap with no table state is set up anew (size, kind of bits) by the next search.
void TKDBCursor::DisableRecordBitmap() {
  if (!FRecordBitmap) return;
  FRecordBitmap->Clear();
  FRecordBitmap->FTableState = -1;
}

void TKDBCursor::RestorePosition(const TPosition& position) {
  // Only the three position fields are restored; RecordBuffer keeps whatever row image it held.
  FirstPosition = position.FirstPosition;
  LastPosition = position.LastPosition;
  RecordID = position.RecordID;
}
