/*
 * Caches pages for sessions in two places: one shared cache of clean pages read from the file, and
 * a dirty list per session for pages that session changed or added. GetPage looks in the session's
 * dirty list, then the shared cache, then reads the file. PutPage moves a shared page that was
 * changed into its session's dirty list and may write added pages ahead of the commit.
 * ApplyChanges performs the session's removals and writes its dirty pages; CancelChanges discards
 * them and frees its added pages. All state is guarded by the caller's recursive mutex, which
 * allows locking methods to call one another.
 */
#include "engine/disk/KDBPageManager.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/base/KDBMemoryManager.h"

namespace {

// A new page starts from a random stamp below this, so that stamps of pages reused after a
// removal are unlikely to repeat the stamp a reader still caches.
constexpr int32_t KDBNewPageStateLimit = 0x3FFFFFFF;
// One cached page per 64 KiB of free memory. Example: 512 MiB free gives 8192 pages, before the
// clamp.
constexpr int64_t KDBCacheBytesPerPage = 65536;

// The result is at least 1 even when no free memory is reported, and at most KDBMaxCacheCapacity.
int32_t InitialCacheCapacity() {
  const int64_t pages = KDBMemoryManager().GetFreeMemorySize() / KDBCacheBytesPerPage;
  return static_cast<int32_t>(std::clamp<int64_t>(pages, 1, KDBMaxCacheCapacity));
}

}  // namespace

// The random generator is seeded once here and supplies the starting stamps of new pages.
TKDBPageManager::TKDBPageManager(std::recursive_mutex& cSect)
    : FCSect(cSect), FRandom(std::random_device{}()), FCacheCapacity(InitialCacheCapacity()) {}

TKDBPageManager::~TKDBPageManager() = default;

void TKDBPageManager::SetPageGeometry(uint16_t pageSize, uint16_t pageHeaderSize) {
  FPageSize = pageSize;
  FPageHeaderSize = pageHeaderSize;
  FPageDataSize = static_cast<uint16_t>(pageSize - pageHeaderSize);
}

// In this class the table state never counts as valid, and assigning or synchronizing does
// nothing.
bool TKDBPageManager::IsPageTableStateValid(int32_t, const TKDBPage&) { return false; }

void TKDBPageManager::AssignPageTableState(int32_t, TKDBPage&) {}

void TKDBPageManager::SynchronizePage(TKDBPage&) {}

const TKDBSessionPageInfo* TKDBPageManager::FindSessionPageInfo(int32_t sessionID) const {
  const auto found = FSessions.find(sessionID);
  return found == FSessions.end() ? nullptr : &found->second;
}

// Creates the session's entry on first use, and sets its SessionID so that a fresh entry knows its
// own session.
TKDBSessionPageInfo& TKDBPageManager::SessionPageInfo(int32_t sessionID) {
  TKDBSessionPageInfo& info = FSessions[sessionID];
  info.SessionID = sessionID;
  return info;
}

// Looks the session up without creating an entry; a session that has none has no changes.
bool TKDBPageManager::HasSessionChanges(int32_t sessionID) const {
  std::lock_guard lock(FCSect);
  const TKDBSessionPageInfo* info = FindSessionPageInfo(sessionID);
  return info && (!info->DirtyPages.Empty() || !info->AddedPageNumbers.empty() || !info->RemovedPageNumbers.empty());
}

// An unknown session counts 0. ClearPages leaves these counts as they are.
int64_t TKDBPageManager::ChangeCount(int32_t sessionID) const {
  std::lock_guard lock(FCSect);
  const auto found = FChangeCounts.find(sessionID);
  return found == FChangeCounts.end() ? 0 : found->second;
}

void TKDBPageManager::NoteChange(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  ++FChangeCounts[sessionID];
}

void TKDBPageManager::CheckNoUncommittedPages() const {
  std::lock_guard lock(FCSect);
  for (const auto& [sessionID, info] : FSessions)
    if (!info.DirtyPages.Empty()) throw EKDBException(KDBErrUncommittedPages);
}

// Drops every cached page, including detached ones still held by a caller. Change counts are kept.
void TKDBPageManager::ClearPages() {
  std::lock_guard lock(FCSect);
  FSessions.clear();
  FSharedPages.Clear();
  FDetachedPages.clear();
}

// The page number comes from InternalAddPage, where -1 means none could be allocated. The page is
// returned with one use, which the caller must give back with PutPage.
TKDBPage* TKDBPageManager::AddPage(int32_t sessionID, uint16_t pageType) {
  std::lock_guard lock(FCSect);
  TKDBSessionPageInfo& info = SessionPageInfo(sessionID);
  auto page = std::make_unique<TKDBPage>(this, -1);
  InternalAddPage(*page);
  if (page->PageNo() == -1) throw EKDBException(KDBErrNoPageAllocated);
  NotePageTaken(sessionID, page->PageNo());
  NoteChange(sessionID);
  page->FUseCount = 1;
  page->FSessionID = sessionID;
  page->FIsDirty = true;
  page->FReloaded = false;
  page->SetPageType(pageType);
  // The stamp is drawn from 0 to 0x3FFFFFFE, well inside the cycle that KDBNextPageState allows.
  page->SetState(std::uniform_int_distribution<int32_t>(0, KDBNewPageStateLimit - 1)(FRandom));
  // A reused page number may still have a cached copy from before its removal; that copy must not
  // be found again.
  DropSharedPage(page->PageNo());
  info.AddedPageNumbers.push_back(page->PageNo());
  page->FParentList = &info.DirtyPages;
  return info.DirtyPages.Insert(std::move(page));
}

// Removal is only recorded here and performed at commit. It counts as a change even when the page
// was already listed.
void TKDBPageManager::RemovePage(int32_t sessionID, int32_t pageNo) {
  std::lock_guard lock(FCSect);
  NoteChange(sessionID);
  std::vector<int32_t>& removed = SessionPageInfo(sessionID).RemovedPageNumbers;
  // A page freed twice would fail in the middle of the commit; the second request is void.
  if (std::find(removed.begin(), removed.end(), pageNo) == removed.end()) removed.push_back(pageNo);
}

// A shared page already cached is synchronized only when asked to and its table state is not
// valid; a page read fresh gets its state in ReadSharedPage. A page in use by another session
// throws, while a page with no uses passes to whichever session asks for it.
TKDBPage* TKDBPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool synchronize, uint16_t pageType) {
  std::lock_guard lock(FCSect);
  if (sessionID == KDBInvalidSessionID) throw EKDBException(KDBErrInvalidSessionID);
  ++FPageRequests;
  TKDBSessionPageInfo& info = SessionPageInfo(sessionID);
  TKDBPage* page = info.DirtyPages.Find(pageNo);
  if (!page) {
    page = FSharedPages.Find(pageNo);
    if (!page) {
      page = ReadSharedPage(sessionID, pageNo, pageType);
    } else if (synchronize && !IsPageTableStateValid(sessionID, *page)) {
      SynchronizePage(*page);
      AssignPageTableState(sessionID, *page);
    }
  }
  if (page->FUseCount > 0 && page->FSessionID != sessionID) throw EKDBException(KDBErrPageUsedByOtherSession);
  page->FSessionID = sessionID;
  ++page->FUseCount;
  return page;
}

// The page is inserted before it is read, so InternalReadPage fills the object the cache owns.
TKDBPage* TKDBPageManager::ReadSharedPage(int32_t sessionID, int32_t pageNo, uint16_t pageType) {
  ++FPageLoads;
  auto created = std::make_unique<TKDBPage>(this, pageNo);
  created->FSessionID = sessionID;
  created->FParentList = &FSharedPages;
  TKDBPage* page = FSharedPages.Insert(std::move(created));
  // A page that could not be read, or is not what the caller expects, does not stay cached: a
  // later request must go to the file again instead of finding a blank or foreign page.
  try {
    if (!InternalReadPage(*page))
      throw EKDBException(KDBErrCannotReadPage, {pageNo, pageType});
    if (pageType != KDBAnyPageType && pageType != page->PageType())
      throw EKDBException(KDBErrUnexpectedPageType, {pageType, page->PageType()});
  } catch (...) {
    FSharedPages.Delete(pageNo);
    throw;
  }
  AssignPageTableState(sessionID, *page);
  return page;
}

// Only the last use decides what happens to the page. A detached page is freed. A page in a dirty
// list triggers the spill check. A changed shared page moves into its session's dirty list. A
// clean shared page becomes the newest page and may cause the cache to be trimmed.
void TKDBPageManager::PutPage(TKDBPage* page) {
  std::lock_guard lock(FCSect);
  if (--page->FUseCount > 0) return;
  page->FReloaded = false;
  if (page->FParentList == nullptr) {
    FreeDetachedPage(page);
    return;
  }
  if (page->FParentList != &FSharedPages) {
    SpillAddedPages(SessionPageInfo(page->FSessionID));
    return;
  }
  if (page->FIsDirty) {
    TKDBSessionPageInfo& info = SessionPageInfo(page->FSessionID);
    std::unique_ptr<TKDBPage> owned = FSharedPages.Delete(page->PageNo());
    owned->FParentList = &info.DirtyPages;
    info.DirtyPages.Insert(std::move(owned));
    SpillAddedPages(info);
    return;
  }
  FSharedPages.UpdateLRU(*page);
  TrimSharedPages();
}

// Example: a dirty-bytes limit of 16 MiB with 4096-byte pages gives 4096 pages. The result is
// never below 64, and a page size of 0 is treated as 1.
int32_t TKDBPageManager::DirtyPageLimit() const {
  return static_cast<int32_t>(std::max<int64_t>(64, FDirtyBytesLimit / std::max<int32_t>(FPageSize, 1)));
}

// Only the session's added pages are written ahead of the commit. Example with a limit of 64:
// nothing happens up to 64 dirty pages, or up to NextSpillAt if that is higher. Above it, added
// pages are written until at most 32 remain, and the next check waits until 32 more have come.
void TKDBPageManager::SpillAddedPages(TKDBSessionPageInfo& info) {
  FPeakDirtyPageCount = std::max(FPeakDirtyPageCount, info.DirtyPages.ItemCount());
  const int32_t limit = DirtyPageLimit();
  if (info.DirtyPages.ItemCount() <= std::max(limit, info.NextSpillAt)) return;
  // Rows and values are written once and done with; index pages take new keys again and again,
  // so they stay in memory longer. Within each kind, the pages added first go first.
  const bool indexPagesToo = info.DirtyPages.ItemCount() > KDBIndexPagesDirtyFactor * limit;
  for (const int32_t pageNo : info.AddedPageNumbers) {
    if (info.DirtyPages.ItemCount() <= limit / 2) break;
    TKDBPage* page = info.DirtyPages.Find(pageNo);
    if (!page || page->FUseCount > 0 || (page->PageType() == ptTableIndex && !indexPagesToo)) continue;
    // The written page leaves the dirty list but stays in AddedPageNumbers, so CancelChanges still
    // frees it.
    InternalWritePage(*page);
    page->FIsDirty = false;
    info.DirtyPages.Delete(pageNo);
  }
  // Changed pages that are not new stay; look again only after as many more have come.
  info.NextSpillAt = info.DirtyPages.ItemCount() + limit / 2;
}

// Removes the oldest unused pages until the cache is back at its capacity.
void TKDBPageManager::TrimSharedPages() {
  while (FSharedPages.ItemCount() > FCacheCapacity) {
    // Pages in use are never freed, so the cache may stay above its capacity for a while.
    const TKDBPage* oldest = FSharedPages.OldestUnused();
    if (!oldest) return;
    FSharedPages.Delete(oldest->PageNo());
  }
}

// A page still in use cannot be freed under its holder, so it is kept as detached (no parent list)
// until PutPage gives back its last use.
void TKDBPageManager::DropSharedPage(int32_t pageNo) {
  TKDBPage* cached = FSharedPages.Find(pageNo);
  if (!cached) return;
  std::unique_ptr<TKDBPage> owned = FSharedPages.Delete(pageNo);
  if (owned->FUseCount == 0) return;
  owned->FParentList = nullptr;
  FDetachedPages.push_back(std::move(owned));
}

void TKDBPageManager::FreeDetachedPage(TKDBPage* page) {
  std::erase_if(FDetachedPages, [page](const std::unique_ptr<TKDBPage>& detached) { return detached.get() == page; });
}

// Takes no lock itself; its callers hold FCSect.
void TKDBPageManager::CheckSharedPagesReleased(int32_t sessionID) const {
  for (const TKDBPageElement& element : FSharedPages.Items())
    if (element.Page->FSessionID == sessionID && element.Page->FUseCount > 0)
      throw EKDBException(KDBErrSessionPagesNotReleased);
}

void TKDBPageManager::CheckDirtyPagesWritable(const TKDBSessionPageInfo& info) const {
  for (const TKDBPageElement& element : info.DirtyPages.Items()) {
    if (!element.Page->FIsDirty) throw EKDBException(KDBErrCommitPageNotDirty);
    if (element.Page->FUseCount > 0) throw EKDBException(KDBErrCommitPageInUse);
  }
}

// Every check runs before anything is written, so a failed check leaves the session's changes
// untouched.
void TKDBPageManager::ApplyChanges(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  CheckCanApplyChanges(sessionID);
  WriteSessionChanges(sessionID);
}

void TKDBPageManager::CheckCanApplyChanges(int32_t sessionID) const {
  std::lock_guard lock(FCSect);
  CheckSharedPagesReleased(sessionID);
  if (const TKDBSessionPageInfo* info = FindSessionPageInfo(sessionID)) CheckDirtyPagesWritable(*info);
}

// Removals come first, so a page both changed and removed is not written. Clearing
// AddedPageNumbers before the writes means a commit that fails partway can no longer free those
// pages through CancelChanges.
void TKDBPageManager::WriteSessionChanges(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  const auto found = FSessions.find(sessionID);
  if (found == FSessions.end()) return;
  TKDBSessionPageInfo& info = found->second;
  ApplyRemovedPages(info);
  info.AddedPageNumbers.clear();
  WriteDirtyPages(info);
  info.NextSpillAt = 0;
}

// The number leaves the list before its page is dropped, so a failure in InternalRemovePage keeps
// it for a retry.
void TKDBPageManager::ApplyRemovedPages(TKDBSessionPageInfo& info) {
  // In the order the removals were asked for; each one leaves the lists before the next.
  while (!info.RemovedPageNumbers.empty()) {
    const int32_t pageNo = info.RemovedPageNumbers.front();
    InternalRemovePage(pageNo);
    info.RemovedPageNumbers.erase(info.RemovedPageNumbers.begin());
    if (info.DirtyPages.Find(pageNo)) info.DirtyPages.Delete(pageNo);
    DropSharedPage(pageNo);
  }
}

// A written page returns to the shared cache only while the cache is below capacity; otherwise it
// is freed here.
void TKDBPageManager::WriteDirtyPages(TKDBSessionPageInfo& info) {
  // Pages leave the dirty list one by one as they are written, so that a failed write leaves
  // exactly the unwritten pages dirty.
  while (!info.DirtyPages.Empty()) {
    TKDBPage* page = info.DirtyPages.Items().front().Page.get();
    InternalWritePage(*page);
    page->FIsDirty = false;
    std::unique_ptr<TKDBPage> owned = info.DirtyPages.Delete(page->PageNo());
    DropSharedPage(owned->PageNo());
    if (FSharedPages.ItemCount() < FCacheCapacity) {
      owned->FParentList = &FSharedPages;
      FSharedPages.Insert(std::move(owned));
    }
  }
}

// Drops every unused shared page, whichever session last used it, along with the session's own
// entry.
void TKDBPageManager::ForgetSessionChanges(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  FSessions.erase(sessionID);
  std::vector<int32_t> unused;
  for (const TKDBPageElement& element : FSharedPages.Items())
    if (element.Page->FUseCount == 0) unused.push_back(element.PageNo);
  for (const int32_t pageNo : unused) FSharedPages.Delete(pageNo);
}

// All pages are checked before any is discarded, so a page still in use leaves the session's
// changes untouched.
void TKDBPageManager::CancelChanges(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  const auto found = FSessions.find(sessionID);
  if (found == FSessions.end()) return;
  TKDBSessionPageInfo& info = found->second;
  for (const TKDBPageElement& element : info.DirtyPages.Items()) {
    if (!element.Page->FIsDirty) throw EKDBException(KDBErrCancelPageNotDirty);
    if (element.Page->FUseCount > 0) throw EKDBException(KDBErrCancelPageInUse);
  }
  info.DirtyPages.Clear();
  info.RemovedPageNumbers.clear();
  info.NextSpillAt = 0;
  ForgetTakenPages(sessionID);
  // The added pages, including those already written by SpillAddedPages, go back to the file's
  // free space one by one, in the order they were added.
  while (!info.AddedPageNumbers.empty()) {
    const int32_t pageNo = info.AddedPageNumbers.front();
    InternalRemovePage(pageNo);
    info.AddedPageNumbers.erase(info.AddedPageNumbers.begin());
    DropSharedPage(pageNo);  // read back after it was written ahead of the commit
  }
}
