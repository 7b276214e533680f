/*
 * Tests the base stream's copy and buffer helpers with memory and file streams. It checks chunking
 * and progress, the positions put back after a copy, file round trips, and the coded errors for a
 * block size of 0 and for short reads and writes. TShortStream and TSmallStream produce short
 * transfers on purpose.
 */
#include "engine/streams/KDBStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KDBRaised.h"
#include "KDBStreamsTestSupport.h"
#include "engine/streams/KDBFileStream.h"
#include "engine/streams/KDBMemoryStream.h"

namespace {

std::vector<uint8_t> Contents(TKDBStream& stream) {
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
  const int64_t position = stream.Position();
  stream.Seek(0, TKDBSeekOrigin::Beginning);
  stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.Seek(position, TKDBSeekOrigin::Beginning);
  return bytes;
}

// A memory stream that claims more bytes than it delivers.
class TShortStream : public TKDBMemoryStream {
 public:
  // GetSize claims 10 bytes more than Read can deliver, so copies driven by GetSize run short.
  int64_t GetSize() const override { return TKDBMemoryStream::GetSize() + 10; }
};

struct TProgressLog {
  std::vector<double> Percents;
  TKDBNoCancelProgressEvent Handler() {
    // The handler captures the log by pointer, so the log must outlive the stream's use of it.
    return [this](TKDBStream&, double percent) { Percents.push_back(percent); };
  }
};

TEST(TKDBStreamCopy, SaveCopiesEverythingInChunksAndKeepsBothPositions) {
  const std::vector<uint8_t> data = TextBytes(250);
  TKDBMemoryStream source;
  source.WriteBuffer(data.data(), 250);
  source.Seek(17, TKDBSeekOrigin::Beginning);
  source.SetBlockSize(100);
  TProgressLog progress;
  source.SetOnProgress(progress.Handler());
  TKDBMemoryStream target;
  target.WriteBuffer("head", 4);

  source.SaveToStream(target);

  std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(Contents(target), expected) << "written at the target's position";
  EXPECT_EQ(source.Position(), 17);
  EXPECT_EQ(target.Position(), 4);
  // 250 bytes in blocks of 100 are chunks of 100, 100 and 50, reporting 40, 80 and 100 between the
  // first 0 and the final 100.
  EXPECT_EQ(progress.Percents, (std::vector<double>{0, 40, 80, 100, 100}));
}

TEST(TKDBStreamCopy, LoadReplacesTheContentWithAPartOfTheSource) {
  const std::vector<uint8_t> data = TextBytes(300);
  TKDBMemoryStream source;
  source.WriteBuffer(data.data(), 300);
  TKDBMemoryStream target;
  target.WriteBuffer("old content that goes away", 26);
  target.SetBlockSize(64);
  TProgressLog progress;
  target.SetOnProgress(progress.Handler());

  target.LoadFromStreamWithPosition(source, 100, 150);

  EXPECT_EQ(Contents(target), std::vector<uint8_t>(data.begin() + 150, data.begin() + 250));
  // The source was at its end, 300, before the load and is put back there.
  EXPECT_EQ(source.Position(), 300);
  // 214 and 250 are the source's positions after the chunks of 64 and 36 bytes that start at 150.
  EXPECT_EQ(progress.Percents, (std::vector<double>{0, 100.0 * 214 / 300, 250.0 / 3, 100}))
      << "loading reports the source's position";
  target.LoadFromStream(source);
  EXPECT_EQ(Contents(target), data);
}

TEST(TKDBStreamCopy, FilesRoundTrip) {
  TTestTempFolder folder;
  const std::vector<uint8_t> data = RandomBytes(250000);
  TKDBMemoryStream source;
  source.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  source.SaveToFile(folder.File("copy.bin"));
  source.SaveToFile(folder.File("copy.bin"));
  TKDBMemoryStream loaded;
  loaded.LoadFromFile(folder.File("copy.bin"));
  EXPECT_EQ(Contents(loaded), data) << "saving again replaced the file";
  // Opening a missing file raises the file stream's error 10105 before anything loads.
  EXPECT_EQ(KDBRaisedBy([&] { loaded.LoadFromFile(folder.File("missing.bin")); }), (TKDBRaised{10105, "Cannot open file. FileName = " + folder.File("missing.bin") + ", Mode = 32 - Native error: 10105"}));
}

TEST(TKDBStreamCopy, Errors) {
  TTestTempFolder folder;
  TKDBMemoryStream memory;
  memory.WriteBuffer("some bytes", 10);
  TKDBMemoryStream other;
  memory.SetBlockSize(0);
  EXPECT_EQ(KDBRaisedBy([&] { memory.SaveToStream(other); }), (TKDBRaised{10418, "Stream block size = 0 is not allowed - Native error: 10418"}));
  EXPECT_EQ(KDBRaisedBy([&] { memory.LoadFromStream(other); }), (TKDBRaised{10419, "Stream block size = 0 is not allowed - Native error: 10419"}));
  memory.SetBlockSize(4);

  TShortStream shortStream;
  shortStream.WriteBuffer("abcdef", 6);
  shortStream.SetBlockSize(4);
  // The short stream claims 16 bytes but holds 6; with a block size of 4, the second chunk, at
  // position 4, reads only 2.
  EXPECT_EQ(KDBRaisedBy([&] { shortStream.SaveToStream(other); }), (TKDBRaised{10146, "Cannot read from stream. Position = 4, Stream size = 16, Block size = 4, Bytes Read = 2 - Native error: 10146"}));
  other.SetBlockSize(4);
  // 12 bytes are asked of a 10-byte source: the chunks at 0 and 4 succeed, and the one at 8 reads
  // 2.
  EXPECT_EQ(KDBRaisedBy([&] { other.LoadFromStreamWithPosition(memory, 12, 0); }), (TKDBRaised{10148, "Cannot read from stream. Position = 8, Stream size = 10, Block size = 4, Bytes Read = 2 - Native error: 10148"}));

  memory.SaveToFile(folder.File("read-only.bin"));
  TKDBFileStream readOnly(folder.File("read-only.bin"), fmOpenRead | fmShareDenyNone);
  // The file is opened only for reading, so the first write moves 0 bytes.
  EXPECT_EQ(KDBRaisedBy([&] { memory.SaveToStream(readOnly); }), (TKDBRaised{10147, "Cannot write to stream. Position = 0, Stream size = 10, Block size = 4, Bytes Write = 0 - Native error: 10147"}));

  TSmallStream small(6);
  small.SetBlockSize(4);
  // Loading uses the target's block size of 4; with room 6, the second chunk, at 4, writes only 2.
  EXPECT_EQ(KDBRaisedBy([&] { small.LoadFromStream(memory); }), (TKDBRaised{10149, "Cannot write to stream. Position = 4, Stream size = 6, Block size = 4, Bytes Write = 2 - Native error: 10149"}));
}

TEST(TKDBStreamCopy, BufferHelpersAndCopyFrom) {
  TKDBMemoryStream source;
  source.WriteBuffer("0123456789", 10);
  char bytes[4];
  source.Seek(8, TKDBSeekOrigin::Beginning);
  EXPECT_THROW(source.ReadBuffer(bytes, 4), EKDBStreamError);
  TSmallStream small(2);
  EXPECT_THROW(small.WriteBuffer("abc", 3), EKDBStreamError);

  TKDBMemoryStream target;
  target.SetBlockSize(3);
  TProgressLog progress;
  target.SetOnProgress(progress.Handler());
  // Count 0 rewinds the source and copies all 10 bytes, which leaves the target at position 10.
  EXPECT_EQ(target.CopyFrom(source, 0), 10) << "0 copies the whole source";
  source.Seek(2, TKDBSeekOrigin::Beginning);
  EXPECT_EQ(target.CopyFrom(source, 4), 4);
  std::string copied(14, '\0');
  target.Seek(0, TKDBSeekOrigin::Beginning);
  target.ReadBuffer(copied.data(), 14);
  EXPECT_EQ(copied, "01234567892345");
  EXPECT_EQ(progress.Percents.front(), 0);
  EXPECT_EQ(progress.Percents.back(), 100);
  source.Seek(8, TKDBSeekOrigin::Beginning);
  // From position 8 only 2 of the 4 bytes remain, so the Copy kind raises EKDBStreamError.
  EXPECT_THROW(target.CopyFrom(source, 4), EKDBStreamError);
}

}  // namespace
