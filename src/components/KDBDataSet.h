#pragma once
// The dataset over an engine cursor: the data-access framework's steps (states, the ring of
// record buffers, events) carried out by a TKDBLocalCursor on a table of a database file.
//
// Record buffer: the row's memory image as the cursor lays it out, the 6-byte bookmark (the
// record ID: page number, item number), the bookmark flag, then the framework's calculated
// fields (KDBCursorBufferLayout.h). Fetching copies the cursor's row into the buffer; editing
// works on the buffer and hands it to the cursor to post.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/KDBVersion.h"
#include "engine/cursors/KDBCursor.h"
#include "engine/metadata/KDBCursorBufferLayout.h"
#include "platform/data/DataSet.h"

class TKDBDatabase;
class TKDBLocalCursor;

class TKDBDataSet : public TDataSet {
 public:
  ~TKDBDataSet() override;

  std::string CurrentVersion() const { return KDBEngineVersionText; }
  // Both can change only while the dataset is closed.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& name);
  // A read-only dataset refuses Insert, Edit and Delete; so does one on a read-only database or
  // file (opening takes the cursor's answer).
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The components grouped with the dataset (a form): a database of the same owner with
  // HandleShared is preferred.
  const void* Owner() const { return FOwner; }
  void SetOwner(const void* owner) { FOwner = owner; }
  // The database the open dataset uses; nil while closed.
  TKDBDatabase* Database() const { return FDatabase; }
  // The engine cursor while open; nil while closed.
  TKDBLocalCursor* Handle() const { return FHandle.get(); }

  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  // Only a view the cursor does not narrow: its count is the table's stored one; a filtered
  // count reads every row the filter may show.
  bool IsSequenced() override;
  void SetRecNo(int value) override;
  bool Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) override;
  TVariant Lookup(std::string_view keyFields, const TVariant& keyValues, std::string_view resultFields) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  // The bookmark of the record with that ID, as another cursor on the table found it.
  static TBookmark RecordBookmark(TKDBPageItemID id);
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

  // The database closes its datasets through this.
  void CloseDataSet() { Close(); }
  // The database goes away while the dataset cannot close.
  void ForgetDatabase() { FDatabase = nullptr; }

 protected:
  TKDBDataSet();

  // The cursor of what the dataset opens; nil when it cannot be made.
  virtual std::unique_ptr<TKDBLocalCursor> CreateHandle() = 0;
  // After the cursor is open and the fields bound.
  virtual void AfterOpenCursor() {}
  // The cursor's settings for a new cursor on the bound database.
  void PrepareCursor(TKDBLocalCursor& cursor) const;

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FHandle != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InitRecord(TRecordBuffer buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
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

  // The cursor, or the error with that code and "Nil pointer occured".
  TKDBLocalCursor& Cursor() const;
  // The row image of a record buffer, and the cursor's row taken from / put into one.
  void CopyRowToCursor(const uint8_t* buffer) const;
  void CopyRowFromCursor(uint8_t* buffer) const;
  // The record ID a bookmark holds (page number, item number), and the one of a record buffer.
  static TKDBPageItemID BookmarkRecordID(const uint8_t* bookmark);
  TKDBPageItemID BufferRecordID(const uint8_t* buffer) const;
  // The cursor on that record (neither before the first nor after the last).
  void PlaceCursorOn(TKDBPageItemID id) const;
  void SetBufferRecordID(uint8_t* buffer, TKDBPageItemID id) const;
  int32_t RowSize() const { return FLayout.FBookmarkOffset; }
  // Raises the cursor's error code left by an editing step as EKDBEngineError.
  void CheckCursorError() const;

  // Database binding: bit 0 while open, bit 4 while definitions are read from a closed table.
  void SetDBFlag(int flag, bool value);

 private:
  friend class TKDBBLOBStream;

  void OpenCursor();
  void ReleaseCursor();
  bool FilterRecordCallback(const uint8_t* recordBuffer);
  // Searches with the dataset in the filter state; the cursor is on the found row when true.
  bool LocateRecord(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options);
  void CheckOpen(const TKDBErrorCode& notOpened) const;
  void CheckWritable(const TKDBErrorCode& readOnly) const;
  bool IsReadOnly() const;
  int32_t PhysicalFieldNo(const TField& field) const;

  std::string FDatabaseName;
  std::string FSessionName;
  bool FReadOnly = false;
  const void* FOwner = nullptr;
  TKDBDatabase* FDatabase = nullptr;
  uint32_t FDBFlags = 0;
  std::unique_ptr<TKDBLocalCursor> FHandle;  // present exactly while open
  TKDBRecordBufferLayout FLayout;
  int32_t FRecordBufferSize = 0;
  bool FRefreshingForBlob = false;
  // The row an OnFilterRecord handler reads, in a record buffer of its own.
  std::vector<uint8_t> FFilterRecordBuffer;
};
