#pragma once
// A cursor: one client's view of one table. It has its own position, its own copies of the
// table's definitions, its chosen index order, its range, its filter and its distinct setting,
// and it reads and changes rows through the table data every cursor of the process shares.
//
// The position is before the first row (FirstPosition), after the last (LastPosition), or on
// the row RecordID; RecordBuffer holds that row's memory image. Editing leaves its outcome in
// FErrorCode (0, or the row-level codes -1 to -13 of EKDBEngineError) for the caller to raise.
//
// The operations are virtual in this order; the local cursor (KDBLocalCursor.h) implements
// them on this process's engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/KDBVariant.h"
#include "engine/btree/KDBNavigationInfo.h"
#include "engine/disk/KDBLockType.h"
#include "engine/expressions/KDBExprCursor.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"
#include "engine/tables/KDBRecordBitmap.h"
#include "engine/tables/KDBTableCursor.h"

class TKDBBaseSession;
class TKDBLocalBLOBStream;

enum TKDBBLOBOpenMode : uint8_t { bomWrite = 0, bomRead = 1, bomReadWrite = 2 };

// The dataset's own filter: whether the row (its image and record ID) is shown.
using TKDBFilterRecordEvent = std::function<bool(const uint8_t* recordBuffer, TKDBPageItemID recordID)>;

class TKDBCursor : public TKDBTableCursor, public TKDBExprCursor {
 public:
  TKDBCursor() = default;
  ~TKDBCursor() override = default;
  TKDBCursor(const TKDBCursor&) = delete;
  TKDBCursor& operator=(const TKDBCursor&) = delete;

  // ---- the table ----------------------------------------------------------------------------
  virtual void CreateTable(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                           const TKDBConstraintDefs& constraintDefs) = 0;
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const std::string& newTableName) = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void OpenTableByFieldDefs(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                                    const TKDBConstraintDefs& constraintDefs) = 0;
  virtual void CloseTable() = 0;
  virtual void LockTableData() = 0;
  virtual void UnlockTableData() = 0;
  virtual bool LockTable(TKDBLockType lockType, int32_t tryCount, int32_t delayMs) = 0;
  virtual bool UnlockTable(TKDBLockType lockType, bool ignoreIfNoLock) = 0;
  virtual void RenameField(const std::string& fieldName, const std::string& newFieldName);
  virtual const TKDBIndexDefs& GetIndexDefs();
  virtual void AddIndex(const TKDBIndexDef& indexDef) = 0;
  virtual void DeleteIndex(const std::string& indexName) = 0;
  virtual void DeleteAllIndexes() = 0;
  virtual std::string FindOrCreateIndex(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                                        const TKDBStringList& caseSensitivityList, bool& isCreated) = 0;
  virtual bool IndexExists(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                           const TKDBStringList& caseSensitivityList) = 0;

  // ---- rows -----------------------------------------------------------------------------------
  virtual void CopyFieldValue(int32_t srcFieldNo, bool directAccess, int32_t destFieldNo, TKDBCursor& destCursor) = 0;
  // Every field NULL; for an insert into a stored table the fields' defaults.
  virtual void InternalInitRecord(std::vector<uint8_t>& recordBuffer, bool insertMode) = 0;
  virtual void FreeRecordBuffer(std::vector<uint8_t>& recordBuffer) { recordBuffer.clear(); }
  virtual int64_t GetRecordCount() = 0;
  virtual TKDBGetRecordResult GetRecordBuffer(TKDBGetRecordMode getRecordMode) = 0;
  virtual void SetRecNo(int64_t recNo) = 0;
  virtual int64_t GetRecNo() = 0;
  virtual int CompareRecordsOrder(TKDBPageItemID recordID1, TKDBPageItemID recordID2) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInsert() = 0;
  virtual void InternalEdit() = 0;
  virtual void InternalCancel(bool toInsert) = 0;
  virtual void InternalPost(bool toInsert) = 0;
  virtual void InternalDelete() = 0;

  // ---- the view -------------------------------------------------------------------------------
  virtual void ApplyDistinct(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                             const TKDBStringList& caseSensitivityList) = 0;
  virtual void ActivateFilters(const std::string& filterText, bool caseInsensitive, bool partialKey) = 0;
  virtual void DeactivateFilters() = 0;
  // Positions on the first visible row, in the current order, whose fields (names split at
  // ";") equal the values; false (position kept) when none.
  virtual bool Locate(const std::string& keyFields, const TVariant& keyValues, bool caseInsensitive,
                      bool partialKey) = 0;
  // The first row in the current index whose key compares with the key buffer as asked.
  virtual bool FindKey(TKDBSearchCondition searchCondition) = 0;
  virtual bool IsAnyRecordMatchCondition(const std::string& fieldName, TKDBDataOperator op,
                                         const TKDBVariant& value) = 0;

  // ---- BLOBs, counters, batches, constraints ---------------------------------------------------
  virtual TKDBLocalBLOBStream* InternalCreateBlobStream(bool toInsert, bool toEdit, int32_t fieldNo,
                                                        TKDBBLOBOpenMode openMode, bool canDoGetRecordBuffer) = 0;
  virtual void InternalCloseBLOB(int32_t fieldNo) = 0;
  virtual void ClearBLOBStreams(bool writeOnly) = 0;
  virtual int64_t LastAutoincValue(int32_t fieldNo) = 0;
  virtual void BeginBatchUpdate() = 0;
  virtual void EndBatchUpdate() = 0;
  virtual void CancelBatchUpdate() = 0;
  virtual bool CheckConstraints(bool toInsert) = 0;

  // ---- what every cursor does the same way ---------------------------------------------------
  void GetFieldValue(TKDBVariant& value, int32_t fieldNo, bool directAccess = false) const;
  void SetFieldValue(const TKDBVariant& value, int32_t fieldNo, bool directAccess = false);
  // The field of the given visible name; -1 when there is none.
  int32_t VisibleFieldNo(const std::string& fieldName) const;
  void SetIndexName(const std::string& indexName);
  // The key a FindKey compares with: a row image of the table's layout, KeyFieldCount leading
  // columns of the current index set.
  std::vector<uint8_t>& InternalInitKeyBuffer();
  void ApplyRange(const std::vector<uint8_t>* startBuffer, const std::vector<uint8_t>* endBuffer,
                  int32_t startKeyFieldCount, int32_t endKeyFieldCount, bool startExclusive, bool endExclusive);
  void ResetRange();
  void SetFilterRecord(TKDBFilterRecordEvent filterRecord);
  // The visible fields become copies of the named fields, in that order, renamed by the
  // aliases that are not empty.
  void ApplyProjection(const TKDBStringList& fieldNames, const TKDBStringList& aliasList);
  void DisableRecordBitmap();
  bool IsIndexApplied() const { return IndexID != -1; }
  bool IsDistinctApplied() const { return FDistinctFieldCount > 0; }
  bool IsFilterApplied() const {
    return FFilterExpression != nullptr || FilterRecord != nullptr || FSQLFilterExpression != nullptr;
  }
  bool IsRangeApplied() const { return FRangeStartBuffer || FRangeEndBuffer; }
  bool IsViewRestricted() const { return IsFilterApplied() || IsRangeApplied() || IsDistinctApplied(); }

  // The position as a value, and back.
  struct TPosition {
    bool FirstPosition = true;
    bool LastPosition = false;
    TKDBPageItemID RecordID;
  };
  TPosition SavePosition() const { return {FirstPosition, LastPosition, RecordID}; }
  void RestorePosition(const TPosition& position);

  // What expressions read of the cursor.
  const TKDBFieldDefs& ExprFieldDefs() const override { return FFieldDefs; }
  const TKDBFieldDefs& ExprVisibleFieldDefs() const override { return FVisibleFieldDefs; }
  const uint8_t* ExprCurrentRecordBuffer() const override { return RecordBuffer.data(); }

  bool FSettingProjection = false;
  std::string FIndexName;
  bool FReadOnly = false;
  bool FIsOpen = false;
  bool FIsDesignMode = false;
  bool FBatchUpdate = false;  // changes are applied when the batch ends
  TKDBBaseSession* FSession = nullptr;
  TKDBFieldDefs FFieldDefs;
  TKDBFieldDefs FVisibleFieldDefs;
  TKDBIndexDefs FIndexDefs;
  TKDBConstraintDefs FConstraintDefs;
  // The row as it was when editing began (an update is posted only onto that row).
  std::vector<uint8_t> FEditRecordBuffer;
  std::vector<std::unique_ptr<TKDBLocalBLOBStream>> FBLOBStreams;
  std::unique_ptr<TKDBRecordBitmap> FRecordBitmap;
  int32_t FErrorCode = 0;
  std::string FErrorMessage;
  std::unique_ptr<TKDBExpression> FFilterExpression;
  TKDBExpression* FSQLFilterExpression = nullptr;  // set and owned by the query processor
  std::vector<uint8_t> FKeyBuffer;
  int32_t FKeyFieldCount = 0;
  std::unique_ptr<std::vector<uint8_t>> FRangeStartBuffer;
  std::unique_ptr<std::vector<uint8_t>> FRangeEndBuffer;
  bool FRangeStartExclusive = false;
  bool FRangeEndExclusive = false;
  int32_t FRangeStartKeyFieldCount = 0;
  int32_t FRangeEndKeyFieldCount = 0;
  int32_t FDistinctFieldCount = 0;
  // While moving with distinct applied: the image of the row moved from.
  std::vector<uint8_t> FDistinctRecordBuffer;
  TKDBFilterRecordEvent FilterRecord;

 protected:
  // A fresh row image of the table's layout, every field NULL.
  std::vector<uint8_t> NewRecordBuffer() const;
};
