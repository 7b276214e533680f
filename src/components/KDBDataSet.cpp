// The dataset over an engine cursor: binding the database, opening and closing the cursor,
// record buffers, bookmarks and field values.

#include <cstring>

#include "components/KDBDataSet.h"
#include "components/KDBDatabase.h"
#include "components/KDBSession.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/sessions/KDBLocalSession.h"
#include "platform/data/DateTimeNative.h"

namespace {

// Bit 0 of FDBFlags, held from InternalOpen until ReleaseCursor.
constexpr int KOpenFlag = 0;

// Scans every constraint for a NOT NULL one whose column object ID matches the field's; a field
// with no such constraint gives false.
bool HasNotNullConstraint(const TKDBConstraintDefs& constraints, const TKDBFieldDef& field) {
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TKDBConstraintDef& constraint = *constraints.GetConstraintDef(i);
    if (constraint.FConstraintType == ctNotNull &&
        static_cast<const TKDBConstraintDefNotNull&>(constraint).FColumnObjectID == field.FObjectID)
      return true;
  }
  return false;
}

}  // namespace

TKDBDataSet::TKDBDataSet() = default;

TKDBDataSet::~TKDBDataSet() { Close(); }

void TKDBDataSet::SetDatabaseName(const std::string& name) {
  if (FDatabase) DatabaseError("Cannot perform this operation on an open database");
  CheckInactive();
  FDatabaseName = name;
}

void TKDBDataSet::SetSessionName(const std::string& name) {
  CheckInactive();
  FSessionName = name;
}

void TKDBDataSet::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

// With no database bound, only the dataset's own flag counts.
bool TKDBDataSet::IsReadOnly() const { return FReadOnly || (FDatabase && FDatabase->ReadOnly()); }

bool TKDBDataSet::GetCanModify() { return !IsReadOnly(); }

// Throws instead of handing back a reference to a missing cursor.
TKDBLocalCursor& TKDBDataSet::Cursor() const {
  if (!FHandle) throw EKDBException(KDBErrCursorWithoutTable);
  return *FHandle;
}

// ---- the database ------------------------------------------------------------------------------

void TKDBDataSet::SetDBFlag(int flag, bool value) {
  // Each flag is one bit of FDBFlags. The first flag set binds the database through the session
  // and registers the dataset; clearing the last one unregisters it and closes the database
  // through its session. Setting a set bit or clearing a clear one returns at once, so calls may
  // repeat. Example: with only KOpenFlag set (value 1), clearing it leaves 0 and releases the
  // database.
  const uint32_t bit = 1u << flag;
  if (value) {
    if (FDBFlags & bit) return;
    if (FDBFlags == 0) {
      TKDBSession& session = TKDBSessionList::Instance().SessionForBinding(FSessionName);
      TKDBDatabase& database = session.OpenDatabase(FDatabaseName, FOwner);
      FDatabase = &database;
      database.AddDataSet(*this);
    }
    FDBFlags |= bit;
    return;
  }
  if (!(FDBFlags & bit)) return;
  FDBFlags &= ~bit;
  // FDatabase is cleared before the database is released, so IsReadOnly and SetDatabaseName see no
  // database from then on.
  if (FDBFlags != 0 || !FDatabase) return;
  TKDBDatabase& database = *FDatabase;
  FDatabase = nullptr;
  database.RemoveDataSet(*this);
  if (database.Session()) database.Session()->CloseDatabase(database);
}

// The cursor's settings that come from the dataset and its database.
void TKDBDataSet::PrepareCursor(TKDBLocalCursor& cursor) const {
  cursor.FReadOnly = IsReadOnly();
}

// ---- opening and closing ------------------------------------------------------------------------

void TKDBDataSet::InternalOpen() {
  // A blank name fails before any database is bound.
  if (FDatabaseName.empty()) DatabaseError("DatabaseName property is blank");
  SetDBFlag(KOpenFlag, true);
  // Any failure while creating or opening the cursor drops the handle and the database binding
  // before rethrowing, so a failed open leaves nothing bound.
  try {
    FHandle = CreateHandle();
    if (!FHandle) throw EKDBException(KDBErrCreateTableHandle);
    OpenCursor();
  } catch (...) {
    ReleaseCursor();
    throw;
  }
}

void TKDBDataSet::OpenCursor() {
  TKDBLocalCursor& cursor = *FHandle;
  // A cursor that comes up read-only makes the dataset read-only. Close does not reset FReadOnly,
  // so this lasts into later opens.
  if (cursor.FReadOnly) FReadOnly = true;
  FBookmarkSize = KDBBookmarkSize;
  InternalInitFieldDefs();
  // A named current index must exist among the cursor's index definitions; otherwise the open
  // fails with that name.
  if (!cursor.FIndexName.empty() && !cursor.FIndexDefs.GetIndexDefByName(cursor.FIndexName))
    throw EKDBException(KDBErrCurrentIndexNotFound, {cursor.FIndexName});
  FLayout = KDBRecordBufferLayout(cursor.FFieldDefs);
  OpenFields();
  // Persistent data fields must agree in type and size with the definitions just built; a string
  // field declared 30 long against a VARCHAR(100) column fails the open.
  for (int i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields(i);
    if (field.FieldKind() != fkData) continue;
    const TFieldDef& def = FieldDefs()[field.FieldNo() - 1];
    if (def.DataType() != field.DataType() || def.Size() != field.Size())
      DatabaseError("Field '%s' does not match its definition", {field.FieldName()});
  }
  // Each record buffer is the engine layout's size plus room for the calculated fields.
  FRecordBufferSize = FLayout.FRecordBufferSize + CalcFieldsSize();
  cursor.SetFilterRecord(nullptr);
  AfterOpenCursor();
}

// The framework's definitions: every visible field, in field order, with the framework type of
// its declared type and, for strings, its length; a NOT NULL field (not an autoincrement) is
// required.
void TKDBDataSet::InternalInitFieldDefs() {
  if (!FHandle) return;
  FieldDefs().Clear();
  const TKDBFieldDefs& defs = FHandle->FVisibleFieldDefs;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TKDBFieldDef& def = *defs.GetFieldDef(i);
    // Autoincrement fields are never marked required, even under NOT NULL, so an insert may leave
    // them empty.
    const bool required = !IsAutoincAdvancedType(def.FAdvancedFieldType) && HasNotNullConstraint(FHandle->FConstraintDefs, def);
    FieldDefs().Add(def.FName, AdvancedToFieldType(def.FAdvancedFieldType),
                    IsStringAdvancedType(def.FAdvancedFieldType) ? def.FFieldSize : 0, required);
  }
}

void TKDBDataSet::InternalClose() {
  CloseFields();
  ReleaseCursor();
}

// The cursor is released before the open flag is cleared, so it goes before its database can be
// closed.
void TKDBDataSet::ReleaseCursor() {
  FHandle.reset();
  FLayout = {};
  SetDBFlag(KOpenFlag, false);
}

// ---- record buffers and bookmarks ---------------------------------------------------------------

TRecordBuffer TKDBDataSet::AllocRecordBuffer() { return new uint8_t[static_cast<size_t>(FRecordBufferSize)](); }

// Nulls the caller's pointer, so a second free deletes null.
void TKDBDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

// A bookmark is the PageNo bytes followed by the PageItemNo bytes; WriteRecordID writes the same
// layout. memcpy keeps this independent of the bookmark's alignment.
TKDBPageItemID TKDBDataSet::BookmarkRecordID(const uint8_t* bookmark) {
  TKDBPageItemID id;
  std::memcpy(&id.PageNo, bookmark, sizeof id.PageNo);
  std::memcpy(&id.PageItemNo, bookmark + sizeof id.PageNo, sizeof id.PageItemNo);
  return id;
}

namespace {

void WriteRecordID(uint8_t* bookmark, TKDBPageItemID id) {
  std::memcpy(bookmark, &id.PageNo, sizeof id.PageNo);
  std::memcpy(bookmark + sizeof id.PageNo, &id.PageItemNo, sizeof id.PageItemNo);
}

}  // namespace

TBookmark TKDBDataSet::RecordBookmark(TKDBPageItemID id) {
  TBookmark bookmark(KDBBookmarkSize);
  WriteRecordID(bookmark.data(), id);
  return bookmark;
}

TKDBPageItemID TKDBDataSet::BufferRecordID(const uint8_t* buffer) const {
  return BookmarkRecordID(buffer + FLayout.FBookmarkOffset);
}

// Only the record ID and the two end flags change; nothing is read from the table here.
void TKDBDataSet::PlaceCursorOn(TKDBPageItemID id) const {
  TKDBLocalCursor& cursor = Cursor();
  cursor.RecordID = id;
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
}

void TKDBDataSet::SetBufferRecordID(uint8_t* buffer, TKDBPageItemID id) const {
  WriteRecordID(buffer + FLayout.FBookmarkOffset, id);
}

// The cursor's row is resized to RowSize bytes of the buffer; CopyRowFromCursor copies the same
// count back.
void TKDBDataSet::CopyRowToCursor(const uint8_t* buffer) const {
  FHandle->RecordBuffer.assign(buffer, buffer + RowSize());
}

void TKDBDataSet::CopyRowFromCursor(uint8_t* buffer) const {
  std::memcpy(buffer, FHandle->RecordBuffer.data(), static_cast<size_t>(RowSize()));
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

// Zeroes only the calculated-field area and leaves the row and bookmark untouched.
void TKDBDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FLayout.FCalculatedFieldsOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- field values -------------------------------------------------------------------------------

int32_t TKDBDataSet::PhysicalFieldNo(const TField& field) const {
  // FieldNo is 1-based over the visible fields; FFieldNoReference gives the field's number in the
  // full definitions that the row layout uses.
  return FHandle->FVisibleFieldDefs.GetFieldDef(field.FieldNo() - 1)->FFieldNoReference;
}

// Fields cross to the framework in its native form; a date-time, stored as day number and
// milliseconds, travels as one number of milliseconds.
bool TKDBDataSet::GetFieldData(TField& field, void* buffer) {
  // With no active record or no cursor there is no value. Fields other than data fields read from
  // the calculated-field area.
  const TRecordBuffer record = ActiveRecordBuffer();
  if (!record || !FHandle) return false;
  if (field.FieldKind() != fkData) return GetCalcFieldData(record + FLayout.FCalculatedFieldsOffset, field, buffer);
  const TKDBFieldDefs& defs = FHandle->FFieldDefs;
  const int32_t fieldNo = PhysicalFieldNo(field);
  // With a null buffer, or with any type but date-time, the stored bytes go through unchanged.
  if (!buffer || defs.GetFieldDef(fieldNo)->FBaseFieldType != bftDateTime)
    return ::GetFieldData(defs, fieldNo, buffer, record);
  TKDBDateTime stored;
  if (!::GetFieldData(defs, fieldNo, &stored, record)) return false;
  // The stored day number and milliseconds become a date-time and then a single double of native
  // milliseconds, which is copied out.
  const double native = DateTimeToNativeMSecs(KDBDateTimeToDateTime(stored));
  std::memcpy(buffer, &native, sizeof native);
  return true;
}

void TKDBDataSet::SetFieldData(TField& field, const void* buffer) {
  // Writes are allowed while editing or inserting and in the states where the framework fills
  // values itself; any other state throws.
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
  if (!record || !FHandle) throw EKDBException(KDBErrDatasetNotInEditMode);
  if (field.FieldKind() != fkData) {
    SetCalcFieldData(record + FLayout.FCalculatedFieldsOffset, field, buffer);
    // Calculated fields written while calculating, filtering or setting a new value do not call
    // FieldWritten.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue) FieldWritten(field);
    return;
  }
  // Validate runs before the row is touched, so a value it rejects by throwing leaves the record
  // as it was.
  field.Validate(buffer);
  const TKDBFieldDefs& defs = FHandle->FFieldDefs;
  const int32_t fieldNo = PhysicalFieldNo(field);
  // This reverses the read conversion: the native double of milliseconds becomes the stored
  // date-time form. A null buffer passes through unconverted.
  if (buffer && defs.GetFieldDef(fieldNo)->FBaseFieldType == bftDateTime) {
    double native;
    std::memcpy(&native, buffer, sizeof native);
    const TKDBDateTime stored = DateTimeToKDBDateTime(NativeMSecsToDateTime(native));
    ::SetFieldData(defs, fieldNo, &stored, record);
  } else {
    ::SetFieldData(defs, fieldNo, buffer, record);
  }
  // Reached for both the converted path and the direct path.
  FieldWritten(field);
}
