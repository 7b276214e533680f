// Inserting, editing, posting, cancelling and deleting records.

#include "platform/data/DataSet.h"

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly);
}

// Runs a concrete step; a database error goes to the error event, which may retry it, turn it
// into a silent abort, or let it fail.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      (this->*operation)();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Run(BeforeInsert, *this);
  Run(BeforeScroll, *this);
  FInsertOrigin = GetBookmark();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    PutCursorBackAfterCancel(true);
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  FModified = false;  // defaults of a new record are not the user's changes
  DataEvent(deDataSetChange);
  Run(AfterInsert, *this);
  Run(AfterScroll, *this);
}

void TDataSet::DoOnNewRecord() { Run(OnNewRecord, *this); }

// The new record takes the active record's place; the records from there on move down.
void TDataSet::Insert() {
  BeginInsertAppend();
  UpdateCursorPos();
  RotateSpareInto(FActiveRecord);
  if (FRecordCount < FBufferCount) ++FRecordCount;
  InitRecord(ActiveBuffer());
  if (FRecordCount == 1) SetBookmarkFlag(ActiveBuffer(), bfBOF);
  FBOF = false;
  FEOF = false;
  InternalInsert();
  EndInsertAppend();
}

// The new record follows the last one; the buffers show the records before it.
void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  InitRecord(FBuffers[0]);
  SetBookmarkFlag(FBuffers[0], bfEOF);
  FRecordCount = 1;
  FBOF = false;
  FEOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecordCount == 0) return Insert();
  CheckBrowseMode();
  CheckCanModify();
  Run(BeforeEdit, *this);
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Run(AfterEdit, *this);
}

void TDataSet::InternalPost() {
  for (const auto& field : FFields)
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull())
      DatabaseError(SFieldRequired, {field->DisplayName()});
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(FState)) DatabaseError(SNotEditing);
  DataEvent(deUpdateRecord);
}

void TDataSet::FinishPost(void (TDataSet::*operation)()) {
  DataEvent(deCheckBrowseMode);
  Run(BeforePost, *this);
  CheckOperation(operation, OnPostError);
  SetState(dsBrowse);
  Resync(0);
  Run(AfterPost, *this);
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState == dsEdit || FState == dsInsert) FinishPost(&TDataSet::InternalPost);
  else if (FState == dsSetKey) SetState(dsBrowse);
}

void TDataSet::Cancel() {
  if (FState == dsSetKey) return SetState(dsBrowse);
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  Run(BeforeCancel, *this);
  const bool inserting = FState == dsInsert;
  InternalCancel();
  PutCursorBackAfterCancel(inserting);
  SetState(dsBrowse);
  Resync(0);
  Run(AfterCancel, *this);
}

// The buffers are read again from the cursor, which may stand anywhere by now (a grid that
// grew while editing fetched records beyond the active one): it goes back to the edited record,
// or to the record that was current before the insert.
void TDataSet::PutCursorBackAfterCancel(bool inserting) {
  CursorPosChanged();
  if (!inserting) UpdateCursorPos();
  else if (FInsertOrigin.empty()) InternalFirst();
  else InternalGotoBookmark(FInsertOrigin.data());
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) return Cancel();
  if (FRecordCount == 0) DatabaseError(SDataSetEmpty);
  CheckCanModify();
  DataEvent(deCheckBrowseMode);
  Run(BeforeDelete, *this);
  Run(BeforeScroll, *this);
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  Run(AfterDelete, *this);
  Run(AfterScroll, *this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified) Post();
      else Cancel();
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::SetFields(const std::vector<TVariant>& values) {
  for (size_t i = 0; i < values.size() && i < FFields.size(); ++i)
    if (!values[i].IsEmpty()) FFields[i]->SetAsVariant(values[i]);
}

// The whole record is handed to the concrete dataset in one step (InternalAddRecord).
void TDataSet::AddRecordWith(const std::vector<TVariant>& values, bool append) {
  if (append) Append();
  else Insert();
  try {
    SetFields(values);
    UpdateRecord();
    FinishPost(&TDataSet::PostAdded);
  } catch (...) {
    if (FState == dsInsert) Cancel();
    throw;
  }
}

void TDataSet::PostAdded() {
  TDataSet::InternalPost();
  InternalAddRecord(ActiveBuffer(), GetBookmarkFlag(ActiveBuffer()) == bfEOF);
}
