// The database checker: the header, the free-space maps and the headers of the pages in use.

#include "engine/disk/KDBDatabaseChecker.h"

#include <algorithm>

#include "engine/disk/KDBDiskPageManager.h"

namespace {

// Each EAM entry is two bits per extent; 3 means the extent is full, and 2 is reported whenever it
// is found.
constexpr uint8_t KDBEAMEntryFull = 3;
constexpr uint8_t KDBEAMEntryNeverWritten = 2;

// Compares the first four bytes with the signature; ReadPage sizes the buffer to a whole page, so
// those bytes exist.
bool HasPageSignature(const std::vector<uint8_t>& page) { return std::equal(page.begin(), page.begin() + 4, "KDBP"); }

}  // namespace

TKDBDatabaseChecker::TKDBDatabaseChecker(TKDBDiskPageManager& pageManager, const TKDBClaimedPages* tablePages)
    : LPageManager(pageManager), FMaps(pageManager), LTablePages(tablePages) {}

// The order matters: CheckHeader sets FPageCount and FTotalPageCount, ReadFreeSpaceMaps fills
// FUsage from them, and CheckUsedPages uses FUsage to sort the pages in use into blank, table and
// internal ones for the later steps.
TKDBCheckReport TKDBDatabaseChecker::Run() {
  CheckHeader();
  ReadFreeSpaceMaps();
  CheckUsedPages();
  CheckSystemFiles();
  CheckUnclaimedPages();
  CheckTablePages();
  SortOutBlankPages();
  return FReport;
}

// Any result that fails to decipher and is none of the three named ones is reported as a CRC
// mismatch.
std::string KDBUndecipheredPageProblem(int32_t pageNo, TKDBPageImageResult result, const uint8_t* page) {
  if (result == pirPlainPage)
    return "Page " + std::to_string(pageNo) + " is stored plain, though the file is enciphered (it was put into the "
           "file from elsewhere).";
  if (result == pirCipherUnavailable)
    return "Page " + std::to_string(pageNo) + " is enciphered with cipher " +
           std::to_string(KDBDecodePageHeader(page).Cipherype) + ", which is not available.";
  if (result == pirBadMAC)
    return "Page " + std::to_string(pageNo) +
           " fails its keyed check: it was changed on disk, or was put here from another place or another file.";
  return "Page " + std::to_string(pageNo) +
         " does not decipher: its data area does not match the CRC in its header (it was changed on disk).";
}

// Pages outside the counted and present range are not read. Each page that fails to decipher is
// reported once, tracked in FUndecipheredPages, and the buffer is still answered as read unless
// the page is missing.
bool TKDBDatabaseChecker::ReadPage(int32_t pageNo, std::vector<uint8_t>& buffer) {
  if (pageNo < 0 || pageNo >= FPageCount) return false;
  buffer.resize(LPageManager.GetPageSize());
  const TKDBPageImageResult result = LPageManager.ReadPageImage(pageNo, buffer.data());
  if (KDBPageDoesNotDecipher(result) && FUndecipheredPages.insert(pageNo).second)
    Problem(KDBUndecipheredPageProblem(pageNo, result, buffer.data()));
  return result != pirMissing;
}

bool TKDBDatabaseChecker::IsUsed(int32_t pageNo) const {
  // A -1 in FUsage, a page that no readable PFS page covered, counts as neither used nor free.
  return pageNo >= 0 && pageNo < FPageCount && FUsage[static_cast<size_t>(pageNo)] == 1;
}

// ---- the header ------------------------------------------------------------------------------

void TKDBDatabaseChecker::CheckHeader() {
  const TKDBDBHeader& header = LPageManager.GetDBHeader();
  const int64_t pageSize = LPageManager.GetPageSize();
  const int64_t pageBytes = LPageManager.DatabaseFile().GetSize() - LPageManager.OffsetToFirstPage();
  // Counts whole pages only: a page size of 4096 with 10000 bytes after the first page gives 2. A
  // file shorter than the offset gives 0.
  FReport.PagesInFile = static_cast<int32_t>(std::max<int64_t>(pageBytes, 0) / pageSize);
  FTotalPageCount = std::max(header.TotalPageCount, 0);
  // The later checks cover only pages that the header counts and the file also holds.
  FPageCount = std::min(FTotalPageCount, FReport.PagesInFile);
  if (header.TotalPageCount < 0) Problem("The header gives a negative page count (", header.TotalPageCount, ").");
  if (pageBytes < FTotalPageCount * pageSize)
    Problem("The file is truncated: the header counts ", FTotalPageCount, " pages, but the file holds only ",
            FReport.PagesInFile, " whole pages.");
  else if (pageBytes > FTotalPageCount * pageSize)
    Problem("The file is ", pageBytes - FTotalPageCount * pageSize, " bytes longer than the ", FTotalPageCount,
            " pages the header counts.");
  // With no pages counted the upper bound is 1, so only -1 or 0 is accepted.
  if (header.LastUsedPageNo < -1 || header.LastUsedPageNo >= std::max(FTotalPageCount, 1))
    Problem("The header's last used page ", header.LastUsedPageNo, " lies outside the file's ", FTotalPageCount,
            " pages.");
  if (header.WriteChangesState != KDBWriteChangesClean)
    Problem("The database was not closed cleanly: a commit was interrupted (write state ",
            static_cast<int>(header.WriteChangesState), ").");
  if (header.Version < KDBFirstRepairFreeVersion)
    Problem("The file version ", header.Version, " is older than ", KDBFirstRepairFreeVersion,
            " and needs a repair.");
}

// ---- the free-space maps ---------------------------------------------------------------------

void TKDBDatabaseChecker::ReadFreeSpaceMaps() {
  // Pages start as -1, unknown, until a PFS page gives their bit.
  FUsage.assign(static_cast<size_t>(FPageCount), -1);
  if (FTotalPageCount == 0) return;
  const int64_t pagesPerPFS = static_cast<int64_t>(LPageManager.GetPageDataSize()) * 8;
  // Each PFS page has one bit per page. With 4000 data bytes it covers 32000 pages, so 70000
  // counted pages need PFS indexes 0 to 2.
  const auto lastPFS = static_cast<int32_t>((FTotalPageCount - 1) / pagesPerPFS);
  for (int32_t index = 0; index <= lastPFS; ++index) ReadPFSPage(index);
  // Each byte holds four two-bit extent entries. With 4000 data bytes and 8-page extents, one EAM
  // page covers 128000 pages.
  const int64_t pagesPerEAM = static_cast<int64_t>(LPageManager.GetPageDataSize()) * 4 *
                              LPageManager.GetDBHeader().PageCountInExtent;
  const auto lastEAM = static_cast<int32_t>((FTotalPageCount - 1) / pagesPerEAM);
  for (int32_t index = 0; index <= lastEAM; ++index) CheckEAMPage(index);
  for (int8_t usage : FUsage) {
    if (usage == 1) ++FReport.UsedPages;
    if (usage == 0) ++FReport.FreePages;
  }
}

void TKDBDatabaseChecker::ReadPFSPage(int32_t index) {
  const int32_t pfsPageNo = FMaps.PFSPageNo(index);
  std::vector<uint8_t> page;
  if (!ReadPage(pfsPageNo, page)) {
    Problem("PFS page ", pfsPageNo, " is missing: the file ends before it.");
    return;
  }
  const TKDBDiskPageHeader header = KDBDecodePageHeader(page.data());
  if (!HasPageSignature(page) || header.PageType != ptPFS) {
    Problem("Page ", pfsPageNo, " should be a PFS page but has page type ", header.PageType,
            HasPageSignature(page) ? "" : " and no page signature", "; the use of its pages is unknown.");
    return;
  }
  // Page pfsPageNo + bit takes bit bit%8 of byte bit/8, so the PFS page's first bit is its own.
  const uint8_t* bits = page.data() + KDBDiskPageHeaderSize;
  const int64_t pagesPerPFS = static_cast<int64_t>(LPageManager.GetPageDataSize()) * 8;
  int64_t firstBeyond = -1;
  int64_t beyondCount = 0;
  for (int64_t bit = 0; bit < pagesPerPFS; ++bit) {
    const int64_t pageNo = pfsPageNo + bit;
    const bool used = (bits[bit / 8] >> (bit % 8)) & 1;
    // Bits for pages the header counts but the file lacks are skipped, since CheckHeader already
    // reported the truncation. Only used bits past the header's count are reported, by count and
    // by first page.
    if (pageNo < FPageCount) {
      FUsage[static_cast<size_t>(pageNo)] = used ? 1 : 0;
    } else if (used && pageNo >= FTotalPageCount) {
      if (beyondCount++ == 0) firstBeyond = pageNo;
    }
  }
  if (beyondCount > 0)
    Problem(beyondCount, beyondCount == 1 ? " page" : " pages", " beyond the end of the file ",
            beyondCount == 1 ? "is" : "are", " marked in use by PFS page ", pfsPageNo, ", the first of them page ",
            firstBeyond, ".");
  if (!IsUsed(pfsPageNo)) Problem("PFS page ", pfsPageNo, " does not mark itself in use.");
}

void TKDBDatabaseChecker::CheckEAMPage(int32_t index) {
  const int32_t eamPageNo = FMaps.EAMPageNo(index);
  std::vector<uint8_t> page;
  if (!ReadPage(eamPageNo, page)) {
    Problem("EAM page ", eamPageNo, " is missing: the file ends before it.");
    return;
  }
  const TKDBDiskPageHeader header = KDBDecodePageHeader(page.data());
  if (!HasPageSignature(page) || header.PageType != ptEAM) {
    Problem("Page ", eamPageNo, " should be an EAM page but has page type ", header.PageType,
            HasPageSignature(page) ? "." : " and no page signature.");
    return;
  }
  // Only an explicit 0 is reported; -1, unknown, passes.
  if (FUsage[static_cast<size_t>(eamPageNo)] == 0) Problem("EAM page ", eamPageNo, " is marked free.");
  const int64_t extentsPerEAM = static_cast<int64_t>(LPageManager.GetPageDataSize()) * 4;
  const int64_t extentSize = LPageManager.GetDBHeader().PageCountInExtent;
  const uint8_t* entries = page.data() + KDBDiskPageHeaderSize;
  for (int64_t slot = 0; slot < extentsPerEAM; ++slot) {
    // Entry slot covers pages from (index × extentsPerEAM + slot) × extentSize; the last extent is
    // clipped to FPageCount.
    const int64_t firstPage = (index * extentsPerEAM + slot) * extentSize;
    if (firstPage >= FPageCount) break;
    const int entry = (entries[slot / 4] >> ((slot % 4) * 2)) & 3;
    const int64_t lastPage = std::min<int64_t>(firstPage + extentSize, FPageCount) - 1;
    if (entry == KDBEAMEntryNeverWritten)
      Problem("The EAM entry of pages ", firstPage, "-", lastPage, " holds the value 2, which is never written.");
    // Only full extents are checked against the PFS bits; the first free page found in one is
    // reported and the rest of that extent is skipped.
    if (entry != KDBEAMEntryFull) continue;
    for (int64_t pageNo = firstPage; pageNo <= lastPage; ++pageNo) {
      if (FUsage[static_cast<size_t>(pageNo)] != 0) continue;
      Problem("The EAM entry of pages ", firstPage, "-", lastPage, " marks them all in use, but page ", pageNo,
              " is free; the allocator will never reuse it.");
      break;
    }
  }
}

// ---- pages in use ----------------------------------------------------------------------------

void TKDBDatabaseChecker::CheckUsedPages() {
  std::vector<uint8_t> page;
  int32_t highestUsed = -1;
  for (int32_t pageNo = 0; pageNo < FPageCount; ++pageNo) {
    // System pages are left out both of the scan and of highestUsed.
    if (!IsUsed(pageNo) || FMaps.IsSystemPage(pageNo)) continue;
    highestUsed = pageNo;
    // A page that cannot be read still counts toward highestUsed.
    if (!ReadPage(pageNo, page)) continue;
    const TKDBDiskPageHeader header = KDBDecodePageHeader(page.data());
    // Pages that look unused are gathered with a reason in FBlankPages for SortOutBlankPages,
    // which runs last.
    if (!HasPageSignature(page)) {
      FBlankPages[pageNo] = "has no page signature.";
    } else if (header.State == KDBPageStateRemoved) {
      FBlankPages[pageNo] = "stamped as removed.";
    } else if (header.PageType < ptFileSystemDirectory || header.PageType > ptTableIndex) {
      FBlankPages[pageNo] = "has the page type " + std::to_string(header.PageType) + ", which no page in use has.";
    } else if (header.PageType >= ptTableRecord) {
      ++FReport.TableDataPages;
      FTableDataPages[pageNo] = header.PageType;
    } else {
      FInternalFilePages[pageNo] = header.PageType;
    }
  }
  if (highestUsed > LPageManager.GetDBHeader().LastUsedPageNo)
    Problem("Page ", highestUsed, " is in use beyond the header's last used page ",
            LPageManager.GetDBHeader().LastUsedPageNo, "; the allocator would hand it out again.");
}
