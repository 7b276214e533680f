#pragma once
// The cursor of this process's engine: a table of a database file opened through a local
// session, read and changed through the table data the session's database shares.
//
//   TKDBLocalCursor cursor(session);
//   cursor.TableName = "příjem";
//   cursor.OpenTableByFieldDefs({}, {}, {});
//   cursor.ActivateFilters("DS >= '01.02.2013' AND DS <= '28.02.2013'", false, true);
//   while (cursor.GetRecordBuffer(grmNext) == grrOK) ... cursor.GetFieldValue(value, 0) ...
//
// Every operation runs under the database's critical section; in a multi-user session reads run
// under the table's shared lock and changes take the table and row locks between processes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursors/KDBCursor.h"
#include "engine/expressions/KDBScanSearchCondition.h"
#include "engine/tables/KDBDiskTableData.h"

class TKDBLocalSession;

class TKDBLocalCursor : public TKDBCursor {
 public:
  explicit TKDBLocalCursor(TKDBLocalSession& session);
  ~TKDBLocalCursor() override;  // closes the table

  void CreateTable(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                   const TKDBConstraintDefs& constraintDefs) override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(const std::string& newTableName) override;
  void InternalInitFieldDefs() override;
  void OpenTableByFieldDefs(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                            const TKDBConstraintDefs& constraintDefs) override;
  void CloseTable() override;
  void LockTableData() override;
  void UnlockTableData() override;
  bool LockTable(TKDBLockType lockType, int32_t tryCount, int32_t delayMs) override;
  bool UnlockTable(TKDBLockType lockType, bool ignoreIfNoLock) override;
  // Reads of one committed state of the table (see TKDBConsistentRead); false when the table's
  // shared lock is not granted.
  bool BeginConsistentRead();
  void EndConsistentRead();
  void RenameField(const std::string& fieldName, const std::string& newFieldName) override;
  const TKDBIndexDefs& GetIndexDefs() override;
  void AddIndex(const TKDBIndexDef& indexDef) override;
  void DeleteIndex(const std::string& indexName) override;
  void DeleteAllIndexes() override;
  std::string FindOrCreateIndex(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                                const TKDBStringList& caseSensitivityList, bool& isCreated) override;
  bool IndexExists(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                   const TKDBStringList& caseSensitivityList) override;

  void CopyFieldValue(int32_t srcFieldNo, bool directAccess, int32_t destFieldNo, TKDBCursor& destCursor) override;
  void InternalInitRecord(std::vector<uint8_t>& recordBuffer, bool insertMode) override;
  int64_t GetRecordCount() override;
  TKDBGetRecordResult GetRecordBuffer(TKDBGetRecordMode getRecordMode) override;
  void SetRecNo(int64_t recNo) override;
  int64_t GetRecNo() override;
  int CompareRecordsOrder(TKDBPageItemID recordID1, TKDBPageItemID recordID2) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInsert() override {}
  void InternalEdit() override;
  void InternalCancel(bool toInsert) override;
  void InternalPost(bool toInsert) override;
  void InternalDelete() override;

  void ApplyDistinct(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                     const TKDBStringList& caseSensitivityList) override;
  void ActivateFilters(const std::string& filterText, bool caseInsensitive, bool partialKey) override;
  void DeactivateFilters() override;
  bool Locate(const std::string& keyFields, const TVariant& keyValues, bool caseInsensitive,
              bool partialKey) override;
  bool FindKey(TKDBSearchCondition searchCondition) override;
  bool IsAnyRecordMatchCondition(const std::string& fieldName, TKDBDataOperator op,
                                 const TKDBVariant& value) override;

  TKDBLocalBLOBStream* InternalCreateBlobStream(bool toInsert, bool toEdit, int32_t fieldNo, TKDBBLOBOpenMode openMode,
                                                bool canDoGetRecordBuffer) override;
  void InternalCloseBLOB(int32_t fieldNo) override;
  void ClearBLOBStreams(bool writeOnly) override;
  int64_t LastAutoincValue(int32_t fieldNo) override;
  void BeginBatchUpdate() override;
  void EndBatchUpdate() override;
  void CancelBatchUpdate() override;
  bool CheckConstraints(bool toInsert) override;

  // Opens the table of an existing table data.
  void OpenTable(TKDBDiskTableData& tableData);
  TKDBDiskTableData& TableData() const;
  TKDBLocalSession& Session() const { return *LSession; }
  // The rows the range and filters show, a bit per physical record number: for unions and
  // differences of several filters' rows, counted without reading a row where indexes serve
  // the filters. The cursor in the table's physical order (20244 otherwise); 20245 when the
  // table stays locked.
  TKDBBitsArray RowsInView();
  // How the last search found its rows (an index and its key conditions, or a full scan).
  const std::string& LastSearchPlan() const { return FLastSearchPlan; }

  // The range, filter, SQL filter and the dataset's filter, on a row image.
  bool IsRecordInView(const uint8_t* recordBuffer) override;
  void ReadClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::string& text) override;
  void ReadWideClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::u16string& text) override;

 private:
  // Session ID and transaction state as the session has them now.
  void SyncWithSession();
  std::recursive_mutex& DatabaseLock() const;
  // The table data of the cursor's table for an administrative step (nil when it cannot be made).
  TKDBDiskTableData* TableDataForAdministration();
  void RefreshDefinitions();
  void CheckOpen() const;

  // Reads that run under the table's shared lock in a multi-user session: refused() when the
  // lock is not granted.
  template <typename TRead, typename TRefused>
  auto UnderReadLock(TRead read, TRefused refused);
  // The next visible row of a restricted view (none: false); the cursor's position unchanged.
  bool FindVisibleRecord(bool goForward, TKDBPageItemID& found);
  TKDBGetRecordResult MoveInView(TKDBGetRecordMode getRecordMode);
  TKDBGetRecordResult MoveInOrder(TKDBGetRecordMode getRecordMode);
  // The record bitmap complete and current.
  void BuildRecordBitmap();
  bool RangeAdmits(const uint8_t* recordBuffer);
  bool ExpressionAdmits(TKDBExpression* expression, const uint8_t* recordBuffer);
  int64_t RecNoInView();
  void MoveToRecNoInView(int64_t recNo);
  // The row of the record ID read into the row image; false when it is gone.
  bool ReadRow(TKDBPageItemID recordID, uint8_t* recordBuffer);
  // The same under the table's shared lock, on the table as the file holds it now; false also
  // when the lock is not granted.
  bool ReadStoredRow(TKDBPageItemID recordID, uint8_t* recordBuffer);
  bool SearchFromStart(TKDBExpression* searchExpression, const TKDBScanSearchCondition* keyCondition);

  // Editing.
  void TakeEditLocks();
  bool PostLockTaken(TKDBLockType lockType);
  bool WaitForTableLock(TKDBLockType lockType, int32_t tries, int32_t sleepMs);
  void ReleaseEditLocks();
  // Runs a row change, leaving refusedCode (and the error's text) when it fails. A change that
  // fails inside a transaction after it had changed pages of the transaction cannot be taken
  // out of them alone: the whole transaction is rolled back, and the message says so.
  void RunPostChange(int32_t refusedCode, const std::function<bool()>& change);
  void PostInsert();
  void PostUpdate();
  bool MultiUserDiskTable() const;

  TKDBLocalSession* LSession;
  TKDBDiskTableData* FTableData = nullptr;
  std::string FLastSearchPlan;
};
