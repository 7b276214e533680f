#pragma once
// What the disk page manager asks of the allocator of page numbers.

#include <cstdint>

class TKDBFreeSpaceManager {
 public:
  virtual ~TKDBFreeSpaceManager() = default;

  // Allocates one page and answers its number; the file grows when no page is free.
  virtual int32_t GetPage(int32_t desiredStartPageNo) = 0;
  // Releases one page; the file may shrink.
  virtual void FreePage(int32_t pageNo) = 0;
  // Refuses the numbers of the allocator's own bookkeeping pages (30434).
  virtual void CheckPageNoForSystemPages(int32_t pageNo) const = 0;
  // Whether the number is a page of the file marked in use, other than a bookkeeping page: one
  // that may be given back.
  virtual bool IsTaken(int32_t pageNo) = 0;
};
