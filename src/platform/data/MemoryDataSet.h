#pragma once
// A complete dataset that keeps its rows in memory, shaped by its field definitions (or, when
// it has none, by its persistent data fields). Rows stay in the order they were added; a
// posted insert or append joins the end. Rows survive closing and reopening as long as the
// definitions keep their shape.
//
// Filter texts are evaluated by a filter factory that a higher layer installs (the framework
// knows no expression language); OnFilterRecord needs none.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"

class TMemoryDataSet : public TDataSet {
 public:
  // Decides for the record under test (read through the dataset's fields) whether it is shown.
  using TFilterPredicate = std::function<bool(TDataSet&)>;
  // Turns a filter text with its options into a predicate; raises its own error for a text it
  // cannot read.
  using TFilterFactory = std::function<TFilterPredicate(TDataSet&, const std::string& text, TFilterOptions)>;

  TMemoryDataSet() = default;
  ~TMemoryDataSet() override;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  void SetFilterFactory(TFilterFactory factory) { FFilterFactory = std::move(factory); }
  // Removes every row (a pending insert or edit ends first).
  void EmptyDataSet();

  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  void SetRecNo(int value) override;
  bool Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) override;
  TVariant Lookup(std::string_view keyFields, const TVariant& keyValues, std::string_view resultFields) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FCursorOpen; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = static_cast<int>(FRows.size()); }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  bool GetCanModify() override { return !FReadOnly; }
  void ClearCalcFields(TRecordBuffer buffer) override;
  void ActivateFilters() override;
  void DeactivateFilters() override { FFilterPredicate = nullptr; }

 private:
  class TBlobStream;

  // Where a definition's value lives in a record buffer: a byte that says whether there is a
  // value, then the native value; a BLOB lives in the buffer's BLOB list instead.
  struct TSlot {
    TFieldType DataType;
    int Size;  // the definition's size
    int Offset;
    int DataSize;
    int BlobIndex;  // -1 for a value in the buffer
  };
  struct TRow {
    int64_t Id;
    std::vector<uint8_t> Data;
    std::vector<std::string> Blobs;  // an empty BLOB is no value
  };

  // Record buffer: [values FDataSize][row id int64][bookmark flag][calculated area]
  void BuildLayout();
  int64_t BufferId(const uint8_t* buffer) const;
  int IndexOfId(int64_t id) const;  // -1 when the row is gone
  int IndexOfBuffer(const uint8_t* buffer) const;
  const TSlot& SlotOf(const TField& field) const { return FSlots[static_cast<size_t>(field.FieldNo() - 1)]; }
  std::vector<std::string>& BlobsOf(TRecordBuffer buffer) { return FBufferBlobs.at(buffer); }
  void LoadRow(int index, TRecordBuffer buffer);
  bool LoadAccepted(int index, TRecordBuffer buffer);
  bool FilterTextAccepts(TRecordBuffer buffer);
  int CountAccepted(int endIndex);  // accepted rows before endIndex
  void FillAutoIncValues(TRecordBuffer buffer);
  void StoreRow(TRow& row, TRecordBuffer buffer);
  void AppendRow(TRecordBuffer buffer);
  int LocateRecord(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options);

  std::vector<TSlot> FSlots;  // one per definition
  std::vector<std::pair<TFieldType, int>> FRowShape;  // the definitions the rows were stored with
  int FDataSize = 0;
  int FBlobCount = 0;
  int FBookmarkOffset = 0;
  int FCalcOffset = 0;
  int FRecordBufferSize = 0;

  std::vector<TRow> FRows;  // by ascending Id
  int64_t FNextId = 1;
  int64_t FLastAutoInc = 0;
  int FCursor = -1;  // row index; -1 before the first, FRows.size() after the last
  bool FCursorOpen = false;
  bool FReadOnly = false;
  std::map<TRecordBuffer, std::vector<std::string>> FBufferBlobs;

  TFilterFactory FFilterFactory;
  TFilterPredicate FFilterPredicate;
};
