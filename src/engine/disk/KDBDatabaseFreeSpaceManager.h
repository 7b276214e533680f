#pragma once
// The allocator of page numbers of a database file.
//
// Its bookkeeping lives in two kinds of system pages inside the file, placed by arithmetic
// alone (P = page data size × 8, E = page data size × 4, X = pages per extent, A = E × X):
//
//   PFS page k (type 3) at page k × P: one bit per page k × P .. k × P + P - 1, least significant
//     bit first; 1 = in use. It marks itself in use.
//   EAM page k (type 2) at page k × A, or k × A + 1 when that place is a PFS page: two bits per
//     extent k × E .. k × E + E - 1 (extent e = pages e × X .. e × X + X - 1), lowest bits first;
//     0 = not evaluated, 1 = some page free, 3 = every page in use. Only the high bit is searched.
//
// Allocation and release write the maps straight to the file, outside any session's changes,
// under the header lock, and keep the header's TotalPageCount and LastUsedPageNo. The counters
// are reloaded from the file header at the start of every call, so several processes share one
// allocator as long as each takes the header lock.

#include <cstdint>
#include <memory>

#include "engine/base/KDBErrorCodes.h"
#include "engine/disk/KDBFreeSpaceManager.h"
#include "engine/disk/KDBPage.h"

class TKDBDiskPageManager;

class TKDBDatabaseFreeSpaceManager : public TKDBFreeSpaceManager {
 public:
  explicit TKDBDatabaseFreeSpaceManager(TKDBDiskPageManager& pageManager);

  // Allocates a free page, growing the file when none is free (20231 when the header stays
  // locked). The argument is not used.
  int32_t GetPage(int32_t desiredStartPageNo) override;
  // Releases a page and cuts whole steps of free pages from the end of the file, short of any
  // map pages the cut would leave at its end (20232 when the header stays locked, 30427 for a
  // free page).
  void FreePage(int32_t pageNo) override;
  void CheckPageNoForSystemPages(int32_t pageNo) const override;
  bool IsTaken(int32_t pageNo) override;

  // Whether the page's PFS bit is set; false without reading when its PFS page lies beyond the
  // last used page.
  bool GetPageUsageFromPFS(int32_t pageNo);
  bool IsSystemPage(int32_t pageNo) const;
  int32_t PFSPageNo(int32_t index) const;
  int32_t EAMPageNo(int32_t index) const;
  // Pages the file grows or shrinks by: 6 for an empty file, else max(total ÷ 10, X).
  int32_t GetAddPagesStep() const;
  int32_t GetDelPagesStep() const { return GetAddPagesStep(); }

  bool GetSuppressDBHeaderErrors() const { return FSuppressDBHeaderErrors; }
  void SetSuppressDBHeaderErrors(bool suppress) { FSuppressDBHeaderErrors = suppress; }

 private:
  void LoadHeaderCounters();
  void SaveHeaderCounters();
  int32_t FindFreePage();
  int32_t SearchEAMPage(int32_t eamIndex);
  int32_t AllocateNewPage();
  void SetPageUsage(int32_t pageNo, bool used);
  void SetPFSBit(int32_t pageNo, bool used);
  void UpdateEAMEntry(int32_t pageNo);
  int32_t FindLastUsedPage();
  void TruncateFreeTail();
  // Reads one of the map pages into a private page object and checks its type.
  std::unique_ptr<TKDBPage> ReadSystemPage(int32_t pageNo, uint16_t pageType, const TKDBErrorCode& wrongType);
  void WriteNewSystemPage(int32_t pageNo, uint16_t pageType);
  // Index of the last PFS (per P) or EAM (per A) page the file holds.
  int32_t LastMapIndex(int64_t pagesPerMap) const;

  TKDBDiskPageManager& LPageManager;
  int64_t FPageCountInExtent;
  int64_t FPFSPage_PagesAddressed;
  int64_t FEAMPage_ExtentsAddressed;
  int64_t FEAMPage_PagesAddressed;
  int32_t FLastUsedPageNo = -1;
  int32_t FTotalPageCount = 0;
  int32_t FLoadedLastUsedPageNo = -1;
  int32_t FLoadedTotalPageCount = 0;
  bool FSuppressDBHeaderErrors = false;
};
