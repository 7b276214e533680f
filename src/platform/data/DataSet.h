#pragma once
// The dataset of the data-access framework: the classic state machine (inactive, browse, edit,
// insert, set-key, calc-fields, filter, ...) over a ring of record buffers that a concrete
// dataset fills through its virtual steps (GetRecord, InternalOpen, InternalPost, ...).
//
// The ring holds FBufferCount buffers plus one spare. Buffers 0 .. FRecordCount-1 hold
// consecutive records in the dataset's order; FActiveRecord is the current one; FCurrentRecord
// is the buffer whose record the concrete dataset's cursor sits on (-1: not known, the cursor
// moved on its own). Data links look at a window of the ring (grids show several rows).
//
// A concrete dataset's destructor must call Close(): the base destructor cannot reach the
// concrete steps any more.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataErrors.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"
#include "platform/data/Stream.h"
#include "platform/data/Variant.h"

class TDataSource;
class TDataLink;

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // Opening and closing.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return FActive; }
  void SetActive(bool value);
  TDataSetState State() const { return FState; }

  // Definitions and fields. Fields added before opening are persistent (they stay after
  // closing); without any, the dataset creates one default field per definition at open.
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  TField& AddField(std::unique_ptr<TField> field);
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField& Fields(int index) const;
  TField* FindField(std::string_view name) const;
  TField& FieldByName(std::string_view name) const;  // "Field 'X' not found"
  std::vector<TField*> GetFieldList(std::string_view names) const;  // names separated by ";"
  bool AutoCalcFields = true;  // recalculate while editing, at every field change

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);  // the number of records actually moved
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return !FActive || FRecordCount == 0; }
  int RecordCount();  // 0 when closed
  int RecNo();        // 1-based; -1 when unknown or while inserting
  virtual void SetRecNo(int value);
  void Refresh();
  void Resync(TResyncMode mode);

  // Bookmarks: the identity of a record, valid while the record exists.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // Editing.
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void InsertRecord(const std::vector<TVariant>& values) { AddRecordWith(values, false); }
  void AppendRecord(const std::vector<TVariant>& values) { AddRecordWith(values, true); }
  bool Modified() const { return FModified; }
  bool CanModify() { return GetCanModify(); }
  // Ends a pending edit: posted when a field was modified, cancelled otherwise.
  void CheckBrowseMode();
  // Asks the controls to write their pending text into the fields.
  void UpdateRecord();

  // Searching.
  virtual bool Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options);
  // The result fields' value (an array for several names) of the first matching record, or
  // Null; the dataset does not move.
  virtual TVariant Lookup(std::string_view keyFields, const TVariant& keyValues, std::string_view resultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return FFound; }

  // Filtering. Each setter ends a pending edit and, while filtered, moves to the first record.
  const std::string& Filter() const { return FFilterText; }
  void SetFilter(const std::string& text) { SetFilterData(text, FFilterOptions); }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  void SetFilterOptions(TFilterOptions options) { SetFilterData(FFilterText, options); }
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecord(TFilterRecordEvent handler);

  // Controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // Field values of the record chosen by the state (see ActiveRecordBuffer), in each field's
  // native form; a null buffer reads only whether there is a value, or clears it.
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  // Whether record numbers and the record count come cheaply (without reading the records):
  // a grid places its scroll bar by them only then.
  virtual bool IsSequenced() { return true; }

 protected:
  // The steps a concrete dataset implements.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalOpen() = 0;  // fills the definitions, calls OpenFields, cursor before first
  virtual void InternalClose() = 0;  // calls CloseFields
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalPost();  // rejects required fields without a value; overrides call it first
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalRefresh() {}
  // Called inside a catch block for an error the dataset does not let through (a failing
  // OnFilterRecord): the application's standard handling reports it (ReportException) and the
  // work goes on, unless a dataset reports errors in its own way.
  virtual void InternalHandleException();
  virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual bool GetCanModify() { return true; }
  virtual void ClearCalcFields(TRecordBuffer /*buffer*/) {}
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void DoOnNewRecord();
  // Filter hooks: put the filter text, the options and OnFilterRecord in force, or out of it.
  virtual void ActivateFilters() {}
  virtual void DeactivateFilters() {}
  virtual bool FindRecord(bool restart, bool goForward);
  // The buffer field access uses: browse, edit, insert: the active buffer (none when empty);
  // calculating: the calculation buffer; filter: the buffer under test; others: none.
  virtual TRecordBuffer ActiveRecordBuffer();
  virtual void DataEvent(TDataEvent event, TField* field = nullptr, int distance = 0);

  // Helpers for concrete datasets.
  void CheckActive() const;
  void CheckInactive() const;
  TRecordBuffer ActiveBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)]; }
  TRecordBuffer TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers.back(); }
  // Enters a state and tells the sources and links (a key search enters dsSetKey this way).
  void SetState(TDataSetState state);
  // Enters a state for a moment without telling anyone (calculating, filtering).
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state) { FState = state; }
  // Runs action with the dataset in the filter state and its fields reading buffer; the state
  // and the buffer are restored afterwards, also when action raises.
  template <typename Action>
  auto WithFilterBuffer(TRecordBuffer buffer, Action&& action) {
    struct TRestore {
      TDataSet& DataSet;
      TDataSetState State;
      TRecordBuffer Buffer;
      ~TRestore() {
        DataSet.FFilterBuffer = Buffer;
        DataSet.RestoreState(State);
      }
    } restore{*this, SetTempState(dsFilter), FFilterBuffer};
    FFilterBuffer = buffer;
    return action();
  }
  void OpenFields();   // default fields from the definitions, then binding
  void CloseFields();  // unbinding, and the default fields go
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  // Calculated and lookup values: at each field's Offset, a byte that says whether there is a
  // value, then the value in the field's native form.
  static bool GetCalcFieldData(const uint8_t* calcArea, const TField& field, void* buffer);
  static void SetCalcFieldData(uint8_t* calcArea, const TField& field, const void* buffer);
  // Computes the calculated and lookup fields of a fetched record into its buffer.
  void GetCalcFields(TRecordBuffer buffer);
  // Before SetFieldData writes: the state allows writing, the field is not read-only.
  void CheckFieldWrite(const TField& field) const;
  // After SetFieldData wrote: tells fields, sources and links (not while calculating or filtering).
  void FieldWritten(TField& field);
  // The key values of a search, one per key field: the value itself for one field, else the
  // items of an array of as many values.
  static TVariant::TArray KeyValueList(const std::vector<TField*>& fields, const TVariant& keyValues);
  // Whether the record under the fields matches the key values: text by letter case or not and
  // whole or as a prefix (by the options), other values by their type.
  static bool RecordMatches(const std::vector<TField*>& fields, const TVariant::TArray& keyValues,
                            TLocateOptions options);
  TVariant FieldValues(const std::vector<TField*>& fields) const;
  bool FiltersActive() const { return FFiltersActive; }
  // Runs OnFilterRecord for the record in buffer (in the filter state); true without a handler.
  bool FilterRecordAccepted(TRecordBuffer buffer);
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();

  int FBookmarkSize = 0;
  TRecordBuffer FCalcBuffer = nullptr;
  TRecordBuffer FFilterBuffer = nullptr;

 private:
  friend class TDataSource;
  friend class TDataLink;

  void OpenCursor();
  void CloseCursor();
  void BindFields(bool binding);
  void CreateFields();
  void CalculateLookupFields();

  void SetBufferCount(int count);
  void UpdateBufferCount();
  void AllocateBuffers(int count);
  void FreeBuffers();
  void ClearBuffers();
  void ActivateBuffers();
  void RotateSpareInto(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void SetCurrentRecord(int index);
  void SetActiveRecordIndex(int index);  // data links read other rows of their window

  void CheckCanModify();
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
  void BeginInsertAppend();
  void EndInsertAppend();
  void PutCursorBackAfterCancel(bool inserting);
  void FinishPost(void (TDataSet::*operation)());
  void PostAdded();
  void AddRecordWith(const std::vector<TVariant>& values, bool append);
  void SetFields(const std::vector<TVariant>& values);
  void SetFilterData(const std::string& text, TFilterOptions options);
  void SetFiltersActive(bool active);

  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void NotifyDataSources(TDataEvent event, TField* field, int distance);
  static void Run(const TDataSetNotifyEvent& event, TDataSet& dataSet) {
    if (event) event(dataSet);
  }

  TFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  bool FDefaultFields = false;
  int FCalcFieldsSize = 0;

  std::vector<TRecordBuffer> FBuffers;  // FBufferCount buffers, then the spare
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  bool FBOF = true;
  bool FEOF = true;

  bool FActive = false;
  TDataSetState FState = dsInactive;
  bool FModified = false;
  bool FFound = false;
  // While inserting: the record current before Insert or Append, where a cancel returns
  // (empty when the dataset had none).
  TBookmark FInsertOrigin;

  std::string FFilterText;
  TFilterOptions FFilterOptions = 0;
  bool FFiltered = false;
  bool FFiltersActive = false;
  TFilterRecordEvent FOnFilterRecord;

  std::vector<TDataSource*> FDataSources;
  int FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
};
