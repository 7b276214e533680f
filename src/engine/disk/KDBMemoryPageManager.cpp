/*
 * Keeps a page manager's pages in process memory. Committed page bytes sit in a map keyed by page
 * number, and numbers given up by removal go into an ordered free set. The base class drives the
 * Internal methods.
 */
#include "engine/disk/KDBMemoryPageManager.h"

#include <cstring>

TKDBMemoryPageManager::TKDBMemoryPageManager(std::recursive_mutex& cSect, uint16_t pageSize, uint16_t pageHeaderSize)
    : TKDBPageManager(cSect) {
  SetPageGeometry(pageSize, pageHeaderSize);
}

int32_t TKDBMemoryPageManager::GetPageCount() {
  std::lock_guard lock(FCSect);
  return FPageCount;
}

void TKDBMemoryPageManager::InternalAddPage(TKDBPage& page) {
  int32_t pageNo = FPageCount;
  // The set is ordered, so the lowest freed number is reused first. Only when none is free does
  // the count grow: with FPageCount 3 the page gets 3 and the count becomes 4.
  if (FFreePageNumbers.empty()) {
    ++FPageCount;
  } else {
    pageNo = *FFreePageNumbers.begin();
    FFreePageNumbers.erase(FFreePageNumbers.begin());
  }
  page.SetPageNo(pageNo);
  page.AllocPageBuffer();
}

void TKDBMemoryPageManager::InternalRemovePage(int32_t pageNo) {
  FStoredPages.erase(pageNo);
  FFreePageNumbers.insert(pageNo);
}

bool TKDBMemoryPageManager::InternalReadPage(TKDBPage& page) {
  const auto stored = FStoredPages.find(page.PageNo());
  // A number never written has no stored entry, so the read reports false and leaves the buffer
  // untouched.
  if (stored == FStoredPages.end()) return false;
  if (!page.HasBuffer()) page.AllocPageBuffer();
  std::memcpy(page.PageBuffer(), stored->second.data(), GetPageSize());
  return true;
}

void TKDBMemoryPageManager::InternalWritePage(TKDBPage& page) {
  FStoredPages[page.PageNo()].assign(page.PageBuffer(), page.PageBuffer() + GetPageSize());
}
