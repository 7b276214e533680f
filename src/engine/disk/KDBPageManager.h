#pragma once
// The file-independent page manager: a shared cache of clean pages, private dirty pages per
// session, and commit and rollback of a session's changed, added and removed pages.
//
// Pages are taken with GetPage or AddPage and given back with PutPage, always in pairs (see
// TKDBPageGuard). A session that changed a page's data sets IsDirty before giving it back; the
// page then leaves the shared cache for the session's dirty list, where only that session sees
// it until it commits (ApplyChanges) or rolls back (CancelChanges).
//
// Every operation runs under the owner's re-entrant critical section.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "engine/disk/KDBPage.h"
#include "engine/disk/KDBSortedPageList.h"

// Session IDs: a connected session's slot (0, 1, ...); the system session that works on the
// database's own files; no session.
inline constexpr int32_t KDBSystemSessionID = -2;
inline constexpr int32_t KDBInvalidSessionID = -1;
// The shared cache never holds more unused pages than this (64 MB of 4 KB pages).
inline constexpr int32_t KDBMaxCacheCapacity = 16384;
// A session whose changed pages take more memory than this writes the pages it added ahead of
// its commit (see SpillAddedPages).
inline constexpr int64_t KDBSessionDirtyBytesLimit = 8 * 1024 * 1024;
// Index pages stay in memory until the changed pages take this many times as much.
inline constexpr int32_t KDBIndexPagesDirtyFactor = 8;

struct TKDBSessionPageInfo {
  int32_t SessionID = KDBInvalidSessionID;
  TKDBSortedPageList DirtyPages;
  std::vector<int32_t> AddedPageNumbers;
  std::vector<int32_t> RemovedPageNumbers;
  // Added pages are written early again only when the changed pages have grown past this.
  int32_t NextSpillAt = 0;
};

class TKDBPageManager {
 public:
  explicit TKDBPageManager(std::recursive_mutex& cSect);
  TKDBPageManager(const TKDBPageManager&) = delete;
  TKDBPageManager& operator=(const TKDBPageManager&) = delete;
  virtual ~TKDBPageManager();

  uint16_t GetPageSize() const { return FPageSize; }
  uint16_t GetPageHeaderSize() const { return FPageHeaderSize; }
  uint16_t GetPageDataSize() const { return FPageDataSize; }

  virtual int32_t GetPageCount() = 0;
  // Every page number of the store is below this: its pages now, those other processes added
  // since it was last looked at included. What sizes memory by a page number read from a page
  // checks the number against it.
  virtual int32_t PageNoLimit() { return GetPageCount(); }
  // Whether a cached page may be used by the session without checking it against its source.
  virtual bool IsPageTableStateValid(int32_t sessionID, const TKDBPage& page);
  virtual void AssignPageTableState(int32_t sessionID, TKDBPage& page);
  // Marks the page to be freed when the session commits.
  virtual void RemovePage(int32_t sessionID, int32_t pageNo);
  // The page for the session: its own dirty copy, else the shared one (checked against the file
  // first when synchronize is set), else read. 20186 for session -1, 20299 when it cannot be
  // read, 20153 when its type is not pageType (unless 255), 20090 while another session uses it.
  virtual TKDBPage* GetPage(int32_t sessionID, int32_t pageNo, bool synchronize, uint16_t pageType);
  // Commits the session: frees its removed pages and writes its dirty pages.
  virtual void ApplyChanges(int32_t sessionID);
  // Checks a cached page against its source and refreshes it; nothing to do by default.
  virtual void SynchronizePage(TKDBPage& page);
  // Whether the pages reach their file enciphered. What they hold must then reach no disk in any
  // other way either: values too large for memory are kept in memory all the same.
  virtual bool EnciphersPages() const { return false; }

  // A new page of the given type for the session, dirty, with one use; 20064 when no page
  // number could be assigned.
  TKDBPage* AddPage(int32_t sessionID, uint16_t pageType);
  // Gives one use of the page back.
  void PutPage(TKDBPage* page);
  // Rolls the session back: drops its dirty pages and frees the pages it added.
  void CancelChanges(int32_t sessionID);

  // Whether the session has added, removed or changed pages not yet committed.
  bool HasSessionChanges(int32_t sessionID) const;
  // How many times the session has added, removed or changed a page since the manager began:
  // whoever compares two counts knows whether anything changed in between, even in a
  // transaction that had changed pages before.
  int64_t ChangeCount(int32_t sessionID) const;
  void NoteChange(int32_t sessionID);
  // 20097 while any session has uncommitted pages.
  void CheckNoUncommittedPages() const;

  // How many changed pages a session keeps in memory before it writes its added ones early.
  int32_t DirtyPageLimit() const;
  void SetDirtyBytesLimit(int64_t bytes) { FDirtyBytesLimit = bytes; }
  // The most changed pages any session has held in memory at once.
  int32_t PeakDirtyPageCount() const { return FPeakDirtyPageCount; }
  // Pages asked for since the manager began, and how many of them had to be read from the source
  // (the rest came from the cache or the session's own changes).
  int64_t PageRequests() const { return FPageRequests; }
  int64_t PageLoads() const { return FPageLoads; }

  int32_t CacheCapacity() const { return FCacheCapacity; }
  void SetCacheCapacity(int32_t capacity) { FCacheCapacity = capacity; }
  const TKDBSortedPageList& SharedPages() const { return FSharedPages; }
  std::recursive_mutex& CriticalSection() const { return FCSect; }

 protected:
  // Gives the page a number and a fresh buffer.
  virtual void InternalAddPage(TKDBPage& page) = 0;
  // Frees a page number for good.
  virtual void InternalRemovePage(int32_t pageNo) = 0;
  // Reads the page's contents; false when they cannot be read.
  virtual bool InternalReadPage(TKDBPage& page) = 0;
  virtual void InternalWritePage(TKDBPage& page) = 0;
  // A session's transaction took the page from the free pages; its pages taken so far are no
  // longer the transaction's to keep track of (it commits or gives them back).
  virtual void NotePageTaken(int32_t /*sessionID*/, int32_t /*pageNo*/) {}
  virtual void ForgetTakenPages(int32_t /*sessionID*/) {}

  // The two halves of ApplyChanges: everything that can refuse a commit is checked before the
  // first change reaches the file (20152 pages not given back, 20085 / 20086 for a dirty page
  // that is clean or in use); then the removed pages are freed and the dirty pages written.
  void CheckCanApplyChanges(int32_t sessionID) const;
  void WriteSessionChanges(int32_t sessionID);
  // Releases every cached and dirty page (after the file is gone).
  void ClearPages();
  // After a commit that failed and was undone in the file: the session's changes are dropped
  // without freeing anything, and so is every cached page not in use (it may hold what the
  // commit wrote).
  void ForgetSessionChanges(int32_t sessionID);
  void SetPageGeometry(uint16_t pageSize, uint16_t pageHeaderSize);
  const TKDBSessionPageInfo* FindSessionPageInfo(int32_t sessionID) const;

  std::recursive_mutex& FCSect;
  std::mt19937 FRandom;

 private:
  TKDBSessionPageInfo& SessionPageInfo(int32_t sessionID);
  TKDBPage* ReadSharedPage(int32_t sessionID, int32_t pageNo, uint16_t pageType);
  // Takes a cached copy of the page out of the shared list: freed when unused, else kept aside
  // until its last user gives it back.
  void DropSharedPage(int32_t pageNo);
  void FreeDetachedPage(TKDBPage* page);
  void TrimSharedPages();
  void CheckSharedPagesReleased(int32_t sessionID) const;
  void CheckDirtyPagesWritable(const TKDBSessionPageInfo& info) const;
  void ApplyRemovedPages(TKDBSessionPageInfo& info);
  void WriteDirtyPages(TKDBSessionPageInfo& info);
  // Pages a session added are free in the committed file: nothing committed refers to them, so
  // they may reach their place before the commit without harm to anybody (a crash leaves them
  // unreferenced; a rollback frees them as it frees every added page). Beyond the limit, the
  // added pages not in use leave memory that way.
  void SpillAddedPages(TKDBSessionPageInfo& info);

  int32_t FCacheCapacity;
  int64_t FDirtyBytesLimit = KDBSessionDirtyBytesLimit;
  int32_t FPeakDirtyPageCount = 0;
  int64_t FPageRequests = 0;
  int64_t FPageLoads = 0;
  TKDBSortedPageList FSharedPages;
  std::vector<std::unique_ptr<TKDBPage>> FDetachedPages;
  std::map<int32_t, TKDBSessionPageInfo> FSessions;
  std::map<int32_t, int64_t> FChangeCounts;
  uint16_t FPageSize = 0;
  uint16_t FPageHeaderSize = 0;
  uint16_t FPageDataSize = 0;
};
