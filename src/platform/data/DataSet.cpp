// Opening and closing, the state, the record buffer ring and the notifications.

#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"

TDataSet::TDataSet() = default;

// The loop relies on each SetDataSet(nullptr) removing that source from FDataSources, and runs
// until the list is empty.
TDataSet::~TDataSet() {
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
}

void TDataSet::CheckActive() const {
  if (!FActive) DatabaseError(SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (FActive) DatabaseError(SDataSetOpen);
}

void TDataSet::SetActive(bool value) {
  if (value == FActive) return;
  if (value) {
    Run(BeforeOpen, *this);
    OpenCursor();
    Run(AfterOpen, *this);
    // AfterScroll follows opening only when a record was fetched.
    if (!IsEmpty()) Run(AfterScroll, *this);
  } else {
    Run(BeforeClose, *this);
    // Closing discards a pending edit or insert without posting it.
    if (FState == dsEdit || FState == dsInsert) InternalCancel();
    // The inactive state is announced while the buffers still exist; CloseCursor frees them
    // afterwards.
    FActive = false;
    SetState(dsInactive);
    CloseCursor();
    Run(AfterClose, *this);
  }
}

void TDataSet::OpenCursor() {
  FState = dsOpening;
  try {
    InternalOpen();
    // FActive must be set before UpdateBufferCount, which does nothing on a closed dataset.
    FActive = true;
    UpdateBufferCount();
    ClearBuffers();
    if (FFiltered) SetFiltersActive(true);
    InternalFirst();
    // Example: three records, two buffers: GetNextRecord activates the first, and GetNextRecords
    // fills the second and stops when FRecordCount reaches 2.
    if (GetNextRecord()) GetNextRecords();
    FBOF = true;
  } catch (...) {
    // A failed open restores the closed state and closes whatever had opened before rethrowing.
    FActive = false;
    FState = dsInactive;
    CloseCursor();
    throw;
  }
  FState = dsInactive;  // so that the change to browse reaches the sources and links
  SetState(dsBrowse);
}

void TDataSet::CloseCursor() {
  FFiltersActive = false;
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
  else CloseFields();
}

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  FModified = false;
  DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = FState;
  FState = state;
  return old;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// --- the buffer ring ---

void TDataSet::UpdateBufferCount() {
  if (!FActive) return;
  // The ring size is the largest BufferCount among all links of all sources, at least 1.
  int count = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->FDataLinks) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  if (count == FBufferCount) return;
  if (FBuffers.empty()) return AllocateBuffers(count);
  if (count > FBufferCount) {
    // New buffers go in before the spare, which stays last; the ring then fetches records after
    // the buffered ones, then before them.
    for (int i = FBufferCount; i < count; ++i)
      FBuffers.insert(FBuffers.begin() + FBufferCount, AllocRecordBuffer());
    FBufferCount = count;
    if (FRecordCount > 0) {
      GetNextRecords();
      GetPriorRecords();
    }
    return;
  }
  // Shrinking keeps the active record: records before it go first.
  const int dropFront = std::max(0, FActiveRecord - (count - 1));
  // Example: 5 buffers shrinking to 2 with active record 4: dropFront is 3, the rotate brings
  // buffers 3 and 4 to the front, the active record becomes 1, FRecordCount 2, and the old buffers
  // 0 to 2 are freed; the spare lies outside the rotate and survives.
  std::rotate(FBuffers.begin(), FBuffers.begin() + dropFront, FBuffers.begin() + FBufferCount);
  FActiveRecord -= dropFront;
  FRecordCount = std::min(FRecordCount - dropFront, count);
  FCurrentRecord = FCurrentRecord - dropFront >= 0 && FCurrentRecord - dropFront < FRecordCount ? FCurrentRecord - dropFront : -1;
  for (int i = count; i < FBufferCount; ++i) FreeRecordBuffer(FBuffers[static_cast<size_t>(i)]);
  FBuffers.erase(FBuffers.begin() + count, FBuffers.begin() + FBufferCount);
  FBufferCount = count;
}

void TDataSet::AllocateBuffers(int count) {
  FBuffers.reserve(static_cast<size_t>(count) + 1);
  while (static_cast<int>(FBuffers.size()) < count + 1) FBuffers.push_back(AllocRecordBuffer());
  FBufferCount = count;
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& buffer : FBuffers) FreeRecordBuffer(buffer);
  FBuffers.clear();
  FBufferCount = 0;
  ClearBuffers();
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Moves the spare buffer to index, shifting the buffers from index on by one; when the ring
// was full, the last record's buffer becomes the spare.
void TDataSet::RotateSpareInto(int index) {
  // Example: FBufferCount 3, [a, b, c, spare], index 0: the rotate gives [spare, a, b, c], so c
  // becomes the spare; a current record 2 would move to 3, outside the ring, and becomes -1.
  std::rotate(FBuffers.begin() + index, FBuffers.begin() + FBufferCount, FBuffers.begin() + FBufferCount + 1);
  if (FCurrentRecord >= index) FCurrentRecord = FCurrentRecord + 1 < FBufferCount ? FCurrentRecord + 1 : -1;
}

void TDataSet::SetCurrentRecord(int index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(index)];
  // The bookmark flag chooses how the concrete cursor is placed; the BOF and EOF flags move it
  // with InternalFirst or InternalLast.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  FCurrentRecord = index;
}

bool TDataSet::GetNextRecord() {
  // The cursor goes to the last buffered record so the fetch continues after it, into buffer
  // FRecordCount, which is the spare when the ring is full.
  if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmNext, true) != grOK) {
    // A failed fetch may have moved the concrete cursor, so its position is marked unknown.
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {  // the ring was full: the first record leaves, the new one came into the spare
    // Example: FBufferCount 2, [a, b, c] after c was fetched into the spare: the rotate gives [b,
    // c, a], a becomes the spare and the active index drops by one.
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    FActiveRecord = std::max(0, FActiveRecord - 1);
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (GetRecord(TempBuffer(), gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  RotateSpareInto(0);
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    if (FRecordCount < FBufferCount) ++FRecordCount;
    // The fetched record went in front, so the active index rises by one, capped at the last
    // record.
    FActiveRecord = std::min(FActiveRecord + 1, FRecordCount - 1);
  }
  FCurrentRecord = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::SetActiveRecordIndex(int index) {
  // Indexes outside the buffered records are ignored; with no records only 0 is accepted.
  if (index >= 0 && index < std::max(FRecordCount, 1)) FActiveRecord = index;
}

// --- notifications ---

void TDataSet::DataEvent(TDataEvent event, TField* field, int distance) {
  if (event == deFieldChange && field) {
    // Only data and internal calculated fields mark the record modified; calculated fields are
    // recomputed while editing or inserting, but not in dsSetKey.
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) FModified = true;
    if (FState != dsSetKey) {
      if (AutoCalcFields && FCalcFieldsSize > 0 && (FState == dsEdit || FState == dsInsert))
        GetCalcFields(ActiveBuffer());
      field->Change();
    }
  }
  if (FDisableCount == 0) {
    NotifyDataSources(event, field, distance);
  } else if (event == deUpdateState && FState == dsInactive) {
    NotifyDataSources(event, field, distance);  // closing must reach the controls at once
  } else if (event == deLayoutChange) {
    FEnableEvent = deLayoutChange;
  }
}

void TDataSet::NotifyDataSources(TDataEvent event, TField* field, int distance) {
  const std::vector<TDataSource*> sources = FDataSources;  // a handler may detach one
  for (TDataSource* source : sources) source->DataEvent(event, field, distance);
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state and resets the pending event.
  if (FDisableCount++ == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
}

void TDataSet::EnableControls() {
  // An unmatched call is ignored and inner calls only count down; a state change goes out first,
  // and the pending event only when the dataset was open before and is open now.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  if (FDisableState != FState) DataEvent(deUpdateState);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent);
}

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  std::erase(FDataSources, source);
  UpdateBufferCount();
}
