#pragma once
// Pages ordered by page number, with least-recently-used stamps. The list owns its pages.
//
// Lookups are binary searches and allocate nothing; a stamp comes from the list's own 64-bit
// clock, advanced at every insert and restamp. The stamps are also kept in age order, so that
// the oldest page nobody uses is found without looking at every page.

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/disk/KDBPage.h"

struct TKDBPageElement {
  std::unique_ptr<TKDBPage> Page;
  uint64_t LRUCount = 0;
  int32_t PageNo = -1;  // the page's number, kept here so that searches stay in the list
};

class TKDBSortedPageList {
 public:
  // Takes the page and stamps it as the newest. The list must not yet hold its number.
  TKDBPage* Insert(std::unique_ptr<TKDBPage> page);
  TKDBPage* Find(int32_t pageNo) const;
  // Hands the page back to the caller; 20165 on an empty list, 20166 when it is not there.
  std::unique_ptr<TKDBPage> Delete(int32_t pageNo);
  // Stamps the page as the newest; 20167 when it is not there.
  void UpdateLRU(const TKDBPage& page);
  // The page with the oldest stamp among those nobody uses; nil when every page is in use.
  TKDBPage* OldestUnused() const;
  void Clear() {
    FItems.clear();
    FByAge.clear();
  }

  int32_t ItemCount() const { return static_cast<int32_t>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // The pages in ascending page-number order.
  const std::vector<TKDBPageElement>& Items() const { return FItems; }

 private:
  std::vector<TKDBPageElement>::iterator LowerBound(int32_t pageNo);
  std::vector<TKDBPageElement>::const_iterator LowerBound(int32_t pageNo) const;

  std::vector<TKDBPageElement> FItems;
  std::set<std::pair<uint64_t, int32_t>> FByAge;  // (stamp, page number) of every page
  uint64_t FLRUCount = 0;
};
