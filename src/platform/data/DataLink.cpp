/*
 * Connects a control to a data source: the link sits in the source's link list, derives its active
 * and editing flags from the source's state and keeps a window of FBufferCount buffers from
 * FFirstRecord over the dataset's ring. DataEvent refreshes the flags or the window before each
 * virtual notification. TFieldDataLink resolves its field by name on activation or layout change,
 * and writes pending text only after Modified.
 */
#include "platform/data/DataLink.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

// Detaching here removes this link from the source's list, so the source cannot notify it after
// destruction.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource) {
    // Leaving the list first lets the dataset recompute the ring size without this link's
    // BufferCount.
    std::erase(FDataSource->FDataLinks, this);
    if (TDataSet* dataSet = FDataSource->DataSet()) dataSet->UpdateBufferCount();
  }
  FDataSource = source;
  if (FDataSource) {
    FDataSource->FDataLinks.push_back(this);
    if (TDataSet* dataSet = FDataSource->DataSet()) dataSet->UpdateBufferCount();
  }
  UpdateState();
}

void TDataLink::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  UpdateState();
}

void TDataLink::UpdateState() {
  const bool active = FDataSource && FDataSource->State() != dsInactive;
  if (active != FActive) {
    FActive = active;
    FFirstRecord = 0;
    if (FActive) UpdateRange();
    ActiveChanged();
  }
  // A read-only link reports Editing false even while the dataset edits.
  const bool editing = FActive && !FReadOnly && IsEditMode(FDataSource->State());
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

// Keeps the current record inside the window and the window inside the buffered records.
void TDataLink::UpdateRange() {
  const TDataSet* dataSet = DataSet();
  if (!dataSet) return;
  // Example: 5 records, FBufferCount 2, active record 4, FFirstRecord 0: the min gives 0, max(0,
  // 4-2+1) gives 3, the clamp keeps 3, so the window is buffers 3 and 4 and ActiveRecord is 1.
  FFirstRecord = std::min(FFirstRecord, std::max(0, dataSet->FRecordCount - FBufferCount));
  FFirstRecord = std::max(FFirstRecord, dataSet->FActiveRecord - FBufferCount + 1);
  FFirstRecord = std::clamp(FFirstRecord, 0, dataSet->FActiveRecord);
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(1, count);
  if (count == FBufferCount) return;
  FBufferCount = count;
  if (!FActive) return;
  // The window is fitted before and after the ring resizes, because the dataset shifts records
  // when it shrinks and fetches more when it grows.
  UpdateRange();
  DataSet()->UpdateBufferCount();
  UpdateRange();
}

int TDataLink::ActiveRecord() const { return FActive ? DataSet()->FActiveRecord - FFirstRecord : 0; }

void TDataLink::SetActiveRecord(int index) {
  if (FActive) DataSet()->SetActiveRecordIndex(FFirstRecord + index);
}

int TDataLink::RecordCount() const {
  return FActive ? std::clamp(DataSet()->FRecordCount - FFirstRecord, 0, FBufferCount) : 0;
}

bool TDataLink::Edit() {
  // The result is FEditing, which the source's state event updates through UpdateState; a refused
  // edit leaves it false.
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // FUpdating stops RecordChanged while the control writes its own text, so the field change this
  // causes cannot overwrite that text; it is cleared on an exception too.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int distance) {
  switch (event) {
    case deUpdateState: return UpdateState();
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(field);
      return;
    case deDataSetChange:
      UpdateRange();
      return DataSetChanged();
    case deDataSetScroll:
      UpdateRange();
      return DataSetScrolled(distance);
    case deLayoutChange:
      UpdateRange();
      return LayoutChanged();
    case deUpdateRecord: return UpdateRecord();
    case deCheckBrowseMode: return CheckBrowseMode();
  }
}

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (name == FFieldName) return;
  FFieldName = name;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TDataSet* dataSet = Active() ? DataSet() : nullptr;
  FField = dataSet && !FFieldName.empty() ? dataSet->FindField(FFieldName) : nullptr;
  FModified = false;
  if (OnDataChange) OnDataChange();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && FField && FField->CanModify(); }

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return Editing();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A change of another field is ignored; a null field means the whole record.
  if (field && field != FField) return;
  FModified = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField && OnUpdateData) OnUpdateData();
  FModified = false;
}
