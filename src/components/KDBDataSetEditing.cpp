// Inserting, editing, posting, cancelling and deleting records. The framework drives the states
// and the events; the cursor takes the locks, checks the constraints and writes. Its error codes
// come back as EKDBEngineError.

#include "components/KDBDataSet.h"
#include "components/KDBDatabase.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"

namespace {

// The bookmark of a record not yet posted: page -1, item -1.
const TKDBPageItemID KNoRecordID{-1, 0xFFFF};

}  // namespace

void TKDBDataSet::CheckOpen(const TKDBErrorCode& notOpened) const {
  if (!FHandle) throw EKDBException(notOpened);
}

void TKDBDataSet::CheckWritable(const TKDBErrorCode& readOnly) const {
  if (IsReadOnly()) throw EKDBException(readOnly);
}

void TKDBDataSet::CheckCursorError() const {
  if (FHandle->FErrorCode != 0) throw EKDBEngineError(FHandle->FErrorCode, FHandle->FErrorMessage);
}

// A new record: the fields' defaults.
void TKDBDataSet::InternalInitRecord(TRecordBuffer buffer) {
  TKDBLocalCursor& cursor = Cursor();
  cursor.InternalInitRecord(cursor.RecordBuffer, true);
  CopyRowFromCursor(buffer);
}

void TKDBDataSet::InitRecord(TRecordBuffer buffer) {
  TDataSet::InitRecord(buffer);
  SetBufferRecordID(buffer, KNoRecordID);
  SetBookmarkFlag(buffer, bfInserted);
}

// The cursor locks the row (in a multi-user database) and keeps its image as it was.
void TKDBDataSet::InternalEdit() {
  if (IsReadOnly()) return;
  TKDBLocalCursor& cursor = Cursor();
  const TRecordBuffer active = ActiveBuffer();
  CopyRowToCursor(active);
  PlaceCursorOn(BufferRecordID(active));
  cursor.InternalEdit();
  CheckCursorError();
}

// A failed post leaves the state and the values as they were, for a correction or a cancel.
void TKDBDataSet::InternalPost() {
  TDataSet::InternalPost();
  CheckOpen(KDBErrPostDatasetNotOpened);
  if (State() != dsInsert && State() != dsEdit) throw EKDBException(KDBErrPostNotInEditMode);
  CheckWritable(KDBErrPostReadOnly);
  TKDBLocalCursor& cursor = *FHandle;
  const TRecordBuffer active = ActiveBuffer();
  CopyRowToCursor(active);
  if (State() == dsEdit) cursor.RecordID = BufferRecordID(active);
  cursor.InternalPost(State() == dsInsert);
  CheckCursorError();
}

// The cursor goes back to the record that was current before the edit (its lock released).
void TKDBDataSet::InternalCancel() {
  if (!FHandle) return;
  TKDBLocalCursor& cursor = *FHandle;
  const TRecordBuffer active = ActiveBuffer();
  const bool inserting = State() == dsInsert;
  CopyRowToCursor(active);
  if (!inserting) cursor.RecordID = BufferRecordID(active);
  cursor.InternalCancel(inserting);
  CheckCursorError();
}

// The cursor stays on the deleted row's place: the framework then shows the row that followed.
void TKDBDataSet::InternalDelete() {
  CheckOpen(KDBErrDeleteDatasetNotOpened);
  CheckWritable(KDBErrDeleteReadOnly);
  TKDBLocalCursor& cursor = *FHandle;
  const TRecordBuffer active = ActiveBuffer();
  CopyRowToCursor(active);
  PlaceCursorOn(BufferRecordID(active));
  cursor.InternalDelete();
  CheckCursorError();
}

void TKDBDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  CheckOpen(KDBErrAddRecordDatasetNotOpened);
  if (State() != dsInsert) throw EKDBException(KDBErrAddRecordNotInInsertMode);
  CheckWritable(KDBErrAddRecordReadOnly);
  CopyRowToCursor(buffer);
  FHandle->InternalPost(true);
  CheckCursorError();
}
