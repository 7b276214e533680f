#pragma once
// Data links: how a control follows a data source. The link is told when the dataset opens or
// closes (ActiveChanged), when the records change as a whole (DataSetChanged) or move
// (DataSetScrolled), when the current record or one field changes (RecordChanged), when
// editing starts or ends (EditingChanged), and is asked to write its pending text before a
// post (UpdateData). A link sees a window of BufferCount records of the dataset's buffers;
// ActiveRecord is the current record's place in it.

#include <functional>
#include <string>

#include "platform/data/DataSetTypes.h"

class TDataSource;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);

  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int count);
  // The current record's place in the window; setting it makes another buffered record the
  // one fields read (a grid painting its rows), to be set back afterwards.
  int ActiveRecord() const;
  void SetActiveRecord(int index);
  int RecordCount() const;  // records in the window

  // Asks the data source to start editing; whether the dataset is now editing.
  bool Edit();
  // Writes the control's pending change (UpdateData) now.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }  // records moved
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent event, TField* field, int distance);
  void UpdateState();
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  int FBufferCount = 1;
  int FFirstRecord = 0;  // the window's first buffer in the dataset's ring
};

// A link to one field, for the controls that show and edit one value. The control calls
// Modified when its text changes; the link then writes it through OnUpdateData before a post.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return FField; }
  bool CanModify() const;
  bool Edit();  // only when the field can be modified
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  void Reset() { RecordChanged(nullptr); }

  std::function<void()> OnDataChange;    // show the field's value again
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;    // write the text into the field
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();

  std::string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};
