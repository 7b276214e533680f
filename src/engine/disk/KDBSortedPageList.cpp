#include "engine/disk/KDBSortedPageList.h"

#include <algorithm>

#include "engine/base/KDBException.h"

namespace {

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
  FItems.insert(position, TKDBPageElement{std::move(page), ++FLRUCount, pageNo});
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
  FItems.erase(position);
  return page;
}

void TKDBSortedPageList::UpdateLRU(const TKDBPage& page) {
  const auto position = LowerBound(page.PageNo());
  if (position == FItems.end() || position->Page.get() != &page) throw EKDBException(KDBErrLRUPageNotFound);
  position->LRUCount = ++FLRUCount;
}

TKDBPage* TKDBSortedPageList::OldestUnused() const {
  const TKDBPageElement* oldest = nullptr;
  for (const TKDBPageElement& element : FItems)
    if (element.Page->UseCount() == 0 && (oldest == nullptr || element.LRUCount < oldest->LRUCount)) oldest = &element;
  return oldest ? oldest->Page.get() : nullptr;
}
