/*
 * Tests the memory stream's allocation policy, its reads, writes and seeks, positions outside its
 * bytes, adopting a block, preallocation and the size limit, checking results through GetSize,
 * AllocatedBufferSize, Memory and ReadAll.
 */
#include "engine/streams/KDBMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KDBStreamsTestSupport.h"

namespace {

std::string ReadAll(TKDBStream& stream) {
  // Reads GetSize bytes from the beginning and leaves the position at the end.
  std::string bytes(static_cast<size_t>(stream.GetSize()), '\0');
  stream.Seek(0, TKDBSeekOrigin::Beginning);
  EXPECT_EQ(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
  return bytes;
}

TEST(TKDBMemoryStream, AllocationGrowsToTwiceTheSizeAndNeverShrinks) {
  TKDBMemoryStream stream;
  EXPECT_EQ(stream.Memory(), nullptr);
  stream.SetSize(10);
  EXPECT_EQ(stream.AllocatedBufferSize(), 10) << "the first block is exact";
  stream.SetSize(11);
  // 11 is more than the allocation of 10, so the block grows to 2 × 11.
  EXPECT_EQ(stream.AllocatedBufferSize(), 22);
  stream.SetSize(5);
  EXPECT_EQ(stream.GetSize(), 5);
  EXPECT_EQ(stream.AllocatedBufferSize(), 22);
  stream.SetSize(0);
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.AllocatedBufferSize(), 0);
}

TEST(TKDBMemoryStream, WritesReadsAndSeeks) {
  TKDBMemoryStream stream;
  EXPECT_EQ(stream.Write("hello world", 11), 11);
  EXPECT_EQ(stream.Position(), 11);
  // End minus 5 on 11 bytes is position 6.
  EXPECT_EQ(stream.Seek(-5, TKDBSeekOrigin::End), 6);
  char part[16] = {};
  EXPECT_EQ(stream.Read(part, 16), 5) << "a read stops at the end";
  EXPECT_STREQ(part, "world");
  EXPECT_EQ(stream.Read(part, 1), 0) << "nothing at the end";
  EXPECT_EQ(stream.Seek(-3, TKDBSeekOrigin::Current), 8);
  EXPECT_EQ(stream.Write("LD!", 3), 3);
  EXPECT_EQ(ReadAll(stream), "hello woLD!");
  EXPECT_EQ(stream.Read(part, 0), 0);
  EXPECT_EQ(stream.Write(part, 0), 0);
}

TEST(TKDBMemoryStream, PositionsOutsideTheBytes) {
  TKDBMemoryStream stream;
  stream.Write("abc", 3);
  EXPECT_EQ(stream.Seek(-10, TKDBSeekOrigin::Beginning), -10) << "positions are not limited";
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  // Write refuses a negative position and answers 0.
  EXPECT_EQ(stream.Write("x", 1), 0);
  stream.Seek(6, TKDBSeekOrigin::Beginning);
  EXPECT_EQ(stream.Write("z", 1), 1);
  // The size was 3, so the write at 6 grows it to 7, and SetSize zero-fills positions 3 to 5.
  EXPECT_EQ(ReadAll(stream), std::string("abc\0\0\0z", 7)) << "the gap reads as zero bytes";
  stream.Seek(100, TKDBSeekOrigin::Beginning);
  stream.SetSize(4);
  EXPECT_EQ(stream.Position(), 4) << "a position beyond a new size is lowered to it";
  stream.SetSize(8);
  // Position 6 held 'z' before the shrink to 4; the allocation of 14 still covers size 8, and
  // growing zeroes positions 4 to 7 again.
  EXPECT_EQ(ReadAll(stream), std::string("abc\0\0\0\0\0", 8)) << "grown bytes read as 0, also where old bytes were";
}

TEST(TKDBMemoryStream, AdoptsABlockOrStartsWithAnAllocation) {
  void* block = KDBMemoryManager().GetMem(4);
  std::memcpy(block, "data", 4);
  {
    TKDBMemoryStream adopted(block);
    EXPECT_EQ(adopted.GetSize(), 4);
    EXPECT_EQ(adopted.AllocatedBufferSize(), 4);
    // The block's own size, 4, becomes the stream's size, and the stream frees the block at the
    // end of this scope.
    EXPECT_EQ(ReadAll(adopted), "data");
  }
  TKDBMemoryStream preallocated(nullptr, 100);
  EXPECT_EQ(preallocated.GetSize(), 0);
  EXPECT_EQ(preallocated.AllocatedBufferSize(), 100);
  const void* memory = preallocated.Memory();
  preallocated.Write(TextBytes(100).data(), 100);
  // 100 bytes fit the allocation of 100 exactly, so SetSize only zero-fills and sets the size.
  EXPECT_EQ(preallocated.Memory(), memory) << "no reallocation within the allocation";
}

TEST(TKDBMemoryStream, RefusesSizesBeyondItsLimit) {
  TKDBMemoryStream stream;
  EXPECT_THROW(stream.SetSize(int64_t{1} << 31), EKDBStreamError);
  stream.Seek(KDBMaxMemoryStreamSize, TKDBSeekOrigin::Beginning);
  // Position plus 1 is above the maximum, so Write answers 0 before it grows anything.
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_EQ(stream.GetSize(), 0);
}

}  // namespace
