#pragma once
// Pages kept in this process's memory: the store of temporary indexes, which serve one session
// of one process and vanish with their table. Sessions see each other's pages only after they
// commit, as with a database file; page numbers start at 1 and freed numbers are reused.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/disk/KDBPageManager.h"

class TKDBMemoryPageManager : public TKDBPageManager {
 public:
  TKDBMemoryPageManager(std::recursive_mutex& cSect, uint16_t pageSize, uint16_t pageHeaderSize);

  int32_t GetPageCount() override;
  // Pages in use by the committed store (for leak checks).
  size_t StoredPageCount() const { return FStoredPages.size(); }

 protected:
  void InternalAddPage(TKDBPage& page) override;
  void InternalRemovePage(int32_t pageNo) override;
  bool InternalReadPage(TKDBPage& page) override;
  void InternalWritePage(TKDBPage& page) override;

 private:
  std::map<int32_t, std::vector<uint8_t>> FStoredPages;
  std::set<int32_t> FFreePageNumbers;
  int32_t FPageCount = 1;  // page 0 is never handed out, as in a database file
};
