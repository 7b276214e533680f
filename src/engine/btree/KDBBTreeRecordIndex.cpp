/*
 * Maps table rows onto a B+-tree index. Each row's key is built from its record buffer into
 * scratch buffers, and its record ID becomes a fixed-size reference; the pair is then inserted
 * into, deleted from or found in the tree. OpenIndex, or CreateIndex, which calls it, must run
 * first, since it assigns the key reference, sizes the scratch buffers and sets the root. Record
 * numbers are counted by walking leaf sibling links. Navigation reuses a cached tree position
 * while the index, the row and the table state still match.
 */
#include "engine/btree/KDBBTreeRecordIndex.h"

#include "engine/base/KDBException.h"

TKDBBTreeRecordIndex::TKDBBTreeRecordIndex(TKDBPageManager& pageManager, TKDBKeyRecordSource& table)
    : LPageManager(&pageManager), LTable(&table), FTree(pageManager, FKeyRef) {}

void TKDBBTreeRecordIndex::OpenIndex(const TKDBIndexDef& indexDef) {
  FKeyRef.Assign(indexDef, LTable);
  // The buffers are sized from the assigned key reference, so they must come after Assign.
  FKey = FKeyRef.AllocShortKeyBuffer();
  FFullKey1 = FKeyRef.AllocFullKeyBuffer();
  FFullKey2 = FKeyRef.AllocFullKeyBuffer();
  FOtherKey = FKeyRef.AllocShortKeyBuffer();
  // A primary index is unique as well.
  FUnique = indexDef.FUnique || indexDef.FPrimary;
  FIndexID = indexDef.FObjectID;
  FTree.SetRootPageNo(indexDef.FRootPageNo);
}

void TKDBBTreeRecordIndex::CreateIndex(int32_t sessionID, TKDBIndexDef& indexDef) {
  OpenIndex(indexDef);
  // The new root's page number is written back into the caller's definition.
  indexDef.FRootPageNo = FTree.CreateRoot(sessionID);
}

void TKDBBTreeRecordIndex::DropIndex(int32_t sessionID) {
  CheckRoot(KDBErrDropIndexWithoutRoot);
  FTree.FreeAllPages(sessionID, false);
}

void TKDBBTreeRecordIndex::EmptyIndex(int32_t sessionID) {
  CheckRoot(KDBErrEmptyIndexWithoutRoot);
  FTree.FreeAllPages(sessionID, true);
}

void TKDBBTreeRecordIndex::CheckRoot(const TKDBErrorCode& error) const {
  // -1 is the root page number of an index that has no tree.
  if (RootPageNo() == -1) throw EKDBException(error);
}

const uint8_t* TKDBBTreeRecordIndex::ShortKey(const uint8_t* recordBuffer) {
  // The returned pointer is FKey itself, so the next ShortKey or StoredKeysDiffer call overwrites
  // it.
  FKeyRef.MakeShortKeyFromRecordBuffer(recordBuffer, FKey.data());
  return FKey.data();
}

bool TKDBBTreeRecordIndex::KeysDiffer(const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer) {
  FKeyRef.MakeFullKeyFromRecordBuffer(oldRecordBuffer, FFullKey1.data());
  FKeyRef.MakeFullKeyFromRecordBuffer(newRecordBuffer, FFullKey2.data());
  // Keys that the index's order treats as equal count as the same even when their bytes differ.
  return FKeyRef.CompareFullKeys(FFullKey1.data(), FFullKey2.data()) != 0;
}

bool TKDBBTreeRecordIndex::StoredKeysDiffer(const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer) {
  FKeyRef.MakeShortKeyFromRecordBuffer(oldRecordBuffer, FKey.data());
  FKeyRef.MakeShortKeyFromRecordBuffer(newRecordBuffer, FOtherKey.data());
  // Plain vector comparison: any differing byte counts.
  return FKey != FOtherKey;
}

bool TKDBBTreeRecordIndex::CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer) {
  CheckRoot(KDBErrCanInsertWithoutRoot);
  // A non-unique index accepts any key.
  if (!FUnique) return true;
  TKDBKeyPath position;
  // Any entry with an equal key blocks the insert, whatever row it points to.
  return !FTree.FindByCondition(sessionID, true, scEqual, ShortKey(recordBuffer), position);
}

bool TKDBBTreeRecordIndex::CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer,
                                           const uint8_t* newRecordBuffer) {
  // An update that keeps the key, by the index's order, needs no check; otherwise the new key must
  // not already be present.
  return !KeysDiffer(oldRecordBuffer, newRecordBuffer) || CanInsertRecord(sessionID, newRecordBuffer);
}

void TKDBBTreeRecordIndex::InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID) {
  CheckRoot(KDBErrInsertIntoIndexWithoutRoot);
  uint8_t reference[KDBRecordReferenceSize];
  KDBRecordIDToReference(recordID, reference);
  FTree.Insert(sessionID, ShortKey(recordBuffer), reference);
}

void TKDBBTreeRecordIndex::DeleteRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID) {
  uint8_t reference[KDBRecordReferenceSize];
  KDBRecordIDToReference(recordID, reference);
  // A missing entry means the index and the table disagree, so it is raised rather than ignored.
  if (!FTree.Delete(sessionID, ShortKey(recordBuffer), reference)) throw EKDBException(KDBErrIndexEntryToDeleteNotFound);
}

void TKDBBTreeRecordIndex::UpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer,
                                        const uint8_t* newRecordBuffer, TKDBPageItemID recordID,
                                        bool beforeNewRecordIsStored) {
  // The entry is rewritten whenever its stored key changes, so that it always holds the key its
  // row gives; uniqueness follows the index's order (CanUpdateRecord).
  if (!StoredKeysDiffer(oldRecordBuffer, newRecordBuffer)) return;
  uint8_t reference[KDBRecordReferenceSize];
  KDBRecordIDToReference(recordID, reference);
  // The call after storing adds the new entry, and the call before storing removes the old one, so
  // a full update spans both calls.
  if (!beforeNewRecordIsStored) {
    FTree.Insert(sessionID, ShortKey(newRecordBuffer), reference);
  } else if (!FTree.Delete(sessionID, ShortKey(oldRecordBuffer), reference)) {
    throw EKDBException(KDBErrIndexEntryToUpdateNotFound);
  }
}

bool TKDBBTreeRecordIndex::GetIndexPosition(int32_t sessionID, TKDBPageItemID recordID, const uint8_t* recordBuffer,
                                            TKDBKeyPath& position) {
  CheckRoot(KDBErrIndexPositionWithoutRoot);
  uint8_t reference[KDBRecordReferenceSize];
  KDBRecordIDToReference(recordID, reference);
  return FTree.FindEntry(sessionID, ShortKey(recordBuffer), reference, position);
}

int64_t TKDBBTreeRecordIndex::GetRecNoByRecordID(int32_t sessionID, TKDBPageItemID recordID,
                                                 const uint8_t* recordBuffer) {
  TKDBKeyPath position;
  if (!GetIndexPosition(sessionID, recordID, recordBuffer, position)) return -1;
  // Starts from the entry's 1-based place on its leaf, then adds every leaf to the left: entry 2
  // on a leaf whose left siblings hold 10 and 12 entries gives 3 + 22 = 25.
  int64_t recNo = position.Last().EntryNo + 1;
  for (int32_t pageNo = TKDBBTreePage::GetIndexPage(*LPageManager, FKeyRef, sessionID, position.Last().PageNo).LeftPageNo();
       pageNo != -1;) {
    TKDBBTreePage page = TKDBBTreePage::GetIndexPage(*LPageManager, FKeyRef, sessionID, pageNo);
    recNo += page.EntryCount();
    pageNo = page.LeftPageNo();
  }
  return recNo;
}

TKDBPageItemID TKDBBTreeRecordIndex::GetRecordIDByRecNo(int32_t sessionID, int64_t recNo) {
  TKDBKeyPath position;
  // The walk starts on the first leaf; an empty tree throws.
  if (!FTree.GetFirstPosition(sessionID, position)) throw EKDBException(KDBErrRecNoFromEmptyIndex);
  int64_t before = 0;
  // A recNo below 1 skips the walk and ends in the too-large error.
  for (int32_t pageNo = position.Last().PageNo; pageNo != -1 && recNo >= 1;) {
    TKDBBTreePage page = TKDBBTreePage::GetIndexPage(*LPageManager, FKeyRef, sessionID, pageNo);
    // With leaves of 10 and 12 entries, recNo 15 passes the first leaf (before = 10) and takes
    // index 4 of the second.
    if (recNo <= before + page.EntryCount())
      return KDBReferenceToRecordID(page.GetPReference(static_cast<int32_t>(recNo - before - 1)));
    before += page.EntryCount();
    pageNo = page.RightPageNo();
  }
  throw EKDBException(KDBErrIndexRecNoTooLarge);
}

int32_t TKDBBTreeRecordIndex::GetMaxEntriesPerPage() const {
  return LPageManager->GetPageDataSize() / (FKeyRef.FShortKeySize + 4);
}

void TKDBBTreeRecordIndex::PastTheEnd(TKDBNavigationInfo& navigationInfo, bool forward) {
  // A forward move leaves the cursor at the end, a backward move at the start.
  navigationInfo.GetRecordResult = forward ? grrEOF : grrBOF;
  navigationInfo.LastPosition = forward;
  navigationInfo.FirstPosition = !forward;
}

void TKDBBTreeRecordIndex::TakeRow(int32_t sessionID, const TKDBKeyPath& position, TKDBNavigationInfo& navigationInfo,
                                   int32_t tableState, TKDBIndexPositionCache& cache) {
  const TKDBPageItemID recordID = RecordIDAt(sessionID, position);
  // The index and the rows change together: an entry without its row is damage, never a row
  // to leave out without a word.
  if (!LTable->ReadRecordForKey(sessionID, recordID, navigationInfo.RecordBuffer))
    throw EKDBException(KDBErrIndexEntryWithoutRow, {recordID.PageNo, static_cast<int32_t>(recordID.PageItemNo)});
  navigationInfo.RecordID = recordID;
  navigationInfo.FirstPosition = false;
  navigationInfo.LastPosition = false;
  navigationInfo.GetRecordResult = grrOK;
  // The cache lets the next move start from this position without searching for the row again.
  cache = {FIndexID, tableState, recordID, position};
}

void TKDBBTreeRecordIndex::GetRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo, int32_t tableState,
                                           TKDBIndexPositionCache& cache) {
  TKDBNavigationInfo& nav = navigationInfo;
  // grmCurrent is refused before the root is checked; any mode other than grmNext moves backward.
  if (nav.GetRecordMode == grmCurrent) throw EKDBException(KDBErrCurrentModeInIndex);
  CheckRoot(KDBErrNavigateIndexWithoutRoot);
  const bool forward = nav.GetRecordMode == grmNext;
  TKDBKeyPath position;
  bool found = false;
  // A first or last flag takes priority over the record ID and takes that end's entry itself
  // rather than moving from it.
  if (nav.FirstPosition) {
    found = FTree.GetFirstPosition(sessionID, position);
  } else if (nav.LastPosition) {
    found = FTree.GetLastPosition(sessionID, position);
  } else {
    // The cached position is used only if the index, the row and the table state are unchanged;
    // otherwise the row is looked up by its key and record ID.
    const bool cached = cache.IndexID == FIndexID && cache.RecordID == nav.RecordID && cache.TableState == tableState;
    if (cached) position = cache.Position;
    else if (!GetIndexPosition(sessionID, nav.RecordID, nav.RecordBuffer, position)) {
      // A row that is not in the index gives no place to move from.
      nav.GetRecordResult = grrError;
      return;
    }
    found = forward ? FTree.Next(sessionID, position, KDBErrNavigateIndexWithoutRoot)
                    : FTree.Prior(sessionID, position, KDBErrNavigateIndexWithoutRoot);
  }
  if (!found) {
    return PastTheEnd(nav, forward);
  }
  TakeRow(sessionID, position, nav, tableState, cache);
}

void TKDBBTreeRecordIndex::GetClosestRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo,
                                                  int32_t tableState, TKDBIndexPositionCache& cache) {
  TKDBNavigationInfo& nav = navigationInfo;
  CheckRoot(KDBErrClosestRowWithoutRoot);
  const bool forward = nav.GetRecordMode == grmNext;
  TKDBKeyPath position;
  // The strict conditions skip every entry whose key equals the row's, in both directions.
  if (!FTree.FindByCondition(sessionID, forward, forward ? scGreater : scLower, ShortKey(nav.RecordBuffer), position)) {
    return PastTheEnd(nav, forward);
  }
  TakeRow(sessionID, position, nav, tableState, cache);
}
