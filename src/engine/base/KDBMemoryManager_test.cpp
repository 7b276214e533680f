/*
 * Tests TKDBMemoryManager's block layout, running total, size limit, guard checks, reallocation,
 * method-threshold table, free-size report, thread use and process-wide instance. The tests read
 * the header through negative offsets from the user pointer: a 4-byte user size at -9, a method
 * byte at -5, and a guard byte just before the user bytes. A further guard sits just past the last
 * user byte. Every error is checked as a native code plus message. Reallocation failures are
 * checked as the inner error wrapped inside 30014.
 */
#include "engine/base/KDBMemoryManager.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"

#include <cstring>
#include <thread>
#include <vector>

#include "engine/base/KDBException.h"

namespace {

// Gives byte access to a user pointer so the tests can index the header at negative offsets and
// the tail guard past the end.
uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

TEST(KDBMemoryManager, BlockCarriesSizeMethodAndCountsInTheTotal) {
  TKDBMemoryManager mm;
  void* p = mm.AllocMem(20);
  EXPECT_EQ(mm.TotalMemAllocated(), 20);
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 20);
  int32_t storedSize;
  // The stored size is the user size (20), not the size with overhead; AllocMem also zero-fills
  // the user bytes, as the next checks show.
  std::memcpy(&storedSize, Bytes(p) - 9, 4);
  EXPECT_EQ(storedSize, 20);
  EXPECT_EQ(Bytes(p)[-5], mmProcessHeap);
  EXPECT_EQ(std::vector<uint8_t>(Bytes(p), Bytes(p) + 20), std::vector<uint8_t>(20, 0));

  // The total grows by the user size only (20 + 7 = 27), so header and guard overhead never count
  // against the total or the limit.
  void* q = mm.GetMem(7);
  EXPECT_EQ(mm.TotalMemAllocated(), 27);
  mm.FreeAndNillMem(p);
  EXPECT_EQ(p, nullptr);
  mm.FreeMem(q);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);

  // A nil pointer has size 0, and freeing nil neither raises nor changes the total.
  EXPECT_EQ(mm.GetMemoryBufferSize(nullptr), 0);
  mm.FreeAndNillMem(p);  // nil: nothing to release
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(KDBMemoryManager, RefusesEmptyBlocksAndBlocksBeyondTheLimit) {
  // The argument is the limit in bytes; 0 means no limit, as SetMaxMemorySize(0) below shows.
  TKDBMemoryManager mm(100);
  // Zero and negative sizes both raise 30286, with the requested size in the message.
  EXPECT_EQ(KDBRaisedBy([&] { mm.GetMem(0); }), (TKDBRaised{30286, "Cannot allocate 0 bytes - Native error: 30286"}));
  EXPECT_EQ(KDBRaisedBy([&] { mm.GetMem(-4); }), (TKDBRaised{30286, "Cannot allocate -4 bytes - Native error: 30286"}));

  void* p = mm.GetMem(60);
  void* q = mm.GetMem(40);  // exactly at the limit
  // The limit is inclusive: 60 + 40 = 100 is allowed, but one more byte would make 101 and raises
  // 30004.
  EXPECT_EQ(KDBRaisedBy([&] { mm.GetMem(1); }), (TKDBRaised{30004, "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004"}));
  EXPECT_EQ(mm.TotalMemAllocated(), 100);
  mm.FreeMem(q);
  // After q is freed the total is 60, and growing p to 101 bytes would pass the limit. The inner
  // 30004 message is kept and wrapped in 30014.
  EXPECT_EQ(KDBRaisedBy([&] { mm.ReallocMem(p, 101); }), (TKDBRaised{30014, "ReallocMem error: Memory limit exceeded (Limit = 100 bytes) - Native error: 30004"
                 " - Native error: 30014"}));
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 60);  // the old block is kept
  mm.SetMaxMemorySize(0);
  // With no limit the grow succeeds, and the total reflects the new size (60 replaced by 500, not
  // added to it).
  mm.ReallocMem(p, 500);
  EXPECT_EQ(mm.TotalMemAllocated(), 500);
  mm.FreeMem(p);
}

TEST(KDBMemoryManager, FreeingAnOverrunBlockReleasesItThenReports) {
  TKDBMemoryManager mm;
  void* p = mm.GetMem(16);
  Bytes(p)[16] = 0xAA;  // one byte past the last user byte
  // The overrun block is still released, so p becomes nil and the total drops to 0; the 30137
  // error is raised only after that.
  EXPECT_EQ(KDBRaisedBy([&] { mm.FreeAndNillMem(p); }), (TKDBRaised{30137, "Memory overrun detected - Native error: 30137"}));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(KDBMemoryManager, DamagedHeadGuardIsAnInvalidPointerEverywhere) {
  TKDBMemoryManager mm;
  void* p = mm.GetMem(8);
  const uint8_t saved = Bytes(p)[-1];
  // Flipping every bit of the byte just before the user data breaks the head guard. Each entry
  // point then refuses the pointer with its own code: 30001 for free, 30005 for size and 30002
  // inside realloc's 30014.
  Bytes(p)[-1] ^= 0xFF;

  void* freed = p;
  EXPECT_EQ(KDBRaisedBy([&] { mm.FreeAndNillMem(freed); }), (TKDBRaised{30001, "Invalid pointer - Native error: 30001"}));
  EXPECT_EQ(freed, p);  // nothing released
  EXPECT_EQ(KDBRaisedBy([&] { mm.GetMemoryBufferSize(p); }), (TKDBRaised{30005, "Invalid pointer - Native error: 30005"}));
  void* moved = p;
  EXPECT_EQ(KDBRaisedBy([&] { mm.ReallocMem(moved, 32); }), (TKDBRaised{30014, "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014"}));
  EXPECT_EQ(moved, p);
  EXPECT_EQ(mm.TotalMemAllocated(), 8);

  // Restoring the byte makes the block valid again, so it can be freed and the total returns to 0.
  Bytes(p)[-1] = saved;
  mm.FreeMem(p);
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(KDBMemoryManager, ReallocKeepsThePrefixAndClearsTheGrownTailOnRequest) {
  TKDBMemoryManager mm;
  const uint8_t pattern[4] = {1, 2, 3, 4};
  void* p = mm.GetMem(4);
  std::memcpy(p, pattern, 4);

  // Growing 4 to 10 bytes keeps the first 4 bytes and zero-fills the 6 new ones.
  mm.ReallocMemAndClearTail(p, 10);
  EXPECT_EQ(std::vector<uint8_t>(Bytes(p), Bytes(p) + 10), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  // Shrinking keeps the leading bytes, and both the stored size and the total follow the new size
  // of 3.
  mm.ReallocMem(p, 3);
  EXPECT_EQ(std::vector<uint8_t>(Bytes(p), Bytes(p) + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(mm.GetMemoryBufferSize(p), 3);
  EXPECT_EQ(mm.TotalMemAllocated(), 3);
  mm.FreeAndNillMem(p);

  mm.ReallocMemAndClearTail(p, 5);  // from nil: a fresh, cleared block
  EXPECT_EQ(std::vector<uint8_t>(Bytes(p), Bytes(p) + 5), std::vector<uint8_t>(5, 0));
  mm.FreeMem(p);
}

TEST(KDBMemoryManager, ReallocOfAnOverrunBlockReportsButKeepsTheData) {
  TKDBMemoryManager mm;
  void* p = mm.GetMem(4);
  std::memcpy(p, "abc", 4);
  // This write lands on the tail guard, one byte past the 4 user bytes.
  Bytes(p)[4] = 0;
  // Unlike free, realloc of an overrun block still moves the data to the new 8-byte block and
  // updates the total before raising 30137 wrapped in 30014.
  EXPECT_EQ(KDBRaisedBy([&] { mm.ReallocMem(p, 8); }), (TKDBRaised{30014, "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: 30014"}));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(static_cast<char*>(p), "abc");
  EXPECT_EQ(mm.TotalMemAllocated(), 8);
  mm.FreeMem(p);
}

TEST(KDBMemoryManager, ThresholdTablePicksTheMethodByTotalSize) {
  // The first entry whose bound is at least the user size plus 13 bytes of overhead picks the
  // method. For example, 51 + 13 = 64 takes mmVirtualMemory, while 52 + 13 = 65 and 500 + 13 take
  // mmFixedGlobal. 2000 + 13 reaches the last entry, whose method 7 is unknown.
  const TKDBMemoryThreshold thresholds[] = {{64, mmVirtualMemory}, {1000, mmFixedGlobal}, {2147483647, 7}};
  TKDBMemoryManager mm(0, thresholds);
  void* small = mm.AllocMem(51);  // 64 bytes with the overhead
  void* medium = mm.GetMem(52);
  EXPECT_EQ(Bytes(small)[-5], mmVirtualMemory);
  EXPECT_EQ(Bytes(medium)[-5], mmFixedGlobal);
  std::memset(small, 0x11, 51);
  mm.ReallocMem(small, 500);  // moves to the free store
  EXPECT_EQ(Bytes(small)[-5], mmFixedGlobal);
  // Reallocating across methods copies the old user bytes into the new block.
  EXPECT_EQ(Bytes(small)[50], 0x11);
  mm.FreeMem(small);
  mm.FreeMem(medium);

  // An unknown method raises 30340 wrapped in 30015, and nothing is counted in the total.
  EXPECT_EQ(KDBRaisedBy([&] { mm.GetMem(2000); }), (TKDBRaised{30015, "GetMem error: Unknown GetMem method type: 7 - Native error: 30340 - Native error: 30015"}));
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(KDBMemoryManager, FreeMemorySizeIsCappedByTheLimit) {
  TKDBMemoryManager mm;
  const int64_t systemFree = mm.GetFreeMemorySize();
  EXPECT_GT(systemFree, 0);
  mm.SetMaxMemorySize(4096);
  // With a limit set and nothing allocated, the reported free size is the limit rather than the
  // system's free memory.
  EXPECT_EQ(mm.GetFreeMemorySize(), 4096);
}

// Four threads each run 500 get/realloc/free rounds on one shared manager. Ending at exactly 0
// requires that no update to the shared total is lost.
TEST(KDBMemoryManager, ConcurrentBlocksKeepAnExactTotal) {
  TKDBMemoryManager mm;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&mm, t] {
      for (int i = 1; i <= 500; ++i) {
        void* p = mm.GetMem(i + t);
        mm.ReallocMem(p, i + t + 3);
        mm.FreeMem(p);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(KDBMemoryManager, ProcessWideInstanceHasNoLimit) {
  // Each call returns the same instance. Other code may already hold blocks in it, so the test
  // checks the change in the total, not its value.
  TKDBMemoryManager& mm = KDBMemoryManager();
  EXPECT_EQ(&mm, &KDBMemoryManager());
  EXPECT_EQ(mm.MaxMemorySize(), 0);
  const int64_t before = mm.TotalMemAllocated();
  void* p = mm.AllocMem(128);
  EXPECT_EQ(mm.TotalMemAllocated(), before + 128);
  mm.FreeMem(p);
}

}  // namespace
