#pragma once
// KDBMain: the database component and the table component through which the receipt window
// reaches its records.
//
// In this build they stand on an in-memory row store (KDBMemoryStore.h) instead of the
// engine's sessions and cursors: a database component checks that its file exists but neither
// creates nor reads it, and its tables' rows live in memory, per database file, for the rest
// of the process. What the window sees is the components' full behaviour: opening, the
// missing-file error, the dataset states, Filter/Filtered with filter texts evaluated by the
// engine's expression layer, Locate within the filter, and the end of a pending insert or edit
// before a Locate or a filter change.
//
// Record buffers have the engine's layout: the row's memory image (null bitmap, then every
// field's slot), the 6-byte bookmark (the row's ID), the bookmark flag, then the framework's
// calculated fields. The dataset itself is the expression layer's cursor: a filter or Locate
// expression is bound once to the dataset's fields and pointed at each record buffer under test,
// so testing a row copies nothing.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/KDBErrorCodes.h"
#include "engine/base/KDBVersion.h"
#include "engine/expressions/KDBExprCursor.h"
#include "engine/metadata/KDBCursorBufferLayout.h"
#include "platform/data/DataSet.h"

class TKDBDataSet;
class TKDBExpression;
class TKDBMemoryDatabaseData;
class TKDBMemoryTableData;

// One database file in the default session "Default". Tables name it by DatabaseName.
class TKDBDatabase {
 public:
  TKDBDatabase();
  ~TKDBDatabase();  // closes the database (and its tables)
  TKDBDatabase(const TKDBDatabase&) = delete;
  TKDBDatabase& operator=(const TKDBDatabase&) = delete;

  // The component's name; the component's own errors begin with it and ": " when it is set.
  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }

  // Unique in the session, letter case ignored; refused while connected.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& name);
  // A different path closes the database (and its tables) first.
  const std::string& DatabaseFileName() const { return FDatabaseFileName; }
  void SetDatabaseFileName(const std::string& fileName);
  // Only the default session exists; refused while connected.
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& name);

  void Open();
  void Close();
  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool value) { value ? Open() : Close(); }
  std::string CurrentVersion() const { return KDBEngineVersionText; }

  // Settings handed to the connection when it opens. This build keeps them only: the rows are
  // in memory, so there is no file to share, lock or write.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool MultiUser() const { return FMultiUser; }
  void SetMultiUser(bool value) { FMultiUser = value; }
  int32_t MaxConnections() const { return FMaxConnections; }
  void SetMaxConnections(int32_t value) { FMaxConnections = value; }
  // Whether the database stays open when its last table closes.
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value);

  // The open datasets using the database.
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  TKDBDataSet* DataSets(int index) const { return FDataSets.at(static_cast<size_t>(index)); }

  // Whether the connected database holds a table of that name.
  bool TableExists(std::string_view tableName) const;

  // The database component of that name in the default session (letter case ignored); nil
  // when there is none.
  static TKDBDatabase* FindDatabase(std::string_view databaseName);

 private:
  friend class TKDBDataSet;

  [[noreturn]] void Error(std::string_view text, std::initializer_list<std::string_view> args = {}) const;
  void CheckInactive() const;
  // Only the default session exists; an empty name means it. 20002 for any other name.
  static void CheckSessionName(const std::string& sessionName);
  // A dataset opening on the database opens it and counts as its user until it closes.
  TKDBMemoryDatabaseData& Acquire(TKDBDataSet& dataSet);
  void Release(TKDBDataSet& dataSet);

  std::string FName;
  std::string FDatabaseName;
  std::string FDatabaseFileName;
  std::string FSessionName = "Default";
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FMultiUser = false;
  int32_t FMaxConnections = 500;
  bool FKeepConnection = true;
  TKDBMemoryDatabaseData* FHandle = nullptr;  // present exactly while connected
  std::vector<TKDBDataSet*> FDataSets;
};

// A dataset over one table of a database: the framework's steps over the table's rows.
class TKDBDataSet : public TDataSet, private TKDBExprCursor {
 public:
  ~TKDBDataSet() override;

  std::string CurrentVersion() const { return KDBEngineVersionText; }
  // Both can change only while the dataset is closed.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& name);
  // A read-only dataset refuses Insert, Edit and Delete; so does one on a read-only database.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The database the open dataset uses; nil while closed.
  TKDBDatabase* Database() const { return FDatabase; }

  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNo(int value) override;
  bool Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) override;
  TVariant Lookup(std::string_view keyFields, const TVariant& keyValues, std::string_view resultFields) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

 protected:
  TKDBDataSet();

  // Checks the name of what the dataset opens (a table's name) before the database is touched.
  virtual void CheckDataName() const {}
  // The table the dataset opens, found in the database's data.
  virtual TKDBMemoryTableData& OpenTableData(TKDBMemoryDatabaseData& database) = 0;

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FTable != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { FCursorId = KBeforeFirst; }
  void InternalLast() override { FCursorId = KAfterLast; }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InitRecord(TRecordBuffer buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  bool GetCanModify() override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void ActivateFilters() override;
  void DeactivateFilters() override;

 private:
  friend class TKDBDatabase;

  static constexpr int64_t KBeforeFirst = 0;  // row IDs begin at 1
  static constexpr int64_t KAfterLast = INT64_MAX;

  // The expression layer's view of the dataset: the table's field definitions and the record
  // buffer under test (the expressions are pointed at each buffer before they are asked).
  const TKDBFieldDefs& ExprFieldDefs() const override;
  const TKDBFieldDefs& ExprVisibleFieldDefs() const override { return ExprFieldDefs(); }
  const uint8_t* ExprCurrentRecordBuffer() const override { return nullptr; }
  void ReadClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::string& text) override;
  void ReadWideClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::u16string& text) override;

  void OpenCursorData();
  void ReleaseDatabase();
  int64_t BufferId(const uint8_t* buffer) const;
  void SetBufferId(uint8_t* buffer, int64_t id) const;
  // Reads row Index into Buffer, computes its calculated fields, and answers whether the
  // row is visible: the filter text and OnFilterRecord accept it (when filters are active).
  bool LoadVisible(int index, TRecordBuffer buffer);
  bool FilterTextAccepts(TRecordBuffer buffer);
  int CountVisible(int endIndex);  // visible rows before row EndIndex
  // The index of the first visible row whose key fields match; the row stays loaded in the
  // spare buffer. The cursor does not move.
  int LocateRecord(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options);
  void CheckOpen(const TKDBErrorCode& notOpened) const;
  void CheckWritable(const TKDBErrorCode& readOnly) const;

  std::string FDatabaseName;
  std::string FSessionName = "Default";
  bool FReadOnly = false;
  TKDBDatabase* FDatabase = nullptr;
  TKDBMemoryTableData* FTable = nullptr;  // the cursor's table: present exactly while open
  TKDBRecordBufferLayout FLayout;
  int32_t FRecordBufferSize = 0;
  int64_t FCursorId = KBeforeFirst;  // the row the cursor is on, or before the first / after the last
  std::unique_ptr<TKDBExpression> FFilterExpression;  // nil: no filter text in force
};

// One table of a database, by name.
class TKDBTable : public TKDBDataSet {
 public:
  TKDBTable() = default;
  ~TKDBTable() override;

  // Can change only while the table is closed.
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& name);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  // Whether the database named by DatabaseName holds a table named TableName; a closed
  // database is opened for the question (and its errors, such as a missing file, go on).
  bool Exists();

 protected:
  void CheckDataName() const override;
  TKDBMemoryTableData& OpenTableData(TKDBMemoryDatabaseData& database) override;

 private:
  std::string FTableName;
  bool FExclusive = false;
};

// Sample rows for a table of the database file at DatabaseFileName, kept in memory for the
// rest of the process like rows posted through a table (the file is not touched). Each row
// gives the fields' texts in field order, read as the field's type by the engine's value rules
// (dates in the regional or the ISO form); an empty or a missing text leaves the field NULL.
// Raises 30396 for a table name no receipt table has, and the conversion errors of a text.
void KDBSeedTable(const std::string& databaseFileName, const std::string& tableName,
                  const std::vector<std::vector<std::string>>& rows);
