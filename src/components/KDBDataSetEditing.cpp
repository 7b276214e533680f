// Inserting, posting and deleting rows. The framework drives the states and the events; here
// the checks of the dataset and the row store's answers, turned into the engine's errors.

#include <cstring>

#include "components/KDBMain.h"
#include "components/KDBMemoryStore.h"
#include "engine/base/KDBException.h"
#include "engine/metadata/KDBRecordBuffer.h"

namespace {

// The bookmark of a record not yet posted: page -1, item -1.
constexpr int64_t KNoRowId = (int64_t{1} << (8 * KDBBookmarkSize)) - 1;

// Row-level outcomes, as the engine's cursor reports them.
constexpr int32_t KUpdatedRowDeleted = -6;
constexpr int32_t KDeletedRowDeleted = -7;

}  // namespace

void TKDBDataSet::CheckOpen(const TKDBErrorCode& notOpened) const {
  if (!FTable) throw EKDBException(notOpened);
}

void TKDBDataSet::CheckWritable(const TKDBErrorCode& readOnly) const {
  if (FReadOnly || (FDatabase && FDatabase->ReadOnly())) throw EKDBException(readOnly);
}

// A new record: every field NULL.
void TKDBDataSet::InternalInitRecord(TRecordBuffer buffer) {
  InitMemRecordBuffer(FTable->FieldDefs(), buffer);
  SetBufferId(buffer, 0);
}

void TKDBDataSet::InitRecord(TRecordBuffer buffer) {
  TDataSet::InitRecord(buffer);
  SetBufferId(buffer, KNoRowId);
}

void TKDBDataSet::InternalPost() {
  TDataSet::InternalPost();
  CheckOpen(KDBErrPostDatasetNotOpened);
  if (State() != dsInsert && State() != dsEdit) throw EKDBException(KDBErrPostNotInEditMode);
  CheckWritable(KDBErrPostReadOnly);
  const TRecordBuffer buffer = ActiveBuffer();
  if (State() == dsInsert) {
    FCursorId = FTable->Append(buffer);
    return;
  }
  const int64_t id = BufferId(buffer);
  if (!FTable->Update(id, buffer)) throw EKDBEngineError(KUpdatedRowDeleted);
  FCursorId = id;
}

// The cursor stays on the deleted row's place: the framework then shows the row that followed.
void TKDBDataSet::InternalDelete() {
  CheckOpen(KDBErrDeleteDatasetNotOpened);
  CheckWritable(KDBErrDeleteReadOnly);
  const int64_t id = BufferId(ActiveBuffer());
  if (!FTable->Delete(id)) throw EKDBEngineError(KDeletedRowDeleted);
  FCursorId = id;
}

void TKDBDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  CheckOpen(KDBErrAddRecordDatasetNotOpened);
  if (State() != dsInsert) throw EKDBException(KDBErrAddRecordNotInInsertMode);
  CheckWritable(KDBErrAddRecordReadOnly);
  FCursorId = FTable->Append(buffer);
}
