// The dataset over a table's rows: opening and closing, record buffers, fetching, field
// values, bookmarks, record numbers and counts.

#include <cstring>
#include <stdexcept>

#include "components/KDBMain.h"
#include "components/KDBMemoryStore.h"
#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "platform/data/DateTimeNative.h"

TKDBDataSet::TKDBDataSet() = default;

TKDBDataSet::~TKDBDataSet() { Close(); }

void TKDBDataSet::SetDatabaseName(const std::string& name) {
  if (FDatabase) DatabaseError("Cannot perform this operation on an open database");
  FDatabaseName = name;
}

void TKDBDataSet::SetSessionName(const std::string& name) {
  if (FDatabase) DatabaseError("Cannot perform this operation on an open database");
  FSessionName = name;
}

void TKDBDataSet::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

bool TKDBDataSet::GetCanModify() { return !FReadOnly && !(FDatabase && FDatabase->ReadOnly()); }

// --- opening and closing ---

void TKDBDataSet::InternalOpen() {
  if (FDatabaseName.empty()) DatabaseError("DatabaseName property is blank");
  CheckDataName();
  TKDBDatabase::CheckSessionName(FSessionName);
  TKDBDatabase* database = TKDBDatabase::FindDatabase(FDatabaseName);
  if (!database) DatabaseError("Database '%s' not found", {FDatabaseName});
  TKDBMemoryDatabaseData& data = database->Acquire(*this);
  FDatabase = database;
  try {
    FTable = &OpenTableData(data);
    OpenCursorData();
  } catch (...) {
    FTable = nullptr;
    ReleaseDatabase();
    throw;
  }
}

void TKDBDataSet::OpenCursorData() {
  InternalInitFieldDefs();
  FLayout = KDBRecordBufferLayout(FTable->FieldDefs());
  OpenFields();
  for (int i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields(i);
    if (field.FieldKind() != fkData) continue;
    const TFieldDef& def = FieldDefs()[field.FieldNo() - 1];
    if (def.DataType() != field.DataType() || def.Size() != field.Size())
      DatabaseError("Field '%s' does not match its definition", {field.FieldName()});
  }
  FRecordBufferSize = FLayout.FRecordBufferSize + CalcFieldsSize();
  FBookmarkSize = KDBBookmarkSize;
  FCursorId = KBeforeFirst;
}

// The framework's definitions: every field of the table, in field order, with the framework
// type of its declared type and, for strings, its length.
void TKDBDataSet::InternalInitFieldDefs() {
  if (!FTable) return;
  FieldDefs().Clear();
  const TKDBFieldDefs& defs = FTable->FieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TKDBFieldDef& def = *defs.GetFieldDef(i);
    FieldDefs().Add(def.FName, AdvancedToFieldType(def.FAdvancedFieldType),
                    IsStringAdvancedType(def.FAdvancedFieldType) ? def.FFieldSize : 0);
  }
}

void TKDBDataSet::InternalClose() {
  FFilterExpression.reset();
  CloseFields();
  FTable = nullptr;
  ReleaseDatabase();
}

void TKDBDataSet::ReleaseDatabase() {
  TKDBDatabase* database = FDatabase;
  FDatabase = nullptr;
  if (database) database->Release(*this);
}

// --- record buffers and bookmarks ---

TRecordBuffer TKDBDataSet::AllocRecordBuffer() { return new uint8_t[static_cast<size_t>(FRecordBufferSize)](); }

void TKDBDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

int64_t TKDBDataSet::BufferId(const uint8_t* buffer) const {
  int64_t id = 0;
  std::memcpy(&id, buffer + FLayout.FBookmarkOffset, KDBBookmarkSize);
  return id;
}

void TKDBDataSet::SetBufferId(uint8_t* buffer, int64_t id) const {
  std::memcpy(buffer + FLayout.FBookmarkOffset, &id, KDBBookmarkSize);
}

void TKDBDataSet::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) {
  std::memcpy(data, buffer + FLayout.FBookmarkOffset, KDBBookmarkSize);
}

void TKDBDataSet::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
  std::memcpy(buffer + FLayout.FBookmarkOffset, data, KDBBookmarkSize);
}

TBookmarkFlag TKDBDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[FLayout.FBookmarkFlagOffset]);
}

void TKDBDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { buffer[FLayout.FBookmarkFlagOffset] = flag; }

void TKDBDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  int64_t id = 0;
  std::memcpy(&id, bookmark, KDBBookmarkSize);
  FCursorId = id;
}

// A record not yet posted has no row; the cursor stays where it is.
void TKDBDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  if (GetBookmarkFlag(buffer) != bfInserted) FCursorId = BufferId(buffer);
}

bool TKDBDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!FTable || bookmark.size() != KDBBookmarkSize) return false;
  int64_t id = 0;
  std::memcpy(&id, bookmark.data(), KDBBookmarkSize);
  return FTable->IndexOfId(id) >= 0;
}

// Rows keep the order of their IDs.
int TKDBDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.size() != KDBBookmarkSize || b.size() != KDBBookmarkSize) return TDataSet::CompareBookmarks(a, b);
  int64_t idA = 0, idB = 0;
  std::memcpy(&idA, a.data(), KDBBookmarkSize);
  std::memcpy(&idB, b.data(), KDBBookmarkSize);
  return idA < idB ? -1 : idA > idB ? 1 : 0;
}

void TKDBDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FLayout.FCalculatedFieldsOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

// --- fetching ---

bool TKDBDataSet::LoadVisible(int index, TRecordBuffer buffer) {
  std::memcpy(buffer, FTable->RowImage(index), static_cast<size_t>(FTable->RowSize()));
  SetBufferId(buffer, FTable->RowId(index));
  SetBookmarkFlag(buffer, bfCurrent);
  ClearCalcFields(buffer);
  GetCalcFields(buffer);
  return !FiltersActive() || (FilterTextAccepts(buffer) && FilterRecordAccepted(buffer));
}

TGetResult TKDBDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  switch (mode) {
    case gmCurrent: {
      if (FCursorId == KBeforeFirst) return grBOF;
      if (FCursorId == KAfterLast) return grEOF;
      const int index = FTable->IndexOfId(FCursorId);
      if (index >= 0 && LoadVisible(index, buffer)) return grOK;
      if (doCheck) throw EKDBException(KDBErrCannotRetrieveRecord);
      return grError;
    }
    case gmNext:
      for (int i = FTable->IndexAfter(FCursorId); i < FTable->Count(); ++i)
        if (LoadVisible(i, buffer)) return FCursorId = FTable->RowId(i), grOK;
      FCursorId = KAfterLast;
      return grEOF;
    case gmPrior:
      for (int i = FTable->IndexAfter(FCursorId - 1) - 1; i >= 0; --i)
        if (LoadVisible(i, buffer)) return FCursorId = FTable->RowId(i), grOK;
      FCursorId = KBeforeFirst;
      return grBOF;
  }
  return grError;
}

int TKDBDataSet::CountVisible(int endIndex) {
  if (!FiltersActive()) return endIndex;
  int count = 0;
  for (int i = 0; i < endIndex; ++i)
    if (LoadVisible(i, TempBuffer())) ++count;
  return count;
}

int TKDBDataSet::GetRecordCount() { return FTable ? CountVisible(FTable->Count()) : 0; }

int TKDBDataSet::GetRecNo() {
  if (State() == dsInsert || IsEmpty()) return -1;
  const int index = FTable->IndexOfId(BufferId(ActiveBuffer()));
  return index < 0 ? -1 : CountVisible(index) + 1;
}

// A number beyond the count means the last record.
void TKDBDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  int target = -1;
  for (int i = 0, number = 0; i < FTable->Count() && number < value; ++i)
    if (LoadVisible(i, TempBuffer())) target = i, ++number;
  if (target < 0) return;
  if (BeforeScroll) BeforeScroll(*this);
  FCursorId = FTable->RowId(target);
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
}

// --- field values ---

// Fields cross to the framework in its native form; a date-time, stored as day number and
// milliseconds, travels as one number of milliseconds.
bool TKDBDataSet::GetFieldData(TField& field, void* buffer) {
  const TRecordBuffer record = ActiveRecordBuffer();
  if (!record || !FTable) return false;
  if (field.FieldKind() != fkData) return GetCalcFieldData(record + FLayout.FCalculatedFieldsOffset, field, buffer);
  const TKDBFieldDefs& defs = FTable->FieldDefs();
  const int32_t fieldNo = field.FieldNo() - 1;
  if (!buffer || defs.GetFieldDef(fieldNo)->FBaseFieldType != bftDateTime)
    return ::GetFieldData(defs, fieldNo, buffer, record);
  TKDBDateTime stored;
  if (!::GetFieldData(defs, fieldNo, &stored, record)) return false;
  const double native = DateTimeToNativeMSecs(KDBDateTimeToDateTime(stored));
  std::memcpy(buffer, &native, sizeof native);
  return true;
}

void TKDBDataSet::SetFieldData(TField& field, const void* buffer) {
  switch (State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc: break;
    default: throw EKDBException(KDBErrDatasetNotInEditMode);
  }
  CheckFieldWrite(field);
  const TRecordBuffer record = ActiveRecordBuffer();
  if (!record) throw EKDBException(KDBErrDatasetNotInEditMode);
  if (field.FieldKind() != fkData) {
    SetCalcFieldData(record + FLayout.FCalculatedFieldsOffset, field, buffer);
    return FieldWritten(field);
  }
  field.Validate(buffer);
  const TKDBFieldDefs& defs = FTable->FieldDefs();
  const int32_t fieldNo = field.FieldNo() - 1;
  if (buffer && defs.GetFieldDef(fieldNo)->FBaseFieldType == bftDateTime) {
    double native;
    std::memcpy(&native, buffer, sizeof native);
    const TKDBDateTime stored = DateTimeToKDBDateTime(NativeMSecsToDateTime(native));
    ::SetFieldData(defs, fieldNo, &stored, record);
  } else {
    ::SetFieldData(defs, fieldNo, buffer, record);
  }
  FieldWritten(field);
}

// --- the expression layer's cursor ---

// Expressions are parsed only while the dataset is open; a closed one has no fields.
const TKDBFieldDefs& TKDBDataSet::ExprFieldDefs() const {
  static const TKDBFieldDefs noFields;
  return FTable ? FTable->FieldDefs() : noFields;
}

// The receipt tables have no CLOB fields, so no expression asks for their text.
void TKDBDataSet::ReadClobText(int32_t, const uint8_t*, std::string&) {
  throw std::logic_error("the table has no CLOB field");
}

void TKDBDataSet::ReadWideClobText(int32_t, const uint8_t*, std::u16string&) {
  throw std::logic_error("the table has no wide CLOB field");
}
