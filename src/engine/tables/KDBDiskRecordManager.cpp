/*
 * Keeps one table's rows on record pages carrying the table's ID, with a record page index of row
 * counts per page. That index drives finding room for a new row, stepping from page to page and
 * turning record numbers into rows and back. Every row goes between memory and disk format through
 * FTempDiskRecordBuffer. Each change raises FTableState and updates FRecordCount and the index.
 * LoadMostUpdated takes both values from a shared buffer and drops the index's cached state and
 * the room hint when the state moved. Init must run first: it sizes the temporary buffer and the
 * records per page used by physical record numbers.
 */
#include "engine/tables/KDBDiskRecordManager.h"

#include <algorithm>
#include <limits>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/streams/KDBStream.h"

namespace {

// Page states from here on mark pages that are being freed or rewritten.
constexpr int32_t KDBLastValidPageState = 0x7FFFFFFD;

}  // namespace

TKDBDiskRecordManager::TKDBDiskRecordManager(TKDBPageManager& pageManager, const TKDBFieldDefs& fieldDefs,
                                             int32_t tableID)
    : LPageManager(&pageManager), LFieldDefs(&fieldDefs), FTableID(tableID), FRecordPageIndex(pageManager) {}

void TKDBDiskRecordManager::Init(int32_t recordBufferSize, int32_t diskRecordBufferSize) {
  // The index gets the same per-page capacity, and the physical record numbers below are derived
  // from it.
  FMaxRecordsOnPage = KDBMaxRecordsOnPage(LPageManager->GetPageDataSize(), diskRecordBufferSize);
  FRecordBufferSize = recordBufferSize;
  FDiskRecordBufferSize = diskRecordBufferSize;
  FRecordPageIndex.FMaxRecordsOnPage = FMaxRecordsOnPage;
  FTempDiskRecordBuffer.assign(static_cast<size_t>(diskRecordBufferSize), 0);
}

void TKDBDiskRecordManager::SaveMostUpdated(std::vector<uint8_t>& buffer, int32_t& offset) const {
  // Eight bytes at Offset: the table state, then the row count as int32, both little endian. The
  // buffer only grows, and Offset moves past the part so the next one follows.
  buffer.resize(std::max(buffer.size(), static_cast<size_t>(offset) + 8));
  KDBPutLE<int32_t>(buffer.data() + offset, FTableState);
  KDBPutLE<int32_t>(buffer.data() + offset + 4, static_cast<int32_t>(FRecordCount));
  offset += 8;
}

void TKDBDiskRecordManager::LoadMostUpdated(const std::vector<uint8_t>& buffer, int32_t& offset) {
  // An offset outside the buffer, or fewer than 8 bytes left, means the header is damaged rather
  // than readable.
  if (offset < 0 || static_cast<size_t>(offset) + 8 > buffer.size()) throw EKDBException(KDBErrInvalidTableHeaderData);
  const int32_t tableState = KDBGetLE<int32_t>(buffer.data() + offset);
  // Another process committed, or this session's changes were rolled back.
  if (tableState != FTableState) {
    FRecordPageIndex.Invalidate();
    FRoomFromPageNo = 0;
  }
  FTableState = tableState;
  FRecordCount = KDBGetLE<int32_t>(buffer.data() + offset + 4);
  offset += 8;
}

bool TKDBDiskRecordManager::IsValidRecordPage(const TKDBPage& page) const {
  // FAcceptAnyRecordPage skips the type, table and state checks, so every page read counts as a
  // record page.
  if (FAcceptAnyRecordPage) return true;
  const TKDBDiskPageHeader header = page.GetPageHeader();
  return header.PageType == ptTableRecord && header.ObjectID == FTableID && header.State <= KDBLastValidPageState;
}

// Answers an empty guard for any page where no row of this table can be found, so callers test
// Page() instead of catching. Any other read error is raised.
TKDBPageGuard TKDBDiskRecordManager::RecordPage(int32_t sessionID, int32_t pageNo, uint16_t pageType) {
  TKDBPageGuard page(*LPageManager, nullptr);
  // A row's page gone since (the file cut behind it, or the page freed and now of another type
  // or table): no row there. A page of the file that cannot be read is an error.
  if (pageNo < 0) return page;
  try {
    page = TKDBPageGuard::Get(*LPageManager, sessionID, pageNo, true, pageType);
  } catch (const EKDBException& error) {
    // Not a page of the file, a map page, or a page of another type now: no row there.
    const int32_t code = error.NativeError();
    if (code == KDBErrCannotReadPage.Code || code == KDBErrUnexpectedPageType.Code || code == KDBErrDeleteMapPage.Code)
      return page;
    throw;
  }
  // A readable page of another table, or one in a freeing or rewrite state, is released and
  // treated as holding no row.
  if (!IsValidRecordPage(*page)) page.Release();
  return page;
}

TKDBPageGuard TKDBDiskRecordManager::ListedRecordPage(int32_t sessionID, int32_t pageNo) {
  // A repair reads whatever the index lists and keeps what holds rows.
  if (FAcceptAnyRecordPage) return RecordPage(sessionID, pageNo, ptTableRecord);
  // In normal use a page listed by the index that is missing or is not this table's record page is
  // raised as damage with the page and table. Only the repair mode treats it as empty.
  if (pageNo < 0) throw EKDBException(KDBErrDamagedRecordPage, {pageNo, FTableID, "it is not in the file"});
  TKDBPageGuard page = TKDBPageGuard::Get(*LPageManager, sessionID, pageNo, true, KDBAnyPageType);
  if (!IsValidRecordPage(*page))
    throw EKDBException(KDBErrDamagedRecordPage, {pageNo, FTableID, "it is not a record page of the table"});
  return page;
}

// Looks for room in order: the index's own search, then a scan from FRoomFromPageNo, then a new
// page. A failed scan sets the hint to -1, so later calls skip the scan until a deletion or a
// state change gives a hint again.
int32_t TKDBDiskRecordManager::PageForNewRecord(int32_t sessionID) {
  int32_t pageNo = -1;
  if (FRecordPageIndex.FindPageForNewRecord(sessionID, pageNo)) return pageNo;
  if (FRoomFromPageNo >= 0) {
    if (FRecordPageIndex.FindPageForNewRecordFrom(sessionID, FRoomFromPageNo, pageNo)) {
      FRoomFromPageNo = pageNo;
      return pageNo;
    }
    FRoomFromPageNo = -1;
  }
  TKDBPageGuard page = TKDBPageGuard::Add(*LPageManager, sessionID, ptTableRecord);
  // Stamping the table ID into the new page's header is what lets IsValidRecordPage accept the
  // page later.
  TKDBDiskPageHeader header = page->GetPageHeader();
  header.ObjectID = FTableID;
  page->SetPageHeader(header);
  return page->PageNo();
}

// A row that cannot be stored (no page to be had, the disk refusing) raises the cause: the caller
// undoes the rest of the row's change and passes the reason on.
bool TKDBDiskRecordManager::AddRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID& recordID) {
  const int32_t pageNo = PageForNewRecord(sessionID);
  {
    // The page guard is scoped so the page is released before the counters and the index are
    // updated.
    TKDBPageGuard page = TKDBPageGuard::Get(*LPageManager, sessionID, pageNo, true, ptTableRecord);
    MemRecordBufferToDiskRecordBuffer(*LFieldDefs, recordBuffer, FTempDiskRecordBuffer.data());
    recordID = Controller(page).AddRecord(FTempDiskRecordBuffer.data());
  }
  ++FRecordCount;
  ++FTableState;
  // The index is told the page gained one row, which keeps its per-page counts in step with the
  // pages.
  FRecordPageIndex.AddRecord(sessionID, pageNo, 1);
  return true;
}

bool TKDBDiskRecordManager::UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID) {
  // Answers false when the page is gone or the row is not on it. The row count stays the same
  // either way.
  TKDBPageGuard page = RecordPage(sessionID, recordID.PageNo, ptTableRecord);
  if (!page.Page()) return false;
  MemRecordBufferToDiskRecordBuffer(*LFieldDefs, recordBuffer, FTempDiskRecordBuffer.data());
  if (!Controller(page).UpdateRecord(FTempDiskRecordBuffer.data(), recordID)) return false;
  ++FTableState;
  return true;
}

bool TKDBDiskRecordManager::DeleteRecord(int32_t sessionID, TKDBPageItemID recordID) {
  int32_t rowsLeft = 0;
  {
    // The row count left on the page is read while the page is still held, because the page may be
    // removed just below.
    TKDBPageGuard page = RecordPage(sessionID, recordID.PageNo, ptTableRecord);
    if (!page.Page() || !Controller(page).DeleteRecord(recordID)) return false;
    rowsLeft = Controller(page).GetRecordCount();
  }
  --FRecordCount;
  ++FTableState;
  // A page that still holds rows now has room, so the hint is lowered to it. For example, with the
  // hint at 40, deleting from page 12 and leaving 3 rows sets the hint to 12.
  if (rowsLeft > 0 && (FRoomFromPageNo < 0 || recordID.PageNo < FRoomFromPageNo)) FRoomFromPageNo = recordID.PageNo;
  // A page left with no rows is handed back to the page manager instead of being kept as room, and
  // the index is told its count is 0.
  if (rowsLeft == 0) LPageManager->RemovePage(sessionID, recordID.PageNo);
  FRecordPageIndex.DeleteRecord(sessionID, recordID.PageNo, rowsLeft);
  return true;
}

void TKDBDiskRecordManager::Empty(int32_t sessionID) {
  // The page numbers are all collected before any page is removed, so the index walk is not
  // disturbed by freeing the pages it lists.
  std::vector<int32_t> pages;
  int32_t pageNo = -1;
  for (bool more = FRecordPageIndex.GetFirstRecordPage(sessionID, pageNo); more;
       more = FRecordPageIndex.GetNextRecordPage(sessionID, pageNo, pageNo))
    pages.push_back(pageNo);
  for (int32_t page : pages) LPageManager->RemovePage(sessionID, page);
  FRecordPageIndex.EmptyIndex(sessionID);
  FRecordPageIndex.Invalidate();
  FRecordCount = 0;
  FTableState = 0;
}

void TKDBDiskRecordManager::RebuildRecordPageIndex(int32_t sessionID, int32_t pageCount,
                                                   const std::function<bool(int32_t)>& pageInUse) {
  FRecordPageIndex.CreateIndex(sessionID);
  FRecordCount = 0;
  // Page 0 is never scanned. Pages of this table that are in use and hold rows are added to the
  // index with their row counts, and the total becomes FRecordCount.
  for (int32_t pageNo = 1; pageNo < pageCount; ++pageNo) {
    TKDBPageGuard page = RecordPage(sessionID, pageNo, ptTableRecord);
    // The ObjectID test matters when FAcceptAnyRecordPage makes RecordPage accept pages of any
    // table.
    if (!page.Page() || page->GetPageHeader().ObjectID != FTableID || !pageInUse(pageNo)) continue;
    const int32_t rows = Controller(page).GetRecordCount();
    if (rows == 0) continue;
    FRecordPageIndex.AddRecord(sessionID, pageNo, rows);
    FRecordCount += rows;
  }
}

// The table metadata holds only the record page index's root page, as an int32.
void TKDBDiskRecordManager::LoadMetadata(TKDBStream& stream) { FRecordPageIndex.OpenIndex(stream.ReadInt32()); }

void TKDBDiskRecordManager::SaveMetadata(TKDBStream& stream) const { stream.WriteInt32(FRecordPageIndex.RootPageNo()); }

void TKDBDiskRecordManager::Delete(int32_t sessionID) {
  Empty(sessionID);
  FRecordPageIndex.DropIndex(sessionID);
}

bool TKDBDiskRecordManager::RowOnNeighbourPage(int32_t sessionID, int32_t pageNo, bool forward,
                                               TKDBPageItemID& recordID) {
  // Walks the listed pages one at a time from PageNo, skipping empty ones. Going forward it takes
  // a page's first row; going back it takes the last.
  while (forward ? FRecordPageIndex.GetRecordPageAfter(sessionID, pageNo, pageNo)
                 : FRecordPageIndex.GetRecordPageBefore(sessionID, pageNo, pageNo)) {
    TKDBPageGuard page = ListedRecordPage(sessionID, pageNo);
    if (!page.Page() || Controller(page).GetRecordCount() == 0) continue;
    recordID = forward ? Controller(page).GetFirstRecordID() : Controller(page).GetLastRecordID();
    return true;
  }
  return false;
}

bool TKDBDiskRecordManager::LastRow(int32_t sessionID, TKDBPageItemID& recordID) {
  // Starting above every possible page number makes the first page found before it the last listed
  // page.
  return RowOnNeighbourPage(sessionID, std::numeric_limits<int32_t>::max(), false, recordID);
}

// A row whose page has gone (its last row deleted meanwhile) moves on to the neighbouring
// record page: the rows after it are still there.
bool TKDBDiskRecordManager::NextRow(int32_t sessionID, TKDBPageItemID& recordID) {
  {
    // With any page type accepted, a page that has changed type gives an empty guard through
    // IsValidRecordPage rather than an error. The search then continues from the row's page number
    // on the neighbouring listed pages.
    TKDBPageGuard page = RecordPage(sessionID, recordID.PageNo, KDBAnyPageType);
    if (page.Page() && Controller(page).GetNextRecordID(recordID)) return true;
  }
  return RowOnNeighbourPage(sessionID, recordID.PageNo, true, recordID);
}

bool TKDBDiskRecordManager::PriorRow(int32_t sessionID, TKDBPageItemID& recordID) {
  {
    TKDBPageGuard page = RecordPage(sessionID, recordID.PageNo, KDBAnyPageType);
    if (page.Page() && Controller(page).GetPriorRecordID(recordID)) return true;
  }
  return RowOnNeighbourPage(sessionID, recordID.PageNo, false, recordID);
}

bool TKDBDiskRecordManager::TryReadRow(int32_t sessionID, TKDBPageItemID recordID, uint16_t pageType,
                                       TKDBNavigationInfo& navigationInfo) {
  TKDBPageGuard page = RecordPage(sessionID, recordID.PageNo, pageType);
  // On failure NavigationInfo is left untouched, so the caller decides the result.
  if (!page.Page() || !Controller(page).GetRecordBuffer(recordID, FTempDiskRecordBuffer.data())) return false;
  DiskRecordBufferToMemRecordBuffer(*LFieldDefs, FTempDiskRecordBuffer.data(), navigationInfo.RecordBuffer);
  navigationInfo.RecordID = recordID;
  navigationInfo.FirstPosition = false;
  navigationInfo.LastPosition = false;
  navigationInfo.GetRecordResult = grrOK;
  return true;
}

void TKDBDiskRecordManager::GetRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo) {
  TKDBNavigationInfo& nav = navigationInfo;
  TKDBPageItemID recordID = nav.RecordID;
  bool found = false;
  // An empty table answers EOF even when moving back. Otherwise a failed step answers BOF going
  // back and EOF going forward.
  TKDBGetRecordResult notFound = nav.GetRecordMode == grmPrior ? grrBOF : grrEOF;
  if (FRecordCount == 0) {
    notFound = grrEOF;
  } else if (nav.GetRecordMode == grmCurrent) {
    // A current read from a position before the first row or after the last is an error, as is a
    // row that has gone.
    const bool read = !nav.FirstPosition && !nav.LastPosition && TryReadRow(sessionID, recordID, KDBAnyPageType, nav);
    if (!read) nav.GetRecordResult = grrError;
    return;
  } else if (nav.FirstPosition) {
    // From before the first row, only a forward step finds a row; a backward step answers BOF.
    found = nav.GetRecordMode == grmNext && FirstRow(sessionID, recordID);
  } else if (nav.LastPosition) {
    found = nav.GetRecordMode == grmPrior && LastRow(sessionID, recordID);
  } else {
    found = nav.GetRecordMode == grmNext ? NextRow(sessionID, recordID) : PriorRow(sessionID, recordID);
  }
  if (!found) {
    nav.GetRecordResult = notFound;
    return;
  }
  // The neighbour was just found through the index, so a row that cannot be read now means damage
  // and is raised.
  if (!TryReadRow(sessionID, recordID, ptTableRecord, nav)) throw EKDBException(KDBErrRecordUnreadable);
}

TKDBPageItemID TKDBDiskRecordManager::SetRecNo(int32_t sessionID, int64_t recNo) {
  int32_t pageNo = -1;
  int32_t recNoOnPage = 0;
  // Record numbers are 1-based here and 0-based in the index, so record 1 is index position 0.
  FRecordPageIndex.GetRecordByRecNo(sessionID, pageNo, recNoOnPage, static_cast<int32_t>(recNo - 1));
  TKDBPageGuard page = RecordPage(sessionID, pageNo, ptTableRecord);
  if (!page.Page()) throw EKDBException(KDBErrRecNoNotOnPage);
  return Controller(page).GetRecordID(recNoOnPage);
}

int64_t TKDBDiskRecordManager::GetRecNo(int32_t sessionID, TKDBPageItemID recordID) {
  int32_t recNoOnPage = 0;
  {
    TKDBPageGuard page = RecordPage(sessionID, recordID.PageNo, ptTableRecord);
    if (!page.Page()) throw EKDBException(KDBErrRecNoNotOnPage);
    recNoOnPage = Controller(page).GetRecNoOnPage(recordID);
  }
  int32_t recNo = 0;
  FRecordPageIndex.GetRecNoByRecord(sessionID, recordID.PageNo, recNo, recNoOnPage);
  // The index answers a 0-based position, so 1 is added: position 0 is record 1.
  return static_cast<int64_t>(recNo) + 1;
}

int64_t TKDBDiskRecordManager::PhysicalRecNoLimit(int32_t sessionID) {
  int32_t lastPage = -1;
  // With no record pages the limit is 1.
  if (!FRecordPageIndex.GetLastRecordPage(sessionID, lastPage)) return 1;
  // The limit sizes a bitmap of the rows: a page the file does not have is damage, not a request
  // for memory.
  if (const int32_t pageNoLimit = LPageManager->PageNoLimit(); lastPage < 0 || lastPage >= pageNoLimit)
    throw EKDBException(KDBErrRecordPageIndexBeyondFile, {FTableID, lastPage, pageNoLimit});
  // For example, with 10 rows per page and page 7 as the last record page, the limit is (7 + 1) *
  // 10 = 80.
  return (static_cast<int64_t>(lastPage) + 1) * FMaxRecordsOnPage;
}

int64_t TKDBDiskRecordManager::RecordIDToPhysicalRecNo(TKDBPageItemID recordID) const {
  // For example, page 3, item 4, with 10 rows per page gives 3 * 10 + 4 = 34.
  return static_cast<int64_t>(recordID.PageNo) * FMaxRecordsOnPage + recordID.PageItemNo;
}

TKDBPageItemID TKDBDiskRecordManager::PhysicalRecNoToRecordID(int64_t recNo) const {
  // The reverse of the mapping above: 34 with 10 rows per page gives page 3, item 4.
  return {static_cast<int32_t>(recNo / FMaxRecordsOnPage), static_cast<uint16_t>(recNo % FMaxRecordsOnPage)};
}
