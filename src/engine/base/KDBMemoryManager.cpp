/*
 * Implements the guarded allocator. GetMem reserves the size against the optional limit under
 * MMLock, picks the allocation method from the threshold table by total block size, and writes the
 * header and tail guard around the user area. Freeing checks the head guard before reading
 * anything else, then the tail guard, and releases the block by the method stored in its header.
 * ReallocMem is built from GetMem and FreeMem and never resizes in place. The counter tracks
 * requested sizes only, not the 13 bytes of overhead.
 */
#include "engine/base/KDBMemoryManager.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/base/KDBException.h"

namespace {

constexpr uint32_t HeadGuard = 0x4B444248;  // "HBDK"
constexpr uint32_t TailGuard = 0x4B444254;  // "TBDK"

constexpr size_t SizeOffset = 0;
constexpr size_t MethodOffset = 4;
constexpr size_t HeadGuardOffset = 5;
constexpr size_t UserOffset = 9;

// Steps back from the caller's address to the block header; only an address returned by GetMem has
// one there.
uint8_t* BlockOf(const void* p) { return static_cast<uint8_t*>(const_cast<void*>(p)) - UserOffset; }

uint32_t ReadUInt32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteUInt32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

bool HeadGuardIntact(const void* p) { return ReadUInt32(BlockOf(p) + HeadGuardOffset) == HeadGuard; }

int32_t StoredSize(const void* p) { return static_cast<int32_t>(ReadUInt32(BlockOf(p) + SizeOffset)); }

bool TailGuardIntact(const void* p) {
  // The tail guard is found through the stored size, so the head guard must be checked before this
  // is called.
  return ReadUInt32(static_cast<const uint8_t*>(p) + StoredSize(p)) == TailGuard;
}

// Example: a 100-byte request takes 113 bytes from the system.
size_t TotalSize(int32_t size) { return static_cast<size_t>(size) + KDBMemoryBlockOverhead; }

void* SystemAllocate(uint8_t method, size_t totalSize) {
  switch (method) {
    case mmProcessHeap:
      if (void* block = std::malloc(totalSize)) return block;
      throw std::runtime_error("Out of memory");
    case mmVirtualMemory: {
      void* block = mmap(nullptr, totalSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block != MAP_FAILED) return block;
      // The strerror text becomes the message that GetMem wraps into its own error.
      throw std::runtime_error(std::strerror(errno));
    }
    case mmFixedGlobal:
      return ::operator new(totalSize);
    default:
      // A method number outside the enum, possible with a custom threshold table, raises the
      // unknown-method error carrying that number.
      throw EKDBException(KDBErrUnknownGetMemMethod, {method});
  }
}

void SystemRelease(uint8_t method, void* block, size_t totalSize) {
  switch (method) {
    case mmProcessHeap:
      std::free(block);
      return;
    case mmVirtualMemory:
      // munmap needs the mapping's length, which is why callers recompute the total size from the
      // stored size.
      munmap(block, totalSize);
      return;
    case mmFixedGlobal:
      ::operator delete(block);
      return;
    default:
      throw EKDBException(KDBErrUnknownGetMemMethod, {method});
  }
}

}  // namespace

TKDBMemoryManager::TKDBMemoryManager(int64_t maxMemorySize, std::span<const TKDBMemoryThreshold> thresholds)
    : FThresholds(thresholds.begin(), thresholds.end()), FMaxMemorySize(maxMemorySize) {}

uint8_t TKDBMemoryManager::MethodForSize(int64_t totalSize) const {
  for (const TKDBMemoryThreshold& row : FThresholds) {
    if (totalSize <= row.Limit) return row.Method;
  }
  // A block larger than every limit uses the last row, and an empty table falls back to the
  // process heap.
  return FThresholds.empty() ? uint8_t{mmProcessHeap} : FThresholds.back().Method;
}

// The limit check and the addition are one step, so that two threads cannot both pass the
// check with the last free bytes.
void TKDBMemoryManager::ReserveSize(int32_t size) {
  std::lock_guard lock(MMLock);
  // A limit of 0 or less means no limit. Example: with limit 1000 and 950 allocated, a request of
  // 60 raises the limit error and leaves the counter at 950.
  if (FMaxMemorySize > 0 && FTotalMemAllocated + size > FMaxMemorySize) {
    throw EKDBException(KDBErrMemoryLimitExceeded, {FMaxMemorySize});
  }
  FTotalMemAllocated += size;
}

void TKDBMemoryManager::ReleaseSize(int32_t size) {
  std::lock_guard lock(MMLock);
  FTotalMemAllocated -= size;
}

void* TKDBMemoryManager::AllocateBlock(int32_t size) {
  // The method is chosen by total size including the 13 bytes of overhead, matching the threshold
  // table's definition.
  const uint8_t method = MethodForSize(static_cast<int64_t>(TotalSize(size)));
  auto* block = static_cast<uint8_t*>(SystemAllocate(method, TotalSize(size)));
  WriteUInt32(block + SizeOffset, static_cast<uint32_t>(size));
  block[MethodOffset] = method;
  WriteUInt32(block + HeadGuardOffset, HeadGuard);
  WriteUInt32(block + UserOffset + size, TailGuard);
  return block + UserOffset;
}

void* TKDBMemoryManager::GetMem(int32_t size) {
  // Zero and negative sizes are refused before anything is counted.
  if (size <= 0) throw EKDBException(KDBErrCannotAllocate, {size});
  // The size is counted before the system call so that the limit holds across threads. The catch
  // below takes it back when the allocation fails, keeping the counter equal to the live blocks.
  ReserveSize(size);
  try {
    return AllocateBlock(size);
  } catch (const std::exception& e) {
    ReleaseSize(size);
    // Any failure, including the unknown-method error, is rewrapped as the allocation error with
    // its message.
    throw EKDBException(KDBErrGetMem, {e.what()});
  }
}

void* TKDBMemoryManager::AllocMem(int32_t size) {
  void* p = GetMem(size);
  std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

// Releases a block whose head guard is intact; tells whether its tail guard was.
void TKDBMemoryManager::ReleaseBlock(void* p, bool& tailIntact) {
  const int32_t size = StoredSize(p);
  tailIntact = TailGuardIntact(p);
  uint8_t* block = BlockOf(p);
  SystemRelease(block[MethodOffset], block, TotalSize(size));
  ReleaseSize(size);
}

void TKDBMemoryManager::FreeAndNillMem(void*& p) {
  if (p == nullptr) return;
  // With a bad head the header cannot be read, so nothing is released and P keeps its value.
  if (!HeadGuardIntact(p)) throw EKDBException(KDBErrFreeInvalidPointer);
  bool tailIntact = true;
  try {
    ReleaseBlock(p, tailIntact);
  } catch (const std::exception& e) {
    throw EKDBException(KDBErrFreeMem, {e.what()});
  }
  // P is cleared before the overrun is reported, so the caller no longer holds the address of a
  // block already released.
  p = nullptr;
  if (!tailIntact) throw EKDBException(KDBErrMemoryOverrun);
}

// P is taken by value, so the caller's pointer is not cleared.
void TKDBMemoryManager::FreeMem(void* p) { FreeAndNillMem(p); }

void TKDBMemoryManager::ReallocMem(void*& p, int32_t newSize, bool clearTail) {
  try {
    if (p != nullptr && !HeadGuardIntact(p)) throw EKDBException(KDBErrReallocInvalidPointer);
    // A nil P acts as an old block of size 0, so only the new block is made.
    const int32_t oldSize = p == nullptr ? 0 : StoredSize(p);
    void* newBlock = GetMem(newSize);
    // Copies the smaller of the two sizes: shrinking from 100 to 40 keeps 40 bytes.
    if (oldSize > 0) std::memcpy(newBlock, p, static_cast<size_t>(std::min(oldSize, newSize)));
    if (clearTail && newSize > oldSize) {
      // Only the grown part is zeroed: growing from 40 to 100 clears bytes 40 to 99.
      std::memset(static_cast<uint8_t*>(newBlock) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
    }
    // The caller holds the new block before the old one is checked and released, so that an
    // overrun of the old block loses neither block.
    void* oldBlock = std::exchange(p, newBlock);
    FreeMem(oldBlock);
  } catch (const std::exception& e) {
    // Every failure, including one already raised as an engine exception, is rewrapped as the
    // realloc error with the inner message.
    throw EKDBException(KDBErrReallocMem, {e.what()});
  }
}

void TKDBMemoryManager::ReallocMemAndClearTail(void*& p, int32_t newSize) { ReallocMem(p, newSize, true); }

int32_t TKDBMemoryManager::GetMemoryBufferSize(const void* p) const {
  if (p == nullptr) return 0;
  if (!HeadGuardIntact(p)) throw EKDBException(KDBErrBufferSizeInvalidPointer);
  return StoredSize(p);
}

int64_t TKDBMemoryManager::GetFreeMemorySize() const {
  // Available physical pages times the page size, read before the lock is taken.
  const int64_t systemFree = static_cast<int64_t>(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  std::lock_guard lock(MMLock);
  // Stored only as the last reading; the return value is computed anew on each call.
  FFreeSystemMemorySize = systemFree;
  return FMaxMemorySize > 0 ? std::min(systemFree, FMaxMemorySize) : systemFree;
}

void TKDBMemoryManager::SetMaxMemorySize(int64_t maxMemorySize) {
  std::lock_guard lock(MMLock);
  FMaxMemorySize = maxMemorySize;
}

int64_t TKDBMemoryManager::MaxMemorySize() const {
  std::lock_guard lock(MMLock);
  return FMaxMemorySize;
}

int64_t TKDBMemoryManager::TotalMemAllocated() const {
  std::lock_guard lock(MMLock);
  return FTotalMemAllocated;
}

TKDBMemoryManager& KDBMemoryManager() {
  // Built on first use with limit 0 and the default table; C++ makes this static initialisation
  // thread-safe.
  static TKDBMemoryManager manager;
  return manager;
}
