// The in-memory dataset: record layout, buffers, fetching, and writing rows.

#include "platform/data/MemoryDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/data/FieldFactory.h"

TMemoryDataSet::~TMemoryDataSet() { Close(); }

// Existing definitions win; only a dataset without any derives them from its data fields in field
// order, skipping calculated and lookup ones.
void TMemoryDataSet::InternalInitFieldDefs() {
  if (FieldDefs().Count() > 0) return;
  for (int i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields(i);
    if (field.FieldKind() == fkData) FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
  }
}

// Each definition gets a slot of one presence byte plus DataSize bytes at a running offset; a BLOB
// takes no bytes, only a BLOB index. For example, DataSize 4, a BLOB and DataSize 8 give offsets 0
// and 5, BlobIndex 0, and FDataSize 14.
void TMemoryDataSet::BuildLayout() {
  FSlots.clear();
  std::vector<std::pair<TFieldType, int>> shape;
  int offset = 0;
  int blobs = 0;
  for (const TFieldDef& def : FieldDefs()) {
    // A throwaway field of the type supplies DataSize and IsBlob; a null one means the type is
    // unknown.
    const auto probe = CreateFieldOfType(def.DataType(), def.Size());
    if (!probe) DatabaseError(SUnknownFieldType, {def.Name()});
    TSlot slot{def.DataType(), def.Size(), offset, probe->DataSize(), probe->IsBlob() ? blobs++ : -1};
    if (slot.BlobIndex < 0) offset += 1 + slot.DataSize;
    FSlots.push_back(slot);
    shape.emplace_back(def.DataType(), def.Size());
  }
  FDataSize = offset;
  FBlobCount = blobs;
  FBookmarkOffset = FDataSize;
  // The 8-byte row id and one flag byte follow the values, so with FDataSize 14 the calculated
  // area starts at 23.
  FCalcOffset = FBookmarkOffset + static_cast<int>(sizeof(int64_t)) + 1;
  // Stored rows are byte images of the old layout, so they are kept only when every type and size
  // is unchanged.
  if (shape != FRowShape) {
    FRows.clear();
    FRowShape = std::move(shape);
  }
}

void TMemoryDataSet::InternalOpen() {
  InternalInitFieldDefs();
  BuildLayout();
  OpenFields();
  for (int i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields(i);
    // A persistent data field must have the same type as the definition it reads from.
    if (field.FieldKind() == fkData && SlotOf(field).DataType != field.DataType())
      DatabaseError("Field '%s' does not match its definition", {field.FieldName()});
  }
  FRecordBufferSize = FCalcOffset + CalcFieldsSize();
  FBookmarkSize = sizeof(int64_t);
  FCursor = -1;
  FCursorOpen = true;
}

void TMemoryDataSet::InternalClose() {
  FFilterPredicate = nullptr;
  CloseFields();
  FCursorOpen = false;
}

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
  // The buffer is zero-filled, and it gets a list of FBlobCount empty BLOBs keyed by its address;
  // BlobsOf uses at() and so finds only buffers allocated here.
  auto buffer = new uint8_t[static_cast<size_t>(FRecordBufferSize)]();
  FBufferBlobs[buffer].resize(static_cast<size_t>(FBlobCount));
  return buffer;
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // The entry goes first so that a later buffer at the same address starts with fresh BLOBs.
  FBufferBlobs.erase(buffer);
  delete[] buffer;
  buffer = nullptr;
}

int64_t TMemoryDataSet::BufferId(const uint8_t* buffer) const {
  int64_t id;
  std::memcpy(&id, buffer + FBookmarkOffset, sizeof id);
  return id;
}

int TMemoryDataSet::IndexOfId(int64_t id) const {
  // Binary search depends on FRows staying in ascending Id order: ids come from FNextId and rows
  // are only appended or erased.
  const auto it = std::lower_bound(FRows.begin(), FRows.end(), id, [](const TRow& row, int64_t v) { return row.Id < v; });
  return it != FRows.end() && it->Id == id ? static_cast<int>(it - FRows.begin()) : -1;
}

int TMemoryDataSet::IndexOfBuffer(const uint8_t* buffer) const { return IndexOfId(BufferId(buffer)); }

void TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) {
  std::memcpy(data, buffer + FBookmarkOffset, sizeof(int64_t));
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  std::memcpy(buffer + FBookmarkOffset, data, sizeof(int64_t));
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  // The flag is the byte right after the 8-byte row id.
  return static_cast<TBookmarkFlag>(buffer[FBookmarkOffset + sizeof(int64_t)]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[FBookmarkOffset + sizeof(int64_t)] = flag;
}

void TMemoryDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  int64_t id;
  std::memcpy(&id, bookmark, sizeof id);
  const int index = IndexOfId(id);
  if (index < 0) DatabaseError(SRecordNotFound);
  FCursor = index;
}

// A buffer of a record not yet posted has no row; the cursor stays.
void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  const int index = IndexOfBuffer(buffer);
  if (index >= 0) FCursor = index;
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FCalcOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Clears values, row id and flag, but not the calculated area, which ClearCalcFields handles.
  std::memset(buffer, 0, static_cast<size_t>(FCalcOffset));
  for (std::string& blob : BlobsOf(buffer)) blob.clear();
}

void TMemoryDataSet::LoadRow(int index, TRecordBuffer buffer) {
  const TRow& row = FRows[static_cast<size_t>(index)];
  // Only FDataSize bytes are stored per row; the id and flag are set here, and calculated values
  // are computed afresh.
  std::memcpy(buffer, row.Data.data(), row.Data.size());
  BlobsOf(buffer) = row.Blobs;
  std::memcpy(buffer + FBookmarkOffset, &row.Id, sizeof row.Id);
  SetBookmarkFlag(buffer, bfCurrent);
}

bool TMemoryDataSet::LoadAccepted(int index, TRecordBuffer buffer) {
  LoadRow(index, buffer);
  // Calculated fields are computed before filtering so that a filter can read them; both the
  // filter text and OnFilterRecord must accept.
  GetCalcFields(buffer);
  return !FiltersActive() || (FilterTextAccepts(buffer) && FilterRecordAccepted(buffer));
}

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  const int count = static_cast<int>(FRows.size());
  switch (mode) {
    case gmCurrent:
      if (FCursor < 0) return grBOF;
      if (FCursor >= count) return grEOF;
      // A current row that the filter now rejects gives grError.
      return LoadAccepted(FCursor, buffer) ? grOK : grError;
    case gmNext:
      // Scanning starts at 0 when the cursor is before the first row. With 3 rows, cursor -1 and
      // row 0 rejected, row 1 is returned and the cursor becomes 1.
      for (int i = std::max(FCursor + 1, 0); i < count; ++i)
        if (LoadAccepted(i, buffer)) return FCursor = i, grOK;
      // With no accepted row ahead the cursor goes past the end, so a later gmPrior starts from
      // the last row.
      FCursor = count;
      return grEOF;
    case gmPrior:
      // min() makes a cursor past the end start at the last row.
      for (int i = std::min(FCursor, count) - 1; i >= 0; --i)
        if (LoadAccepted(i, buffer)) return FCursor = i, grOK;
      FCursor = -1;
      return grBOF;
  }
  return grError;
}

bool TMemoryDataSet::GetFieldData(TField& field, void* buffer) {
  const TRecordBuffer record = ActiveRecordBuffer();
  if (!record) return false;
  if (field.FieldKind() != fkData) return GetCalcFieldData(record + FCalcOffset, field, buffer);
  const TSlot& slot = SlotOf(field);
  // A BLOB has a value only when its contents are non-empty; buffer is not filled.
  if (slot.BlobIndex >= 0) return !BlobsOf(record)[static_cast<size_t>(slot.BlobIndex)].empty();
  // A presence byte of 0 means no value, whatever bytes follow.
  if (record[slot.Offset] == 0) return false;
  if (buffer) std::memcpy(buffer, record + slot.Offset + 1, static_cast<size_t>(slot.DataSize));
  return true;
}

namespace {

// An empty text is stored as no value.
bool IsEmptyText(TFieldType type, const void* buffer) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid: return *static_cast<const char*>(buffer) == '\0';
    case ftWideString:
    case ftFixedWideChar: return *static_cast<const char16_t*>(buffer) == u'\0';
    default: return false;
  }
}

}  // namespace

// A BLOB field takes its contents through CreateBlobStream; here it can only be cleared.
void TMemoryDataSet::SetFieldData(TField& field, const void* buffer) {
  // Calculated and lookup values bypass Validate and go straight to the calculated area. A data
  // field is validated first, so a refusal that raises leaves the record untouched.
  CheckFieldWrite(field);
  const TRecordBuffer record = ActiveRecordBuffer();
  if (!record) DatabaseError(SNotEditing);
  if (field.FieldKind() != fkData) {
    SetCalcFieldData(record + FCalcOffset, field, buffer);
    return FieldWritten(field);
  }
  field.Validate(buffer);
  const TSlot& slot = SlotOf(field);
  if (slot.BlobIndex >= 0) {
    BlobsOf(record)[static_cast<size_t>(slot.BlobIndex)].clear();
  } else if (!buffer || IsEmptyText(slot.DataType, buffer)) {
    // No buffer, or text with a zero first character, clears the presence byte and the value bytes
    // together.
    std::memset(record + slot.Offset, 0, static_cast<size_t>(slot.DataSize) + 1);
  } else {
    record[slot.Offset] = 1;
    std::memcpy(record + slot.Offset + 1, buffer, static_cast<size_t>(slot.DataSize));
  }
  FieldWritten(field);
}

void TMemoryDataSet::FillAutoIncValues(TRecordBuffer buffer) {
  // An AutoInc value already present raises FLastAutoInc to at least that value; a missing one
  // takes the next number. For example, with FLastAutoInc 3 an empty slot gets 4; after an
  // explicit 10 the next empty one gets 11.
  for (const TSlot& slot : FSlots) {
    if (slot.DataType != ftAutoInc) continue;
    int32_t value;
    if (buffer[slot.Offset] != 0) {
      std::memcpy(&value, buffer + slot.Offset + 1, sizeof value);
      FLastAutoInc = std::max<int64_t>(FLastAutoInc, value);
    } else {
      value = static_cast<int32_t>(++FLastAutoInc);
      buffer[slot.Offset] = 1;
      std::memcpy(buffer + slot.Offset + 1, &value, sizeof value);
    }
  }
}

void TMemoryDataSet::StoreRow(TRow& row, TRecordBuffer buffer) {
  row.Data.assign(buffer, buffer + FDataSize);
  row.Blobs = BlobsOf(buffer);
}

void TMemoryDataSet::AppendRow(TRecordBuffer buffer) {
  FillAutoIncValues(buffer);
  // FNextId only grows, which keeps FRows in ascending Id order for IndexOfId.
  TRow& row = FRows.emplace_back(TRow{FNextId++, {}, {}});
  StoreRow(row, buffer);
  FCursor = static_cast<int>(FRows.size()) - 1;
}

void TMemoryDataSet::InternalPost() {
  TDataSet::InternalPost();
  const TRecordBuffer buffer = ActiveBuffer();
  // An insert always joins the end, wherever the cursor was.
  if (State() == dsInsert) return AppendRow(buffer);
  const int index = IndexOfBuffer(buffer);
  // The row the buffer was loaded from may have been deleted meanwhile.
  if (index < 0) DatabaseError(SRecordNotFound);
  StoreRow(FRows[static_cast<size_t>(index)], buffer);
  FCursor = index;
}

void TMemoryDataSet::InternalAddRecord(TRecordBuffer buffer, bool) { AppendRow(buffer); }

// The cursor is left on the row that followed the deleted one.
void TMemoryDataSet::InternalDelete() {
  const int index = IndexOfBuffer(ActiveBuffer());
  if (index < 0) DatabaseError(SRecordNotFound);
  FRows.erase(FRows.begin() + index);
  // The same index now holds the following row, or equals the row count when the last row was
  // deleted.
  FCursor = index;
}

void TMemoryDataSet::EmptyDataSet() {
  // A pending insert or edit ends before the rows go; FNextId and FLastAutoInc are not reset.
  if (Active()) CheckBrowseMode();
  FRows.clear();
  FCursor = -1;
  if (Active()) Resync(0);
}
