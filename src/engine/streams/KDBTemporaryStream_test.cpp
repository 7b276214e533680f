/*
 * Tests when the temporary stream moves from memory to a temporary file: a write that ends exactly
 * at the limit stays in memory, one more byte moves it, and so does a distant write or a large
 * SetSize. It also checks the file's name, content and deletion, and that disabled temporary files
 * keep everything in memory. TTestTempFolder makes the test folder the temporary folder, so Files
 * lists the created files.
 */
#include "engine/streams/KDBTemporaryStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "KDBStreamsTestSupport.h"

namespace {

// Rewinds and reads the whole stream, leaving the position at the end.
std::vector<uint8_t> Contents(TKDBStream& stream) {
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
  stream.Seek(0, TKDBSeekOrigin::Beginning);
  stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

TEST(TKDBTemporaryStream, MovesToATemporaryFilePastTheMemoryLimit) {
  TTestTempFolder folder;
  const std::vector<uint8_t> data = RandomBytes(KDBTemporaryStreamMemoryLimit + 1);
  std::string path;
  {
    TKDBTemporaryStream stream;
    stream.WriteBuffer(data.data(), KDBTemporaryStreamMemoryLimit - 10);
    stream.Seek(-5, TKDBSeekOrigin::Current);
    stream.WriteBuffer(data.data() + KDBTemporaryStreamMemoryLimit - 15, 15);
    // The overlapping write ends exactly at the limit: the larger of the old size and position
    // plus count equals the limit, which is not above it.
    EXPECT_TRUE(stream.InMemory()) << "exactly the limit stays in memory";
    EXPECT_TRUE(folder.Files().empty());

    // One byte past the limit moves the bytes to a temporary file before the write goes there.
    stream.WriteBuffer(data.data() + KDBTemporaryStreamMemoryLimit, 1);
    EXPECT_FALSE(stream.InMemory());
    path = stream.FileName();
    EXPECT_EQ(folder.Files(), std::vector<std::string>{std::filesystem::path(path).filename()});
    EXPECT_EQ(path.substr(0, folder.Path().size() + 4), folder.Path() + "/KDB");
    EXPECT_EQ(stream.Position(), KDBTemporaryStreamMemoryLimit + 1) << "the file continues at the same position";
    EXPECT_EQ(std::filesystem::file_size(path), data.size());
    EXPECT_EQ(Contents(stream), data);
    stream.SetSize(10);
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(std::filesystem::file_size(path), 10u) << "everything goes to the file now";
  }
  // Freeing the stream deleted its temporary file.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(folder.Files().empty());
}

TEST(TKDBTemporaryStream, AWriteOrSizeFarBeyondTheEndMovesToo) {
  TTestTempFolder folder;
  TKDBTemporaryStream seeking;
  seeking.WriteBuffer("head", 4);
  seeking.Seek(KDBTemporaryStreamMemoryLimit, TKDBSeekOrigin::Beginning);
  // The write would end at the limit plus 4, so the stream moves to a file although memory holds
  // only 4 bytes.
  seeking.WriteBuffer("tail", 4);
  EXPECT_FALSE(seeking.InMemory());
  EXPECT_EQ(seeking.GetSize(), KDBTemporaryStreamMemoryLimit + 4);

  TKDBTemporaryStream sized;
  sized.SetSize(KDBTemporaryStreamMemoryLimit + 1);
  EXPECT_FALSE(sized.InMemory());
  EXPECT_EQ(folder.Files().size(), 2u);
}

TEST(TKDBTemporaryStream, StaysInMemoryWithTemporaryFilesDisabled) {
  TTestTempFolder folder;
  const std::vector<uint8_t> data = TextBytes(3 * KDBTemporaryStreamMemoryLimit);
  TKDBTemporaryStream stream(true);
  stream.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_TRUE(stream.InMemory());
  EXPECT_TRUE(stream.FileName().empty());
  EXPECT_TRUE(folder.Files().empty());
  EXPECT_EQ(Contents(stream), data);
}

}  // namespace
