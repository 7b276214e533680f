#pragma once
// One page in memory, and the base of the classes that interpret a page's data area.
//
// A page object lives in exactly one list of its page manager: the shared cache (clean pages
// and pages being read) or one session's dirty list. Its buffer holds the whole page: the
// 40-byte header, then the data area.

#include <cstdint>
#include <vector>

#include "engine/disk/KDBPageHeader.h"

class TKDBPageManager;
class TKDBSortedPageList;

// The table state under which a session last found a cached page valid.
struct TKDBPageTableStateInfo {
  int32_t TableState = 0;
  bool IsTableStateValueAssigned = false;
};

class TKDBPage {
 public:
  TKDBPage(TKDBPageManager* pageManager, int32_t pageNo);
  TKDBPage(const TKDBPage&) = delete;
  TKDBPage& operator=(const TKDBPage&) = delete;

  TKDBPageManager* PageManager() const { return LPageManager; }
  int32_t PageNo() const { return FPageNo; }
  void SetPageNo(int32_t pageNo) { FPageNo = pageNo; }

  uint8_t* PageBuffer() { return FPageBuffer.data(); }
  const uint8_t* PageBuffer() const { return FPageBuffer.data(); }
  bool HasBuffer() const { return !FPageBuffer.empty(); }
  uint8_t* GetPageData() { return FPageBuffer.data() + GetPageHeaderSize(); }
  const uint8_t* GetPageData() const { return FPageBuffer.data() + GetPageHeaderSize(); }
  uint16_t GetPageSize() const;
  uint16_t GetPageHeaderSize() const;
  uint16_t GetPageDataSize() const;

  TKDBDiskPageHeader GetPageHeader() const { return KDBDecodePageHeader(FPageBuffer.data()); }
  void SetPageHeader(const TKDBDiskPageHeader& header) { KDBEncodePageHeader(header, FPageBuffer.data()); }
  int32_t State() const;
  void SetState(int32_t state);
  uint16_t PageType() const;
  void SetPageType(uint16_t pageType);
  int32_t NextPageNo() const;
  void SetNextPageNo(int32_t pageNo);

  // A zeroed buffer of the page size with a fresh header.
  void AllocPageBuffer();
  void ClearPageBuffer();
  void FreeAndNilPageBuffer() { FPageBuffer = {}; }
  // Grows the buffer to size bytes, keeping its contents; 20038 without a buffer, 20039 for a
  // size below the page size.
  void EnlargePageBuffer(size_t size);
  // Checks the cached contents against the file and rereads them when another writer changed
  // the page (multi-user disk files only).
  void Synchronize();

  bool IsDirty() const { return FIsDirty; }
  // A page set dirty counts as a change of the session using it (TKDBPageManager::ChangeCount).
  void SetIsDirty(bool isDirty);
  int32_t UseCount() const { return FUseCount; }
  int32_t SessionID() const { return FSessionID; }
  bool Reloaded() const { return FReloaded; }
  void SetReloaded(bool reloaded) { FReloaded = reloaded; }
  bool EncryptionEnabled() const { return FEncryptionEnabled; }
  void SetEncryptionEnabled(bool enabled) { FEncryptionEnabled = enabled; }

  // The table state recorded for a session; false when none was assigned.
  bool GetTableState(int32_t sessionID, int32_t& state) const;
  void SetTableState(int32_t sessionID, int32_t state);

 private:
  friend class TKDBPageManager;

  TKDBPageManager* LPageManager;
  int32_t FPageNo;
  std::vector<uint8_t> FPageBuffer;
  bool FIsDirty = false;
  int32_t FUseCount = 0;
  TKDBSortedPageList* FParentList = nullptr;
  int32_t FSessionID = -1;
  bool FReloaded = false;
  bool FEncryptionEnabled = true;
  // Indexed by session ID + 2 (the system session -2 first).
  std::vector<TKDBPageTableStateInfo> FTableStates;
};

// Base of the classes that interpret a page's data area (record, BLOB and B-tree pages).
class TKDBPageController {
 public:
  explicit TKDBPageController(TKDBPage* page) : LPage(page) {}

  TKDBPage* Page() const { return LPage; }
  int32_t PageNo() const { return LPage->PageNo(); }
  uint16_t PageSize() const { return LPage->GetPageSize(); }
  uint8_t* PageBuffer() const { return LPage->PageBuffer(); }
  bool IsDirty() const { return LPage->IsDirty(); }
  void SetIsDirty(bool isDirty) const { LPage->SetIsDirty(isDirty); }
  int32_t UseCount() const { return LPage->UseCount(); }
  TKDBPageManager* PageManager() const { return LPage->PageManager(); }
  uint8_t* PageData() const { return LPage->GetPageData(); }
  uint16_t PageDataSize() const { return LPage->GetPageDataSize(); }
  void EnlargePageBuffer(size_t size) const { LPage->EnlargePageBuffer(size); }

 protected:
  TKDBPage* LPage;
};
