// The local cursor: opening and closing its table, the table's administration, indexes.

#include "engine/cursors/KDBLocalCursor.h"

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalBLOBStream.h"
#include "engine/disk/KDBTableListFile.h"
#include "engine/sessions/KDBLocalSession.h"

// LSession and the base class's FSession point to the same session; LSession keeps the local type
// for the methods below.
TKDBLocalCursor::TKDBLocalCursor(TKDBLocalSession& session) : LSession(&session) { FSession = &session; }

// A destructor is noexcept by default, so an exception leaving it would end the program.
TKDBLocalCursor::~TKDBLocalCursor() {
  try {
    CloseTable();
  } catch (...) {
    // A cursor going away cannot report anything; the table stays open for the others.
  }
}

// Each method that works on table data calls this after taking the lock, so table locks and walks
// use the session's current id and transaction state.
void TKDBLocalCursor::SyncWithSession() {
  SessionID = LSession->FSessionID;
  InTransaction = LSession->FInTransaction;
}

// The mutex is recursive because these methods nest: OpenTableByFieldDefs locks and then calls
// OpenTable, which locks again, and CreateTable locks and then may call DeleteTable.
std::recursive_mutex& TKDBLocalCursor::DatabaseLock() const { return LSession->DatabaseData().FCSect; }

TKDBDiskTableData& TKDBLocalCursor::TableData() const {
  if (!FTableData) throw EKDBException(KDBErrCursorWithoutTable);
  return *FTableData;
}

void TKDBLocalCursor::CheckOpen() const {
  if (!FIsOpen) throw EKDBException(KDBErrCursorNotOpen, {TableName});
}

// The definitions passed in are ignored; the open cursor takes its fields, indexes and constraints
// from the table data.
void TKDBLocalCursor::OpenTableByFieldDefs(const TKDBFieldDefs&, const TKDBIndexDefs&, const TKDBConstraintDefs&) {
  if (FIsOpen) return;
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  if (!LSession->TableExists(TableName)) throw EKDBException(KDBErrCursorTableNotFound, {TableName});
  OpenTable(LSession->DatabaseData().FindOrCreateTableData(*this));
}

// A second open is a no-op even when given a different table data.
void TKDBLocalCursor::OpenTable(TKDBDiskTableData& tableData) {
  if (FIsOpen) return;
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // Exclusive only ever turns on: once set by the cursor or by its session, it stays set.
  Exclusive = Exclusive || LSession->FExclusive;
  // The cursor is registered with the table data before anything else can fail; the catch below
  // undoes that registration and clears FTableData, and FIsOpen is set only after every step has
  // succeeded.
  tableData.OpenTable(*this);
  FTableData = &tableData;
  FirstPosition = true;
  LastPosition = false;
  try {
    InternalInitFieldDefs();
    FIndexDefs.Assign(tableData.IndexDefs());
    FRecordBitmap = std::make_unique<TKDBRecordBitmap>(&tableData.RecordManager());
    RecordBitmap = FRecordBitmap.get();
    RecordBuffer = NewRecordBuffer();
    // Reapplies an index name that was chosen before the table was opened.
    SetIndexName(FIndexName);
  } catch (...) {
    tableData.CloseTable(*this);
    FTableData = nullptr;
    throw;
  }
  FIsOpen = true;
}

void TKDBLocalCursor::InternalInitFieldDefs() {
  FFieldDefs.Assign(TableData().FieldDefs());
  FFieldDefs.RecalcFieldOffsets();
  // While a projection is being set, the visible fields are left alone; otherwise visible field i
  // refers to physical field i.
  if (!FSettingProjection) {
    FVisibleFieldDefs.Assign(FFieldDefs);
    for (int32_t i = 0; i < FVisibleFieldDefs.GetCount(); ++i) FVisibleFieldDefs.GetFieldDef(i)->FFieldNoReference = i;
  }
  FConstraintDefs.Assign(TableData().ConstraintDefs());
}

void TKDBLocalCursor::CloseTable() {
  if (!FIsOpen) return;
  std::lock_guard lock(DatabaseLock());
  // Open BLOB streams hold a pointer to this cursor, so they are dropped first, while the table is
  // still registered.
  FBLOBStreams.clear();
  FTableData->CloseTable(*this);
  FTableData = nullptr;
  FIsOpen = false;
  // The raw RecordBitmap is cleared before the bitmap it points to is freed.
  RecordBitmap = nullptr;
  FRecordBitmap.reset();
  FFilterExpression.reset();
  FFieldDefs.Clear();
  if (!FSettingProjection) FVisibleFieldDefs.Clear();
  FIndexDefs.Clear();
  FConstraintDefs.Clear();
}

// Each lock must be matched by an unlock; both throw when the cursor has no table data.
void TKDBLocalCursor::LockTableData() { TableData().CriticalSection().lock(); }
void TKDBLocalCursor::UnlockTableData() { TableData().CriticalSection().unlock(); }

bool TKDBLocalCursor::LockTable(TKDBLockType lockType, int32_t tryCount, int32_t delayMs) {
  // This needs table data, not an open cursor; the result is the table data's answer, so a failed
  // lock returns false rather than throwing.
  if (!FTableData) throw EKDBException(KDBErrLockTableWithoutTable);
  return FTableData->LockTable(SessionID, lockType, true, delayMs, tryCount);
}

bool TKDBLocalCursor::UnlockTable(TKDBLockType lockType, bool ignoreIfNoLock) {
  if (!FTableData) throw EKDBException(KDBErrUnlockTableWithoutTable);
  return FTableData->UnlockTable(SessionID, lockType, false, ignoreIfNoLock);
}

bool TKDBLocalCursor::BeginConsistentRead() {
  if (!FTableData) throw EKDBException(KDBErrLockTableWithoutTable);
  return FTableData->BeginWalk(SessionID);
}

void TKDBLocalCursor::EndConsistentRead() {
  // Without table data, ending a read does nothing.
  if (FTableData) FTableData->EndWalk(SessionID);
}

// ---- the table's administration -----------------------------------------------------------------

TKDBDiskTableData* TKDBLocalCursor::TableDataForAdministration() {
  // This does not need an open cursor: the table data is found, or created, for the cursor's
  // TableName.
  SyncWithSession();
  return &LSession->DatabaseData().FindOrCreateTableData(*this);
}

void TKDBLocalCursor::CreateTable(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                                  const TKDBConstraintDefs& constraintDefs) {
  // The cursor is closed and stays closed afterwards; an existing table of the same name is
  // deleted and replaced.
  CloseTable();
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  if (LSession->TableExists(TableName)) DeleteTable();
  TKDBDiskTableData* tableData = TableDataForAdministration();
  if (!tableData) throw EKDBException(KDBErrCreateTableWithoutTableData);
  tableData->CreateTable(*this, fieldDefs, indexDefs, constraintDefs);
}

void TKDBLocalCursor::DeleteTable() {
  CloseTable();
  std::lock_guard lock(DatabaseLock());
  if (!LSession->TableExists(TableName)) throw EKDBException(KDBErrDeleteTableNotFound, {TableName});
  TKDBDiskTableData* tableData = TableDataForAdministration();
  if (!tableData) throw EKDBException(KDBErrDeleteTableNoTableData, {TableName});
  const TKDBFieldDefs& fields = tableData->Active() ? tableData->FieldDefs() : FFieldDefs;
  // Each field's object is deleted from the session before the table itself is deleted.
  for (int32_t i = 0; i < fields.GetCount(); ++i) LSession->DeleteObject(fields.GetFieldDef(i)->FObjectID);
  tableData->DeleteTable(*this, FIsDesignMode);
}

void TKDBLocalCursor::EmptyTable() {
  const bool wasOpen = FIsOpen;
  std::lock_guard lock(DatabaseLock());
  if (!LSession->TableExists(TableName)) throw EKDBException(KDBErrEmptyTableNotFound, {TableName});
  TKDBDiskTableData* tableData = TableDataForAdministration();
  if (!tableData) throw EKDBException(KDBErrEmptyTableNoTableData, {TableName});
  tableData->EmptyTable(*this);
  // The table is emptied without closing the cursor; an open cursor is moved back before its first
  // row and its record bitmap is turned off, since it still describes the removed rows.
  if (wasOpen) {
    FirstPosition = true;
    LastPosition = false;
    DisableRecordBitmap();
  }
}

void TKDBLocalCursor::RenameTable(const std::string& newTableName) {
  CloseTable();
  std::lock_guard lock(DatabaseLock());
  if (!LSession->TableExists(TableName)) throw EKDBException(KDBErrRenameTableNotFound, {TableName});
  if (newTableName == TableName) throw EKDBException(KDBErrRenameTableIntoItself, {TableName});
  // A new name that KDBSameTableName takes as the current name skips the existence check, which
  // would otherwise find this very table.
  if (!KDBSameTableName(newTableName, TableName) && LSession->TableExists(newTableName))
    throw EKDBException(KDBErrRenameCursorTableExists, {newTableName});
  TKDBDiskTableData* tableData = TableDataForAdministration();
  if (!tableData) throw EKDBException(KDBErrRenameTableNoTableData, {TableName});
  tableData->RenameTable(newTableName, *this);
  // TableName changes only after the table data has been renamed, so a failure leaves the cursor
  // on the old name.
  TableName = newTableName;
}

void TKDBLocalCursor::RenameField(const std::string& fieldName, const std::string& newFieldName) {
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  TableData().RenameField(*this, fieldName, newFieldName);
  RefreshDefinitions();
}

// ---- indexes -----------------------------------------------------------------------------------

void TKDBLocalCursor::RefreshDefinitions() {
  // Index definitions are copied before the fields. IndexID becomes -1 when no index is chosen or
  // when the chosen index no longer exists, while FIndexName is kept.
  FIndexDefs.Assign(TableData().IndexDefs());
  InternalInitFieldDefs();
  const TKDBIndexDef* current = FIndexName.empty() ? nullptr : FIndexDefs.GetIndexDefByName(FIndexName);
  IndexID = current ? current->FObjectID : -1;
}

const TKDBIndexDefs& TKDBLocalCursor::GetIndexDefs() {
  // Without table data, the last copy is returned; CloseTable clears it, so a closed cursor gets
  // an empty list.
  if (FTableData) FIndexDefs.Assign(FTableData->IndexDefs());
  return FIndexDefs;
}

void TKDBLocalCursor::AddIndex(const TKDBIndexDef& indexDef) {
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // A duplicate name is refused before the table data is touched.
  if (TableData().IndexDefs().GetIndexDefByName(indexDef.FName))
    throw EKDBException(KDBErrAddIndexExists, {indexDef.FName});
  TableData().AddIndex(indexDef, *this);
  RefreshDefinitions();
}

void TKDBLocalCursor::DeleteIndex(const std::string& indexName) {
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  const TKDBIndexDef* index = TableData().IndexDefs().GetIndexDefByName(indexName);
  if (!index) throw EKDBException(KDBErrDeleteIndexNotFound, {indexName});
  TableData().DeleteIndex(index->FObjectID, *this);
  RefreshDefinitions();
}

void TKDBLocalCursor::DeleteAllIndexes() {
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // Each deletion shrinks the list, so index 0 is deleted each time and the count is read again.
  while (TableData().IndexDefs().GetCount() > 0)
    TableData().DeleteIndex(TableData().IndexDefs().GetIndexDef(0)->FObjectID, *this);
  RefreshDefinitions();
}

namespace {

// Names a client sees under a projection's aliases, as the table knows them.
TKDBStringList PhysicalFieldNames(const TKDBStringList& names, const TKDBFieldDefs& visible,
                                  const TKDBFieldDefs& fields) {
  TKDBStringList physical;
  for (const std::string& name : names) {
    const int32_t visibleNo = visible.GetDefNumberByName(name);
    // A name found only among the visible fields is an alias and becomes its physical field's
    // name. For example, alias "Cena" at visible number 2 with FFieldNoReference 5 becomes
    // fields[5]'s name. Any other name, known or not, passes unchanged.
    const bool aliasOnly = fields.GetDefNumberByName(name) < 0 && visibleNo >= 0;
    physical.push_back(aliasOnly ? fields.GetFieldDef(visible.GetFieldDef(visibleNo)->FFieldNoReference)->FName : name);
  }
  return physical;
}

}  // namespace

std::string TKDBLocalCursor::FindOrCreateIndex(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                                               const TKDBStringList& caseSensitivityList, bool& isCreated) {
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  std::string name = TableData().FindOrCreateIndex(*this, PhysicalFieldNames(fieldNames, FVisibleFieldDefs, FFieldDefs),
                                                   ascDescList, caseSensitivityList, isCreated);
  // The table data sets isCreated; the refresh brings a newly created index into FIndexDefs so
  // that SetIndexName can find it.
  RefreshDefinitions();
  return name;
}

bool TKDBLocalCursor::IndexExists(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                                  const TKDBStringList& caseSensitivityList) {
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  return TableData().IndexExists(*this, PhysicalFieldNames(fieldNames, FVisibleFieldDefs, FFieldDefs), ascDescList,
                                 caseSensitivityList);
}

void TKDBLocalCursor::ApplyDistinct(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                                    const TKDBStringList& caseSensitivityList) {
  bool isCreated = false;
  // The index found or created becomes the cursor's current index, and its first fieldNames.size()
  // fields decide which rows count as distinct.
  SetIndexName(FindOrCreateIndex(fieldNames, ascDescList, caseSensitivityList, isCreated));
  FDistinctFieldCount = static_cast<int32_t>(fieldNames.size());
  DisableRecordBitmap();
}
