// The rows of a disk table: changes kept in step with the indexes, the BLOBs and the cursor's
// view, and moves in the cursor's order.

#include "engine/base/KDBException.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/tables/KDBDiskTableData.h"

void TKDBDiskTableData::CheckRowOperation(const TKDBTableCursor& cursor, const TKDBErrorCode& noRecordManager,
                                          const TKDBErrorCode& noRow) const {
  // The table must be open, with a record manager. The cursor's row image must be at least the
  // table's row size; a larger image is accepted.
  if (!FRecordManager) throw EKDBException(noRecordManager);
  if (cursor.RecordBuffer.size() < static_cast<size_t>(FRecordManager->FRecordBufferSize))
    throw EKDBException(noRow);
}

void TKDBDiskTableData::PrepareRecordBuffer(TKDBTableCursor& cursor) const {
  const auto size = static_cast<size_t>(FRecordManager->FRecordBufferSize);
  // An image that is already large enough is kept as it is, so a row read earlier survives. Only
  // an image that is too small is replaced by an initialised empty one.
  if (cursor.RecordBuffer.size() >= size) return;
  cursor.RecordBuffer.assign(size, 0);
  InitMemRecordBuffer(FFieldManager->FFieldDefs, cursor.RecordBuffer.data());
}

void TKDBDiskTableData::UpdateRecordBitmap(TKDBTableCursor& cursor) {
  TKDBRecordBitmap* bitmap = cursor.RecordBitmap;
  if (!bitmap || !bitmap->FActive) return;
  // Whether the row shows depends on the cursor's view of the new contents of RecordBuffer, and
  // the cursor's RecordID must already name the row.
  if (cursor.IsRecordInView(cursor.RecordBuffer.data())) bitmap->ShowRecord(cursor.RecordID);
  else bitmap->HideRecord(cursor.RecordID);
}

void TKDBDiskTableData::CommitRowChange(TKDBTableCursor& cursor) {
  // The table state and row count are saved before ApplyChanges, so they reach the file in the
  // same commit as the row. In a batch they wait, with the rows, for the batch's end.
  SaveMostUpdatedFile(cursor.SessionID);
  if (!cursor.InBatchUpdate) ApplyChanges(cursor.SessionID, cursor.InTransaction);
}

// A change that fails half way, raising or refused, leaves nothing of itself behind: the
// session's pages (a BLOB already written among them) go back to the last commit, unless a
// transaction or batch owns them, whose owner rolls back.
template <typename TChange>
bool TKDBDiskTableData::RunRowChange(TKDBTableCursor& cursor, TChange change) {
  const auto undo = [&] {
    // Pages are cancelled only when no transaction or batch owns them. A refused change (false) is
    // undone just like one that raised.
    if (!cursor.InTransaction && !cursor.InBatchUpdate) CancelChanges(cursor.SessionID, false);
  };
  try {
    if (change()) return true;
  } catch (...) {
    undo();
    throw;
  }
  undo();
  return false;
}

bool TKDBDiskTableData::InsertRecord(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  CheckRowOperation(cursor, KDBErrInsertWithoutRecordManager, KDBErrInsertWithoutRow);
  return RunRowChange(cursor, [&] {
    const int32_t session = cursor.SessionID;
    // The writer reloaded the counters under the table's write lock and has numbered the row
    // since: reloading them again would hand the same numbers out once more.
    RefreshForMultiUser(session, true, TCounters::Keep);
    uint8_t* row = cursor.RecordBuffer.data();
    // BLOBs are stored before the row, so AddRecord stores the image WriteBlobs left. If AddRecord
    // then refuses, RunRowChange cancels the BLOB pages already written.
    FBlobManager->WriteBlobs(session, row);
    TKDBPageItemID recordID;
    if (!FRecordManager->AddRecord(session, row, recordID)) return false;
    // RecordID is set first because UpdateRecordBitmap reads cursor.RecordID.
    cursor.RecordID = recordID;
    UpdateRecordBitmap(cursor);
    FIndexManager->InsertRecord(session, row, recordID);
    // Clearing both flags makes the cursor stand on the new row rather than before the first or
    // after the last.
    cursor.FirstPosition = false;
    cursor.LastPosition = false;
    CommitRowChange(cursor);
    return true;
  });
}

bool TKDBDiskTableData::UpdateRecord(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  CheckRowOperation(cursor, KDBErrUpdateWithoutRecordManager, KDBErrUpdateWithoutRow);
  return RunRowChange(cursor, [&] {
    const int32_t session = cursor.SessionID;
    RefreshForMultiUser(session, true);
    // The keys that leave the indexes are those of the row as stored, whatever the cursor
    // remembers of it.
    std::vector<uint8_t> stored(static_cast<size_t>(FRecordManager->FRecordBufferSize));
    // A row that has gone since the cursor read it ends the update with false, and RunRowChange
    // cancels.
    if (!ReadRecordForKey(session, cursor.RecordID, stored.data())) return false;
    uint8_t* row = cursor.RecordBuffer.data();
    // The index manager is called twice around the row store's update, first with true, then with
    // false. Both times the stored image gives the old keys and RecordBuffer the new ones.
    FIndexManager->UpdateRecord(session, stored.data(), row, cursor.RecordID, true);
    // The stored and new images are compared so that only BLOBs the new image cleared are deleted;
    // the new image's BLOBs are then written.
    FBlobManager->DeleteClearedBlobs(session, stored.data(), row);
    FBlobManager->WriteBlobs(session, row);
    if (!FRecordManager->UpdateRecord(session, row, cursor.RecordID)) return false;
    FIndexManager->UpdateRecord(session, stored.data(), row, cursor.RecordID, false);
    UpdateRecordBitmap(cursor);
    CommitRowChange(cursor);
    return true;
  });
}

void TKDBDiskTableData::FindNeighbourAfterDelete(TKDBTableCursor& cursor, TKDBPageItemID& neighbour, bool& found) {
  // The neighbour search works on copies of the row image and the position cache, so moving
  // through the order leaves the cursor's own state alone until the delete has succeeded.
  std::vector<uint8_t> row(cursor.RecordBuffer);
  TKDBIndexPositionCache cache = cursor.PositionCache;
  // Next is tried before prior. For example, deleting the last row in the order finds no next row,
  // so the cursor moves to the prior one.
  for (const TKDBGetRecordMode mode : {grmNext, grmPrior}) {
    TKDBNavigationInfo nav{mode, cursor.IndexID, cursor.RecordID, row.data(), false, false, grrOK};
    // IndexID -1 means the physical order of the record store.
    if (cursor.IndexID == -1) FRecordManager->GetRecordBuffer(cursor.SessionID, nav);
    else FIndexManager->GetRecordBuffer(cursor.SessionID, nav, cache);
    if (nav.GetRecordResult == grrOK) {
      neighbour = nav.RecordID;
      found = true;
      return;
    }
  }
  // Neither direction found a row, so the cursor will go before the first.
  found = false;
}

bool TKDBDiskTableData::DeleteRecord(TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  if (!FRecordManager) throw EKDBException(KDBErrDeleteWithoutRecordManager);
  return RunRowChange(cursor, [&] {
    const int32_t session = cursor.SessionID;
    RefreshForMultiUser(session, true);
    std::vector<uint8_t> stored(static_cast<size_t>(FRecordManager->FRecordBufferSize));
    if (!ReadRecordForKey(session, cursor.RecordID, stored.data())) return false;
    // The buffer is prepared before the search because FindNeighbourAfterDelete copies it and the
    // navigation writes rows into that copy.
    PrepareRecordBuffer(cursor);
    TKDBPageItemID neighbour;
    bool hasNeighbour = false;
    FindNeighbourAfterDelete(cursor, neighbour, hasNeighbour);
    if (!cursor.RecordBuffer.empty()) FBlobManager->ClearBlobsInRecordBuffer(cursor.RecordBuffer.data(), true);
    // BLOBs and index entries go by the stored image before the row itself. If DeleteRecord
    // refuses, RunRowChange cancels their removal.
    FBlobManager->DeleteBlobs(session, stored.data());
    FIndexManager->DeleteRecord(session, stored.data(), cursor.RecordID);
    // The state is captured before DeleteRecord because the delete advances it.
    const int32_t tableState = FRecordManager->FTableState;
    if (!FRecordManager->DeleteRecord(session, cursor.RecordID)) return false;
    CommitRowChange(cursor);
    if (TKDBRecordBitmap* bitmap = cursor.RecordBitmap; bitmap && bitmap->FActive) {
      bitmap->HideRecord(cursor.RecordID);
      // A bitmap that was current before the delete follows to the new state, so this cursor's own
      // change does not make it stale. A bitmap already behind stays behind.
      if (bitmap->FTableState == tableState) bitmap->FTableState = FRecordManager->FTableState;
    }
    // FirstPosition true means the cursor rests before the first row when the table has no
    // neighbour left.
    cursor.FirstPosition = !hasNeighbour;
    cursor.LastPosition = false;
    if (hasNeighbour) {
      cursor.RecordID = neighbour;
      // The neighbour's row replaces the deleted one in the buffer; whether the read succeeded is
      // not checked.
      ReadRecordForKey(session, neighbour, cursor.RecordBuffer.data());
    }
    return true;
  });
}

TKDBGetRecordResult TKDBDiskTableData::ReadRecordBuffer(TKDBTableCursor& cursor, TKDBGetRecordMode mode) {
  PrepareRecordBuffer(cursor);
  TKDBNavigationInfo nav{mode,         cursor.IndexID,      cursor.RecordID, cursor.RecordBuffer.data(),
                         cursor.FirstPosition, cursor.LastPosition, grrOK};
  // grmCurrent always rereads by RecordID from the record store, even when the cursor follows an
  // index.
  if (cursor.IndexID == -1 || mode == grmCurrent) FRecordManager->GetRecordBuffer(cursor.SessionID, nav);
  else FIndexManager->GetRecordBuffer(cursor.SessionID, nav, cursor.PositionCache);
  // The cursor takes the position at which the navigation ended, whatever the result.
  cursor.RecordID = nav.RecordID;
  cursor.FirstPosition = nav.FirstPosition;
  cursor.LastPosition = nav.LastPosition;
  return nav.GetRecordResult;
}

void TKDBDiskTableData::MoveToRecNo(TKDBTableCursor& cursor, int64_t recNo) {
  PrepareRecordBuffer(cursor);
  const TKDBPageItemID recordID =
      cursor.IndexID == -1 ? FRecordManager->SetRecNo(cursor.SessionID, recNo)
                           : FIndexManager->OpenIndex(cursor.IndexID).GetRecordIDByRecNo(cursor.SessionID, recNo);
  cursor.RecordID = recordID;
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  // The row at the new position is read into the buffer; the result of the read is not checked.
  ReadRecordForKey(cursor.SessionID, recordID, cursor.RecordBuffer.data());
}

int64_t TKDBDiskTableData::RecNoOf(TKDBTableCursor& cursor) {
  if (cursor.IndexID == -1) return FRecordManager->GetRecNo(cursor.SessionID, cursor.RecordID);
  return FIndexManager->OpenIndex(cursor.IndexID)
      .GetRecNoByRecordID(cursor.SessionID, cursor.RecordID, cursor.RecordBuffer.data());
}

std::unique_ptr<TKDBBlobFieldStream> TKDBDiskTableData::CreateBlobStream(TKDBTableCursor& cursor, bool toInsert,
                                                                         bool forRead, int32_t fieldNo) {
  std::lock_guard lock(CSect());
  // An empty row image is passed as a null row.
  uint8_t* row = cursor.RecordBuffer.empty() ? nullptr : cursor.RecordBuffer.data();
  return TKDBBlobFieldStream::Open(*FBlobManager, cursor.SessionID, row, fieldNo, toInsert, forRead);
}

void TKDBDiskTableData::WriteBLOBFieldToRecordBuffer(TKDBTableCursor& cursor, int32_t fieldNo,
                                                     TKDBBlobFieldStream& stream) {
  std::lock_guard lock(CSect());
  FBlobManager->CopyBlobFromStreamToRecordBuffer(cursor.RecordBuffer.data(), fieldNo, stream);
}

void TKDBDiskTableData::ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer, bool force) {
  std::lock_guard lock(CSect());
  // On a closed table (no BLOB manager) nothing is released.
  if (FBlobManager) FBlobManager->ClearBlobsInRecordBuffer(recordBuffer, force);
}

// ---- indexes -----------------------------------------------------------------------------------

int32_t TKDBDiskTableData::AddIndex(const TKDBIndexDef& indexDef, TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  const int32_t session = cursor.SessionID;
  try {
    const int32_t indexID = FIndexManager->CreateIndex(session, indexDef);
    // Only a stored index opened through a non-temporary cursor brings a constraint and is saved
    // to the metadata file. Any failure cancels the index along with the rest.
    if (!indexDef.FTemporary && !cursor.Temporary) {
      FConstraintDefs.AddConstraintFromIndex(FIndexManager->IndexDefByID(indexID), FTableName, FieldDefs(),
                                             FIndexManager->IndexDefs(), [this] { return NewObjectID(); });
      SaveMetadataFile(session);
    }
    ApplyChanges(session, cursor.InTransaction);
    return indexID;
  } catch (...) {
    CancelChanges(session, cursor.InTransaction);
    throw;
  }
}

void TKDBDiskTableData::DeleteIndex(int32_t indexID, TKDBTableCursor& cursor) {
  std::lock_guard lock(CSect());
  const int32_t session = cursor.SessionID;
  try {
    // The definition is read before DropIndex, because after the drop the index can no longer be
    // looked up.
    const bool stored = !FIndexManager->IndexDefByID(indexID).FTemporary;
    if (stored && !cursor.Temporary) FConstraintDefs.DeleteConstraintForIndexID(indexID);
    FIndexManager->DropIndex(session, indexID);
    // The metadata file is saved for every stored index, even when a temporary cursor left its
    // constraint in place.
    if (stored) SaveMetadataFile(session);
    ApplyChanges(session, cursor.InTransaction);
  } catch (...) {
    CancelChanges(session, cursor.InTransaction);
    throw;
  }
}

std::string TKDBDiskTableData::FindOrCreateIndex(TKDBTableCursor& cursor, const TKDBStringList& fieldNames,
                                                 const TKDBStringList& ascDescList,
                                                 const TKDBStringList& caseSensitivityList, bool& isCreated) {
  std::lock_guard lock(CSect());
  try {
    const int32_t indexID = FIndexManager->FindOrCreateIndex(cursor.SessionID, fieldNames, ascDescList,
                                                             caseSensitivityList, FieldDefs(), isCreated);
    // The name is copied before ApplyChanges. A failure anywhere cancels whatever index was
    // created.
    std::string name = FIndexManager->IndexDefByID(indexID).FName;
    ApplyChanges(cursor.SessionID, cursor.InTransaction);
    return name;
  } catch (...) {
    CancelChanges(cursor.SessionID, cursor.InTransaction);
    throw;
  }
}

bool TKDBDiskTableData::IndexExists(TKDBTableCursor& cursor, const TKDBStringList& fieldNames,
                                    const TKDBStringList& ascDescList, const TKDBStringList& caseSensitivityList) {
  std::lock_guard lock(CSect());
  // The index manager answers -1 when no index matches the fields, orders and case sensitivities.
  return FIndexManager->FindIndex(fieldNames, ascDescList, caseSensitivityList, cursor.SessionID, FieldDefs()) != -1;
}

bool TKDBDiskTableData::IsUniqueConstraintFailed(TKDBTableCursor& cursor, int32_t indexID, bool toInsert) {
  std::lock_guard lock(CSect());
  std::vector<uint8_t> stored;
  if (!toInsert) {
    stored.resize(static_cast<size_t>(FRecordManager->FRecordBufferSize));
    // For an update, the stored image of the cursor's row goes to the check; when that row has
    // gone the answer is false. For an insert, stored stays empty.
    if (!ReadRecordForKey(cursor.SessionID, cursor.RecordID, stored.data())) return false;
  }
  return FIndexManager->IsUniqueConstraintFailed(cursor.SessionID, indexID, cursor.RecordBuffer.data(),
                                                 stored.data(), toInsert);
}
