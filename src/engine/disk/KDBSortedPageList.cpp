/*
 * Keeps pages in a vector sorted by page number, found by binary search, beside a set of (stamp,
 * page number) pairs in age order. Insert and Delete change both containers together, and
 * UpdateLRU moves a page's pair to a fresh stamp, so the set holds one pair per page in the list.
 * OldestUnused walks that set from the smallest stamp and skips pages whose use count is not zero.
 */
#include "engine/disk/KDBSortedPageList.h"

#include <algorithm>

#include "engine/base/KDBException.h"

namespace {

// The comparator lower_bound needs: an element comes before any page number greater than its own,
// so the search lands on the first element not below pageNo.
bool PageNoBelow(const TKDBPageElement& element, int32_t pageNo) { return element.PageNo < pageNo; }

}  // namespace

std::vector<TKDBPageElement>::iterator TKDBSortedPageList::LowerBound(int32_t pageNo) {
  return std::lower_bound(FItems.begin(), FItems.end(), pageNo, PageNoBelow);
}

std::vector<TKDBPageElement>::const_iterator TKDBSortedPageList::LowerBound(int32_t pageNo) const {
  return std::lower_bound(FItems.begin(), FItems.end(), pageNo, PageNoBelow);
}

TKDBPage* TKDBSortedPageList::Insert(std::unique_ptr<TKDBPage> page) {
  TKDBPage* inserted = page.get();
  const int32_t pageNo = page->PageNo();
  const auto position = LowerBound(pageNo);
  // The stamp is taken by pre-increment, so the first page inserted gets 1. The same FLRUCount
  // value goes into FByAge on the next line, keeping the two containers in step.
  FItems.insert(position, TKDBPageElement{std::move(page), ++FLRUCount, pageNo});
  FByAge.emplace(FLRUCount, pageNo);
  return inserted;
}

TKDBPage* TKDBSortedPageList::Find(int32_t pageNo) const {
  const auto position = LowerBound(pageNo);
  return position != FItems.end() && position->PageNo == pageNo ? position->Page.get() : nullptr;
}

std::unique_ptr<TKDBPage> TKDBSortedPageList::Delete(int32_t pageNo) {
  if (FItems.empty()) throw EKDBException(KDBErrSortedPageListEmpty);
  const auto position = LowerBound(pageNo);
  if (position == FItems.end() || position->PageNo != pageNo)
    throw EKDBException(KDBErrSortedPageNotFound, {pageNo, ItemCount()});
  std::unique_ptr<TKDBPage> page = std::move(position->Page);
  // The pair is erased while position still points at this element; after the vector erase it
  // would point at the next one.
  FByAge.erase({position->LRUCount, pageNo});
  FItems.erase(position);
  return page;
}

void TKDBSortedPageList::UpdateLRU(const TKDBPage& page) {
  const auto position = LowerBound(page.PageNo());
  // The page's address is checked as well as its number, so a page object the list does not hold
  // raises 20167 even when its number is in the list.
  if (position == FItems.end() || position->Page.get() != &page) throw EKDBException(KDBErrLRUPageNotFound);
  // The old pair goes before the new one is added; adding first would leave two pairs for one page
  // and make OldestUnused see it twice.
  FByAge.erase({position->LRUCount, position->PageNo});
  position->LRUCount = ++FLRUCount;
  FByAge.emplace(position->LRUCount, position->PageNo);
}

TKDBPage* TKDBSortedPageList::OldestUnused() const {
  // Pages in use are few at any time: the oldest unused one is near the front.
  for (const auto& [stamp, pageNo] : FByAge)
    if (TKDBPage* page = Find(pageNo); page->UseCount() == 0) return page;
  return nullptr;
}
