/*
 * Tracks which pages of the database file are in use through two kinds of map page placed among
 * the data pages: PFS pages with one bit per page, and EAM pages with a two-bit entry per extent
 * telling whether it is full. GetPage and FreePage each run inside a header section, reload the
 * last used page and total page count from the database header, change the maps through
 * SetPageUsage (the PFS bit, then the EAM entry derived from it), and write the counters back only
 * when they changed. Allocation reuses a free page found through the EAM pages or grows the file;
 * release may cut the free tail off.
 */
#include "engine/disk/KDBDatabaseFreeSpaceManager.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskPageManager.h"

namespace {

// A map byte with every bit set: eight used pages in a PFS page, four full extents in an EAM page.
constexpr uint8_t KDBFullByte = 0xFF;
// EAM entries.
constexpr uint8_t KDBExtentNotEvaluated = 0;
// Entries are two bits wide; SearchEAMPage tests only the upper bit, so 0 and 1 both mark an
// extent worth searching and 3 does not.
constexpr uint8_t KDBExtentHasFreePages = 1;
constexpr uint8_t KDBExtentFull = 3;
// Pages added to a file that has none; see GetAddPagesStep.
constexpr int32_t KDBEmptyFileStep = 6;

}  // namespace

// A PFS page addresses one page per bit of its data and an EAM page one extent per two bits: with
// a page data size of 1000 and 8 pages per extent, a PFS page covers 8000 pages and an EAM page
// 4000 extents, that is 32000 pages.
TKDBDatabaseFreeSpaceManager::TKDBDatabaseFreeSpaceManager(TKDBDiskPageManager& pageManager)
    : LPageManager(pageManager),
      FPageCountInExtent(pageManager.GetDBHeader().PageCountInExtent),
      FPFSPage_PagesAddressed(static_cast<int64_t>(pageManager.GetPageDataSize()) * 8),
      FEAMPage_ExtentsAddressed(static_cast<int64_t>(pageManager.GetPageDataSize()) * 4),
      FEAMPage_PagesAddressed(FEAMPage_ExtentsAddressed * FPageCountInExtent) {}

// ---- placement -------------------------------------------------------------------------------

bool TKDBDatabaseFreeSpaceManager::IsSystemPage(int32_t pageNo) const {
  // Widened so the remainders are taken in the same 64-bit arithmetic as the spans.
  const int64_t n = pageNo;
  if (n < 0) return false;
  // Page n is a PFS page when it starts a PFS span and an EAM page when it starts an EAM span,
  // unless a PFS page already sits there, in which case the EAM page takes the next page; with the
  // spans of 8000 and 32000 above, 0, 8000 and 32000 are PFS pages and 1 and 32001 EAM pages.
  return n % FPFSPage_PagesAddressed == 0 || n % FEAMPage_PagesAddressed == 0 ||
         (n >= 1 && (n - 1) % FPFSPage_PagesAddressed == 0 && (n - 1) % FEAMPage_PagesAddressed == 0);
}

int32_t TKDBDatabaseFreeSpaceManager::PFSPageNo(int32_t index) const {
  return static_cast<int32_t>(index * FPFSPage_PagesAddressed);
}

int32_t TKDBDatabaseFreeSpaceManager::EAMPageNo(int32_t index) const {
  const int64_t place = index * FEAMPage_PagesAddressed;
  // Keeps the placement rule of IsSystemPage: index 0 lands on page 1, behind PFS page 0.
  return static_cast<int32_t>(place % FPFSPage_PagesAddressed == 0 ? place + 1 : place);
}

int32_t TKDBDatabaseFreeSpaceManager::LastMapIndex(int64_t pagesPerMap) const {
  // Index of the map covering the last page; a file of no pages still answers 0.
  return static_cast<int32_t>(std::max(FTotalPageCount - 1, 0) / pagesPerMap);
}

int32_t TKDBDatabaseFreeSpaceManager::GetAddPagesStep() const {
  if (FTotalPageCount == 0) return KDBEmptyFileStep;
  // Growth is a tenth of the file but at least one extent: 500 pages with 8 per extent grow by 50,
  // 40 pages by 8.
  return std::max<int32_t>(FTotalPageCount / 10, static_cast<int32_t>(FPageCountInExtent));
}

void TKDBDatabaseFreeSpaceManager::CheckPageNoForSystemPages(int32_t pageNo) const {
  if (IsSystemPage(pageNo)) throw EKDBException(KDBErrDeleteMapPage, {pageNo});
}

// ---- map pages -------------------------------------------------------------------------------

std::unique_ptr<TKDBPage> TKDBDatabaseFreeSpaceManager::ReadSystemPage(int32_t pageNo, uint16_t pageType,
                                                                       const TKDBErrorCode& wrongType) {
  auto page = std::make_unique<TKDBPage>(&LPageManager, pageNo);
  // An unreadable page keeps a zero header, which the type check reports.
  LPageManager.InternalReadPage(*page);
  CheckPageType(page->PageType(), pageType, wrongType);
  return page;
}

void TKDBDatabaseFreeSpaceManager::WriteNewSystemPage(int32_t pageNo, uint16_t pageType) {
  TKDBPage page(&LPageManager, pageNo);
  page.AllocPageBuffer();
  page.SetPageType(pageType);
  // A PFS page's first bit is its own; an EAM page's first entry says its first extent has free
  // pages.
  page.GetPageData()[0] = 1;
  LPageManager.InternalWritePage(page);
}

bool TKDBDatabaseFreeSpaceManager::GetPageUsageFromPFS(int32_t pageNo) {
  const int32_t index = static_cast<int32_t>(pageNo / FPFSPage_PagesAddressed);
  // Every page this PFS page covers lies beyond the last used page, so none is in use and the map
  // page is not read.
  if (PFSPageNo(index) > FLastUsedPageNo) return false;
  const auto page = ReadSystemPage(PFSPageNo(index), ptPFS, KDBErrPFSUsagePageType);
  const int64_t bit = pageNo % FPFSPage_PagesAddressed;
  // Bit b of the span lives in byte b / 8 at position b % 8, lowest bit first: page 8011 with
  // 8000-page spans is bit 11, byte 1, position 3.
  return (page->GetPageData()[bit / 8] >> (bit % 8)) & 1;
}

bool TKDBDatabaseFreeSpaceManager::IsTaken(int32_t pageNo) {
  // The counters are reloaded so the range check uses the header as it is now.
  LoadHeaderCounters();
  // Map pages are never reported taken, though their own PFS bits are set.
  return pageNo >= 0 && pageNo < FTotalPageCount && !IsSystemPage(pageNo) && GetPageUsageFromPFS(pageNo);
}

void TKDBDatabaseFreeSpaceManager::SetPFSBit(int32_t pageNo, bool used) {
  if (pageNo < 0 || pageNo >= FTotalPageCount)
    throw EKDBException(KDBErrSetPFSBitOutOfRange, {pageNo, FTotalPageCount});
  const int32_t index = static_cast<int32_t>(pageNo / FPFSPage_PagesAddressed);
  const auto page = ReadSystemPage(PFSPageNo(index), ptPFS, KDBErrSetPFSBitPageType);
  const int64_t bit = pageNo % FPFSPage_PagesAddressed;
  uint8_t& byte = page->GetPageData()[bit / 8];
  const auto mask = static_cast<uint8_t>(1 << (bit % 8));
  // Setting a bit that already has the wanted state is refused, so a double allocation or double
  // free raises instead of passing silently.
  if (used && (byte & mask)) throw EKDBException(KDBErrPageAlreadyUsed, {pageNo});
  if (!used && !(byte & mask)) throw EKDBException(KDBErrPageAlreadyFree, {pageNo});
  byte = static_cast<uint8_t>(used ? byte | mask : byte & ~mask);
  LPageManager.InternalWritePage(*page);
}

void TKDBDatabaseFreeSpaceManager::UpdateEAMEntry(int32_t pageNo) {
  if (pageNo < 0 || pageNo >= FTotalPageCount)
    throw EKDBException(KDBErrUpdateEAMOutOfRange, {pageNo, FTotalPageCount});
  const int64_t extent = pageNo / FPageCountInExtent;
  int32_t usedCount = 0;
  int32_t freeCount = 0;
  // The scan stops once both a used and a free page were seen, since the entry can then only say
  // free pages; map pages inside the extent count as used because their PFS bits are set.
  for (int64_t n = extent * FPageCountInExtent;
       n < (extent + 1) * FPageCountInExtent && (usedCount == 0 || freeCount == 0); ++n)
    ++(GetPageUsageFromPFS(static_cast<int32_t>(n)) ? usedCount : freeCount);
  // All used gives full, any free page gives has-free-pages, and not-evaluated comes only when no
  // page was scanned.
  const uint8_t entry = usedCount > 0 && freeCount == 0    ? KDBExtentFull
                        : usedCount == 0 && freeCount == 0 ? KDBExtentNotEvaluated
                                                           : KDBExtentHasFreePages;
  const int32_t eamPageNo = EAMPageNo(static_cast<int32_t>(extent / FEAMPage_ExtentsAddressed));
  const auto page = ReadSystemPage(eamPageNo, ptEAM, KDBErrUpdateEAMPageType);
  // Four entries share a byte, lowest first: slot 6 is byte 1, shift 4.
  const int64_t slot = extent % FEAMPage_ExtentsAddressed;
  uint8_t& byte = page->GetPageData()[slot / 4];
  const int shift = static_cast<int>(slot % 4) * 2;
  const auto updated = static_cast<uint8_t>((byte & ~(3 << shift)) | (entry << shift));
  // An unchanged entry costs no write.
  if (updated == byte) return;
  byte = updated;
  LPageManager.InternalWritePage(*page);
}

void TKDBDatabaseFreeSpaceManager::SetPageUsage(int32_t pageNo, bool used) {
  SetPFSBit(pageNo, used);
  // The EAM entry is computed from the PFS bits, so the bit has to be written first.
  UpdateEAMEntry(pageNo);
}

// ---- header counters -------------------------------------------------------------------------

void TKDBDatabaseFreeSpaceManager::LoadHeaderCounters() {
  LPageManager.ReadDBHeader();
  // The loaded copies remember what the header held, so SaveHeaderCounters can tell whether
  // anything changed.
  FLastUsedPageNo = FLoadedLastUsedPageNo = LPageManager.GetDBHeader().LastUsedPageNo;
  FTotalPageCount = FLoadedTotalPageCount = LPageManager.GetDBHeader().TotalPageCount;
}

void TKDBDatabaseFreeSpaceManager::SaveHeaderCounters() {
  // Nothing changed, so the header is not written.
  if (FLastUsedPageNo == FLoadedLastUsedPageNo && FTotalPageCount == FLoadedTotalPageCount) return;
  TKDBDBHeader& header = LPageManager.GetDBHeader();
  header.LastUsedPageNo = FLastUsedPageNo;
  header.TotalPageCount = FTotalPageCount;
  LPageManager.WriteDBHeader();
  FLoadedLastUsedPageNo = FLastUsedPageNo;
  FLoadedTotalPageCount = FTotalPageCount;
}

// ---- allocation ------------------------------------------------------------------------------

int32_t TKDBDatabaseFreeSpaceManager::GetPage(int32_t) {
  // A failure part way leaves the section undone: maps and header as they were.
  TKDBHeaderSection section(LPageManager, KDBErrDatabaseLockedOnAllocate);
  // The counters are read after the section is entered, never kept from an earlier call.
  LoadHeaderCounters();
  int32_t pageNo = FindFreePage();
  if (pageNo < 0) pageNo = AllocateNewPage();
  // A reused page may lie below the last used page, which then stays as it is.
  FLastUsedPageNo = std::max(FLastUsedPageNo, pageNo);
  SaveHeaderCounters();
  section.Done();
  return pageNo;
}

int32_t TKDBDatabaseFreeSpaceManager::FindFreePage() {
  // An empty database has no maps to search, so the file must grow.
  if (FLastUsedPageNo == -1) return -1;
  const int32_t lastIndex = LastMapIndex(FEAMPage_PagesAddressed);
  // The last EAM page is tried first, then the earlier ones from index 0; the loop stops below the
  // last index, so that one is not searched twice.
  int32_t pageNo = SearchEAMPage(lastIndex);
  for (int32_t index = 0; pageNo < 0 && index < lastIndex; ++index) pageNo = SearchEAMPage(index);
  if (pageNo >= 0) SetPageUsage(pageNo, true);
  return pageNo;
}

int32_t TKDBDatabaseFreeSpaceManager::SearchEAMPage(int32_t eamIndex) {
  int64_t extent = -1;
  {
    const auto eam = ReadSystemPage(EAMPageNo(eamIndex), ptEAM, KDBErrSearchMapPageType);
    const uint8_t* data = eam->GetPageData();
    for (int32_t i = 0; extent < 0 && i < eam->GetPageDataSize(); ++i) {
      if (data[i] == KDBFullByte) continue;
      // The first extent whose entry is 0 or 1 decides the result for the whole EAM page.
      for (int entry = 0; entry < 4 && extent < 0; ++entry)
        if (!((data[i] >> (entry * 2 + 1)) & 1)) extent = eamIndex * FEAMPage_ExtentsAddressed + i * 4 + entry;
    }
  }
  if (extent < 0) return -1;
  // An extent can straddle PFS pages, so first and last are the PFS indexes of its first and last
  // page; PFS pages past the file's end are dropped, and an extent whose first PFS page lies past
  // it yields nothing.
  const int64_t first = extent * FPageCountInExtent / FPFSPage_PagesAddressed;
  int64_t last = ((extent + 1) * FPageCountInExtent - 1) / FPFSPage_PagesAddressed;
  if (first * FPFSPage_PagesAddressed >= FTotalPageCount) return -1;
  while (last * FPFSPage_PagesAddressed >= FTotalPageCount) --last;
  int64_t candidate = -1;
  // Any free page of a covering PFS page will do; the later PFS page wins.
  for (int64_t index = first; index <= last; ++index) {
    const auto pfs = ReadSystemPage(PFSPageNo(static_cast<int32_t>(index)), ptPFS, KDBErrSearchMapPageType);
    const uint8_t* data = pfs->GetPageData();
    const auto byte = std::find_if(data, data + pfs->GetPageDataSize(), [](uint8_t b) { return b != KDBFullByte; });
    if (byte == data + pfs->GetPageDataSize()) continue;
    // The byte is not 0xFF, so a clear bit exists among its eight.
    int bit = 0;
    while ((*byte >> bit) & 1) ++bit;
    candidate = index * FPFSPage_PagesAddressed + (byte - data) * 8 + bit;
  }
  // The free bit found may lie past the total page count, in the unused rest of the last PFS
  // page's span, and is then refused.
  return candidate >= 0 && candidate < FTotalPageCount ? static_cast<int32_t>(candidate) : -1;
}

int32_t TKDBDatabaseFreeSpaceManager::AllocateNewPage() {
  const bool empty = FLastUsedPageNo == -1;
  // On an empty file the old map indexes are -1, so the loops below write every map from index 0.
  const int32_t oldLastPFS = empty ? -1 : LastMapIndex(FPFSPage_PagesAddressed);
  const int32_t oldLastEAM = empty ? -1 : LastMapIndex(FEAMPage_PagesAddressed);
  const int32_t oldTotal = FTotalPageCount;
  // The new page follows the last used one, skipping map pages: on an empty file pages 0 and 1 are
  // the first PFS and EAM pages, so the first page handed out is 2.
  int32_t pageNo = FLastUsedPageNo + 1;
  while (IsSystemPage(pageNo)) ++pageNo;
  int32_t step = GetAddPagesStep();
  // When the next ordinary page lies beyond the usual growth, the step is widened just enough to
  // include it.
  if (pageNo >= oldTotal + step) step = pageNo - oldTotal + 1;
  // The file never ends with a map page.
  while (IsSystemPage(oldTotal + step - 1)) ++step;
  // On an empty file: step 6, page 5 is no map page, so the file grows to 6 pages; the total is
  // then taken back from the header ExtendFile updated.
  LPageManager.ExtendFile(step);
  FTotalPageCount = LPageManager.GetDBHeader().TotalPageCount;

  const int32_t newLastPFS = LastMapIndex(FPFSPage_PagesAddressed);
  const int32_t newLastEAM = LastMapIndex(FEAMPage_PagesAddressed);
  // Only map pages new to the grown range are written; existing ones keep their contents.
  for (int32_t index = oldLastPFS + 1; index <= newLastPFS; ++index) WriteNewSystemPage(PFSPageNo(index), ptPFS);
  for (int32_t index = oldLastEAM + 1; index <= newLastEAM; ++index) WriteNewSystemPage(EAMPageNo(index), ptEAM);
  // Moved before the map updates, since GetPageUsageFromPFS treats PFS pages placed beyond the
  // last used page as empty and would skip a new one.
  FLastUsedPageNo = pageNo;
  // A new PFS page marks itself through its first byte, but a new EAM page needs its bit set in
  // the PFS page covering it; the extent holding each new PFS page then gets its EAM entry
  // recomputed.
  for (int32_t index = oldLastEAM + 1; index <= newLastEAM; ++index) SetPFSBit(EAMPageNo(index), true);
  for (int32_t index = oldLastPFS + 1; index <= newLastPFS; ++index) UpdateEAMEntry(PFSPageNo(index));
  SetPageUsage(pageNo, true);
  return pageNo;
}

// ---- release ---------------------------------------------------------------------------------

void TKDBDatabaseFreeSpaceManager::FreePage(int32_t pageNo) {
  TKDBHeaderSection section(LPageManager, KDBErrDatabaseLockedOnRelease);
  LoadHeaderCounters();
  // Freeing a page that is already free or out of range raises in SetPFSBit, before any counter
  // changes.
  SetPageUsage(pageNo, false);
  FLastUsedPageNo = FindLastUsedPage();
  // The tail is measured from the last used page just found.
  TruncateFreeTail();
  SaveHeaderCounters();
  section.Done();
}

int32_t TKDBDatabaseFreeSpaceManager::FindLastUsedPage() {
  // Scanning backwards from the last PFS page and skipping zero bytes, the first set bit of an
  // ordinary page is the answer; bits of map pages do not count, so a file holding only maps
  // answers -1.
  for (int32_t index = LastMapIndex(FPFSPage_PagesAddressed); index >= 0; --index) {
    const auto pfs = ReadSystemPage(PFSPageNo(index), ptPFS, KDBErrFindLastUsedPageType);
    const uint8_t* data = pfs->GetPageData();
    for (int32_t i = pfs->GetPageDataSize() - 1; i >= 0; --i) {
      if (data[i] == 0) continue;
      for (int bit = 7; bit >= 0; --bit) {
        const int64_t pageNo = index * FPFSPage_PagesAddressed + i * 8 + bit;
        if (((data[i] >> bit) & 1) && !IsSystemPage(static_cast<int32_t>(pageNo))) return static_cast<int32_t>(pageNo);
      }
    }
  }
  return -1;
}

void TKDBDatabaseFreeSpaceManager::TruncateFreeTail() {
  const int32_t step = GetDelPagesStep();
  // The pages behind the last used one: with 100 pages and page 40 last used, 59.
  const int32_t freeTail = FTotalPageCount - FLastUsedPageNo - 1;
  if (freeTail < step) return;
  // Like growth, a cut never leaves the file ending with a map page: an EAM page sits right
  // behind a PFS page, so a file ending on that PFS page would lack the EAM page its total
  // implies. Such a cut keeps the pages up to the next ordinary page.
  int32_t cut = freeTail / step * step;
  while (cut > 0 && IsSystemPage(FTotalPageCount - cut - 1)) --cut;
  // The cut is whole steps: a step of 20 on that tail of 59 cuts 40, leaving 60 pages, unless page
  // 59 is a map page, in which case the cut shrinks until the new last page is an ordinary one.
  LPageManager.TruncateFile(cut);
  FTotalPageCount = LPageManager.GetDBHeader().TotalPageCount;
}
