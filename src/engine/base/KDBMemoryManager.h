#pragma once
// The engine's guarded allocator. Every record buffer, key buffer, saved position and value copy
// is a block of this allocator. A block carries 13 bytes around the caller's area:
//
//   offset     length  content
//   0          4       requested size (int32)
//   4          1       allocation method (TKDBMemoryMethod)
//   5          4       head guard
//   9          size    user area: the address the caller receives
//   9 + size   4       tail guard
//
// The user area is not aligned: read and write it with memcpy, never through a cast pointer.
// The guards catch a pointer that is not a block (head) and a write past the end (tail).

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// How a block's memory is obtained and released.
enum TKDBMemoryMethod : uint8_t {
  mmProcessHeap = 0,    // malloc / free
  mmVirtualMemory = 1,  // anonymous read-write mapping
  mmFixedGlobal = 2,    // the C++ free store
};

// One row of the threshold table: blocks whose total size (user area + 13) is at most Limit
// use Method. Rows are scanned in order; a block larger than every limit uses the last row.
struct TKDBMemoryThreshold {
  int64_t Limit;
  uint8_t Method;
};

// The table the engine uses: every block comes from the process heap.
inline constexpr TKDBMemoryThreshold KDBDefaultMemoryThresholds[] = {{2147483647, mmProcessHeap}};

inline constexpr int32_t KDBMemoryBlockOverhead = 13;

class TKDBMemoryManager {
 public:
  explicit TKDBMemoryManager(int64_t maxMemorySize = 0,
                             std::span<const TKDBMemoryThreshold> thresholds = KDBDefaultMemoryThresholds);
  TKDBMemoryManager(const TKDBMemoryManager&) = delete;
  TKDBMemoryManager& operator=(const TKDBMemoryManager&) = delete;

  // A block of Size bytes, contents undefined. Raises 30286 for a size below 1, 30004 when the
  // limit would be passed, 30015 wrapping any failure to allocate.
  void* GetMem(int32_t size);
  // GetMem, zero-filled.
  void* AllocMem(int32_t size);
  // Releases the block and sets P to nil; nil P does nothing. Raises 30001 for a damaged head
  // guard (nothing released), 30137 after releasing a block whose tail guard was overwritten,
  // 30138 wrapping any other failure.
  void FreeAndNillMem(void*& p);
  void FreeMem(void* p);
  // Moves the block to one of NewSize bytes, keeping min(old, new) bytes; with ClearTail the
  // grown part is zeroed. Nil P gets a new block. Every failure is raised as 30014; P then still
  // holds a valid block (the old one, or the new one when the old one was overrun).
  void ReallocMem(void*& p, int32_t newSize, bool clearTail = false);
  void ReallocMemAndClearTail(void*& p, int32_t newSize);
  // The requested size of the block; 0 for nil; 30005 for a damaged head guard.
  int32_t GetMemoryBufferSize(const void* p) const;
  // Available physical memory, capped by the limit when one is set.
  int64_t GetFreeMemorySize() const;

  void SetMaxMemorySize(int64_t maxMemorySize);  // 0 = unlimited
  int64_t MaxMemorySize() const;
  int64_t TotalMemAllocated() const;

 private:
  uint8_t MethodForSize(int64_t totalSize) const;
  void ReserveSize(int32_t size);
  void ReleaseSize(int32_t size);
  void* AllocateBlock(int32_t size);
  void ReleaseBlock(void* p, bool& tailIntact);

  std::vector<TKDBMemoryThreshold> FThresholds;
  int64_t FMaxMemorySize;
  int64_t FTotalMemAllocated = 0;
  mutable int64_t FFreeSystemMemorySize = 0;  // last value the system reported
  mutable std::mutex MMLock;                  // guards the two counters and the limit
};

// The process-wide allocator, without a memory limit.
TKDBMemoryManager& KDBMemoryManager();
