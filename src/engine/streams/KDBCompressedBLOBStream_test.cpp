/*
 * Tests TKDBCompressedBLOBStream over memory, temporary, file and size-limited underlying streams.
 * Helpers write in cycling piece sizes, read at chosen positions, and walk the stored header chain
 * themselves (StoredBlocks), so that ExpectConsistentChain checks the layout apart from the
 * class's own header list. A parameterized round trip covers algorithms, modes and data that does
 * or does not compress. Fixtures then cover the append-only rule, values behind other bytes,
 * shrinking and growing, default block sizes, damaged or truncated values, and failures of the
 * underlying stream, matching exact error codes and messages.
 */
#include "engine/streams/KDBCompressedBLOBStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "KDBRaised.h"
#include "KDBStreamsTestSupport.h"
#include "engine/streams/KDBChecksum.h"
#include "engine/streams/KDBFileStream.h"
#include "engine/streams/KDBTemporaryStream.h"

namespace {

// Gives only what a new value starts from; the stream fills in NumBlocks and UncompressedSize as
// it writes.
TKDBBLOBDescriptor Descriptor(TKDBCompressionAlgorithm algorithm, uint8_t mode, int32_t blockSize,
                              int64_t startPosition = 0) {
  TKDBBLOBDescriptor descriptor;
  descriptor.CompressionAlgorithm = algorithm;
  descriptor.CompressionMode = mode;
  descriptor.BlockSize = blockSize;
  descriptor.StartPosition = startPosition;
  return descriptor;
}

// Writes data at the stream's position in pieces of the given sizes, taken in turn.
void WriteInPieces(TKDBStream& stream, const std::vector<uint8_t>& data, std::initializer_list<int32_t> pieces) {
  // Cycles through the pieces until the data runs out. Example: {999, 2} over 2500 bytes writes
  // 999, 2, 999, 2, 498. The ASSERT leaves the helper at the first short write.
  size_t done = 0;
  for (auto piece = pieces.begin(); done < data.size();
       piece = std::next(piece) == pieces.end() ? pieces.begin() : std::next(piece)) {
    const auto size = static_cast<int32_t>(std::min<size_t>(*piece, data.size() - done));
    ASSERT_EQ(stream.Write(data.data() + done, size), size) << "at " << done;
    done += static_cast<size_t>(size);
  }
}

std::vector<uint8_t> ReadAt(TKDBStream& stream, int64_t position, int32_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  stream.Seek(position, TKDBSeekOrigin::Beginning);
  // Shrinks to what Read returned, so a short or empty read shows as a shorter vector.
  bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), count)));
  return bytes;
}

// The whole value in one read, so its size must fit an int32 count.
std::vector<uint8_t> ReadAll(TKDBStream& stream) { return ReadAt(stream, 0, static_cast<int32_t>(stream.GetSize())); }

std::vector<uint8_t> Slice(const std::vector<uint8_t>& data, int64_t from, int64_t count) {
  // Clamped the way a read is: a start beyond the end gives an empty slice.
  from = std::min<int64_t>(from, static_cast<int64_t>(data.size()));
  count = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - from);
  return {data.begin() + from, data.begin() + from + count};
}

struct TStoredBlock {
  int64_t Position;
  TKDBCompressedStreamBlockHeader Header;
};

// The block headers as they lie in the underlying stream, found by walking the chain.
std::vector<TStoredBlock> StoredBlocks(TKDBStream& underlying, const TKDBBLOBDescriptor& descriptor) {
  std::vector<TStoredBlock> blocks;
  int64_t position = descriptor.StartPosition;
  // Follows each header's OffsetToNextHeader from StartPosition, as LoadBlockList does, without
  // the stream's own list.
  for (int64_t i = 0; i < descriptor.NumBlocks; ++i) {
    std::array<uint8_t, KDBBlockHeaderSize> bytes;
    underlying.Seek(position, TKDBSeekOrigin::Beginning);
    underlying.ReadBuffer(bytes.data(), KDBBlockHeaderSize);
    blocks.push_back({position, KDBDecodeBlockHeader(bytes)});
    position += blocks.back().Header.OffsetToNextHeader;
  }
  return blocks;
}

// Checks the stored chain against the value: every header links to the next by CompressedSize +
// 20, every block but the last is full, every CRC is that of the block's bytes, and the
// underlying stream ends behind the last block.
void ExpectConsistentChain(TKDBStream& underlying, const TKDBBLOBDescriptor& descriptor,
                           const std::vector<uint8_t>& value) {
  const std::vector<TStoredBlock> blocks = StoredBlocks(underlying, descriptor);
  const int64_t blockSize = descriptor.BlockSize;
  // Rounds up. Example: 2300 bytes with B = 1000 need 3 blocks.
  ASSERT_EQ(descriptor.NumBlocks, (static_cast<int64_t>(value.size()) + blockSize - 1) / blockSize);
  ASSERT_EQ(descriptor.UncompressedSize, static_cast<int64_t>(value.size()));
  int64_t end = descriptor.StartPosition;
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "block " << i);
    const TKDBCompressedStreamBlockHeader& header = blocks[i].Header;
    EXPECT_EQ(header.OffsetToNextHeader, header.CompressedSize + KDBBlockHeaderSize);
    const std::vector<uint8_t> bytes = Slice(value, static_cast<int64_t>(i) * blockSize, blockSize);
    EXPECT_EQ(header.UncompressedSize, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(header.Crc32, KDBPageCheckCRC(bytes.data(), bytes.size()));
    end = blocks[i].Position + header.OffsetToNextHeader;
  }
  // For an empty value, end stays at StartPosition.
  EXPECT_EQ(underlying.GetSize(), end);
}

// --- every algorithm, several modes, data that compresses and data that does not ----------------

struct TCase {
  TKDBCompressionAlgorithm Algorithm;
  uint8_t Mode;
  bool Random;
  int32_t BlockSize;
  // The value's length, in bytes.
  size_t Size;
};

class TCompressedRoundTrip : public testing::TestWithParam<TCase> {};

TEST_P(TCompressedRoundTrip, WritesInPiecesReadsAnywhereAndReopens) {
  const TCase c = GetParam();
  TTestTempFolder folder;
  const std::vector<uint8_t> data = c.Random ? RandomBytes(c.Size) : TextBytes(c.Size);
  TKDBTemporaryStream underlying;
  TKDBCompressedBLOBStream stream(underlying, false, true, Descriptor(c.Algorithm, c.Mode, c.BlockSize));
  // Pieces of 1 and B - 1 fill the first block exactly; B + 904 and 2B cross block edges, so both
  // AppendBytes paths are taken.
  WriteInPieces(stream, data, {1, c.BlockSize - 1, 7, c.BlockSize + 904, 13, 2 * c.BlockSize, 333});

  EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(stream.Position(), stream.GetSize());
  ExpectConsistentChain(underlying, stream.BLOBDescriptor(), data);
  EXPECT_EQ(ReadAll(stream), data);
  const int64_t size = stream.GetSize();
  // Block edges, a position inside the fourth block, and the last 5000 bytes; counts up to 20000
  // span several blocks.
  for (int64_t position : {int64_t{0}, int64_t{1}, int64_t{c.BlockSize - 1}, int64_t{c.BlockSize},
                           int64_t{3 * c.BlockSize + 17}, size - 5000, size - 1}) {
    for (int32_t count : {1, 3, c.BlockSize + 1, 20000}) {
      EXPECT_EQ(ReadAt(stream, position, count), Slice(data, position, count)) << position << " " << count;
    }
  }
  // Reading at the end gives nothing and is not an error.
  EXPECT_TRUE(ReadAt(stream, size, 10).empty());

  EXPECT_EQ(stream.GetCompressedSize(), underlying.GetSize());
  // Random bytes barely compress, so the rate stays below 1 percent. Text in a mode above 0 saves
  // over half.
  if (c.Random) {
    EXPECT_LT(stream.GetCompressionRate(), 1.0);
  } else if (c.Mode > 0) {
    EXPECT_GT(stream.GetCompressionRate(), 50.0);
  }

  // The reopened stream knows only the descriptor, so the same size and rate show that the header
  // chain alone describes the value.
  TKDBCompressedBLOBStream reopened(underlying, false, false, stream.BLOBDescriptor());
  EXPECT_EQ(reopened.GetSize(), size);
  EXPECT_EQ(reopened.BLOBDescriptor(), stream.BLOBDescriptor());
  EXPECT_EQ(ReadAll(reopened), data);
  EXPECT_DOUBLE_EQ(reopened.GetCompressionRate(), stream.GetCompressionRate());
}

// 41083 = 10 x 4096 + 123, so every case ends in a partial block; 1300000 = 4 x 262144 + 251424.
INSTANTIATE_TEST_SUITE_P(, TCompressedRoundTrip,
                         testing::Values(TCase{acaZLIB, 0, false, 4096, 41083}, TCase{acaZLIB, 6, false, 4096, 41083},
                                         TCase{acaZLIB, 9, true, 4096, 41083}, TCase{acaBZIP, 1, false, 4096, 41083},
                                         TCase{acaBZIP, 9, true, 4096, 41083}, TCase{acaPPM, 0, false, 4096, 41083},
                                         TCase{acaPPM, 6, true, 4096, 41083}, TCase{acaPPM, 9, false, 4096, 41083},
                                         // past the temporary stream's memory limit
                                         TCase{acaPPM, 3, true, 262144, 1300000}));

// --- appending ------------------------------------------------------------------------------

class TCompressedStreamTest : public testing::Test {
 protected:
  // Small enough that a few thousand bytes span several blocks.
  static constexpr int32_t B = 1000;
  TKDBMemoryStream FUnderlying;
};

TEST_F(TCompressedStreamTest, FullBlocksAndAppendsToTheLastBlock) {
  const std::vector<uint8_t> data = TextBytes(3 * B + 2);
  TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(acaZLIB, 5, B));
  stream.WriteBuffer(data.data(), 3 * B);
  // Exactly 3000 bytes leave no partial block.
  EXPECT_EQ(stream.BLOBDescriptor().NumBlocks, 3) << "k x B bytes are k full blocks";
  stream.WriteBuffer(data.data() + 3 * B, 1);
  // The 3001st byte opens a fourth block of 1 byte.
  EXPECT_EQ(stream.BLOBDescriptor().NumBlocks, 4);
  const std::vector<TStoredBlock> before = StoredBlocks(FUnderlying, stream.BLOBDescriptor());
  EXPECT_EQ(before.back().Header.UncompressedSize, 1);

  stream.WriteBuffer(data.data() + 3 * B + 1, 1);
  EXPECT_EQ(stream.BLOBDescriptor().NumBlocks, 4) << "the partial last block takes the byte";
  const std::vector<TStoredBlock> after = StoredBlocks(FUnderlying, stream.BLOBDescriptor());
  EXPECT_EQ(after.back().Position, before.back().Position) << "rewritten in place";
  EXPECT_EQ(after.back().Header.UncompressedSize, 2);
  ExpectConsistentChain(FUnderlying, stream.BLOBDescriptor(), data);
  EXPECT_EQ(ReadAll(stream), data);
}

// The value must stay unchanged by a refused write, and a write beyond the end must pad with
// zeros.
TEST_F(TCompressedStreamTest, WritesBeforeTheEndAreRefusedAndBeyondItFillTheGap) {
  std::vector<uint8_t> value = TextBytes(1500);
  TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(acaBZIP, 2, B));
  stream.WriteBuffer(value.data(), 1500);
  stream.Seek(1499, TKDBSeekOrigin::Beginning);
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_EQ(stream.Write("x", 0), 0);
  EXPECT_EQ(ReadAll(stream), value) << "unchanged";

  EXPECT_EQ(stream.Seek(1200, TKDBSeekOrigin::End), 2700) << "a position beyond the end is only recorded";
  EXPECT_EQ(stream.GetSize(), 1500);
  EXPECT_EQ(stream.Write("tail", 4), 4);
  value.resize(2700, 0);
  value.insert(value.end(), {'t', 'a', 'i', 'l'});
  EXPECT_EQ(stream.Position(), 2704);
  EXPECT_EQ(ReadAll(stream), value);
  ExpectConsistentChain(FUnderlying, stream.BLOBDescriptor(), value);
}

TEST_F(TCompressedStreamTest, AValueCanStartBehindOtherBytes) {
  // Only the first 17 characters are written, and they must survive whatever the value stores
  // behind them.
  FUnderlying.WriteBuffer("a header of seventeen", 17);
  const std::vector<uint8_t> data = TextBytes(2500);
  for (TKDBCompressionAlgorithm algorithm : {acaNone, acaPPM}) {
    SCOPED_TRACE(int(algorithm));
    // Each round starts again with only the 17 prefix bytes.
    FUnderlying.SetSize(17);
    TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(algorithm, 4, B, 17));
    WriteInPieces(stream, data, {999, 2});
    char head[17];
    FUnderlying.Seek(0, TKDBSeekOrigin::Beginning);
    FUnderlying.ReadBuffer(head, 17);
    EXPECT_EQ(std::string(head, 17), "a header of seven");
    // PPM stores 1000, 1000 and 500 bytes in three blocks; a plain value has none.
    EXPECT_EQ(stream.BLOBDescriptor().NumBlocks, algorithm == acaNone ? 0 : 3);
    EXPECT_EQ(stream.BLOBDescriptor().UncompressedSize, 2500);
    TKDBCompressedBLOBStream reopened(FUnderlying, false, false, stream.BLOBDescriptor());
    EXPECT_EQ(ReadAll(reopened), data);
    EXPECT_EQ(ReadAt(reopened, 2400, 500), Slice(data, 2400, 500));
  }
}

// With acaNone the underlying stream must hold the value's bytes unchanged, overwriting is
// allowed, and SetSize cuts the underlying stream directly.
TEST_F(TCompressedStreamTest, WithoutCompressionTheBytesAreStoredAsTheyAre) {
  const std::vector<uint8_t> data = RandomBytes(3000);
  TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(acaNone, 0, B));
  WriteInPieces(stream, data, {1234});
  EXPECT_EQ(ReadAll(FUnderlying), data);
  stream.Seek(10, TKDBSeekOrigin::Beginning);
  EXPECT_EQ(stream.Write("over", 4), 4) << "overwriting is allowed without compression";
  EXPECT_EQ(stream.Position(), 14);
  stream.SetSize(100);
  // With StartPosition 0 the underlying stream's size equals the value's size.
  EXPECT_EQ(FUnderlying.GetSize(), 100);
  EXPECT_EQ(stream.Position(), 14);
  EXPECT_EQ(stream.GetCompressionRate(), 0);
  std::vector<uint8_t> expected = Slice(data, 0, 100);
  std::copy_n("over", 4, expected.begin() + 10);
  EXPECT_EQ(ReadAll(stream), expected);
}

// --- shrinking and growing ------------------------------------------------------------------

TEST_F(TCompressedStreamTest, ShrinkingRecompressesTheLastBlockAndCutsTheStream) {
  // Cuts from 5500 to 2300, grows to 4010, cuts to 2000, then appends after reopening, for each
  // compressing algorithm.
  for (TKDBCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    SCOPED_TRACE(int(algorithm));
    FUnderlying.SetSize(0);
    std::vector<uint8_t> value = TextBytes(5 * B + 500);
    TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(algorithm, 3, B));
    stream.WriteBuffer(value.data(), static_cast<int32_t>(value.size()));

    // 2300 bytes: two full blocks and a recompressed one of 300.
    stream.SetSize(2 * B + 300);
    value.resize(2 * B + 300);
    EXPECT_EQ(stream.BLOBDescriptor().NumBlocks, 3);
    EXPECT_EQ(stream.Position(), 2 * B + 300) << "the position is lowered to the new size";
    ExpectConsistentChain(FUnderlying, stream.BLOBDescriptor(), value);
    EXPECT_EQ(ReadAll(stream), value);

    // Growing to 4010 leaves five blocks, the last holding 10 zero bytes.
    stream.SetSize(4 * B + 10);
    value.resize(4 * B + 10, 0);
    ExpectConsistentChain(FUnderlying, stream.BLOBDescriptor(), value);
    EXPECT_EQ(ReadAll(stream), value) << "growing adds zero bytes";

    // 2000 is a multiple of B, so the cut leaves exactly two full blocks and no rewritten block.
    stream.SetSize(2 * B);
    value.resize(2 * B);
    EXPECT_EQ(stream.BLOBDescriptor().NumBlocks, 2);
    ExpectConsistentChain(FUnderlying, stream.BLOBDescriptor(), value);

    TKDBCompressedBLOBStream reopened(FUnderlying, false, false, stream.BLOBDescriptor());
    EXPECT_DOUBLE_EQ(reopened.GetCompressionRate(), stream.GetCompressionRate());
    reopened.Seek(0, TKDBSeekOrigin::End);
    // "more" goes into a new third block of 4 bytes, behind block 1's stored end.
    reopened.WriteBuffer("more", 4);
    value.insert(value.end(), {'m', 'o', 'r', 'e'});
    ExpectConsistentChain(FUnderlying, reopened.BLOBDescriptor(), value);
    EXPECT_EQ(ReadAll(reopened), value);

    // Cutting to 0 at StartPosition 0 leaves the underlying stream empty.
    reopened.SetSize(0);
    EXPECT_EQ(reopened.GetSize(), 0);
    EXPECT_EQ(reopened.BLOBDescriptor().NumBlocks, 0);
    EXPECT_EQ(FUnderlying.GetSize(), 0);
  }
}

TEST_F(TCompressedStreamTest, ABlockSizeOfZeroTakesTheModesDefault) {
  const std::vector<uint8_t> data = TextBytes(102401);
  // A BlockSize of 0 must be replaced by the mode's default when the value is created and also
  // when it is reopened.
  TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(acaZLIB, 0, 0));
  // ZLIB mode 0 defaults to 102400, so 102401 bytes take a second block of 1 byte.
  EXPECT_EQ(stream.BLOBDescriptor().BlockSize, 102400);
  stream.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(stream.BLOBDescriptor().NumBlocks, 2);
  TKDBMemoryStream other;
  // BZIP mode 5 defaults to 1048576.
  EXPECT_EQ(TKDBCompressedBLOBStream(other, false, true, Descriptor(acaBZIP, 5, 0)).BLOBDescriptor().BlockSize,
            1048576);
  TKDBBLOBDescriptor stored = stream.BLOBDescriptor();
  stored.BlockSize = 0;
  TKDBCompressedBLOBStream reopened(FUnderlying, false, false, stored);
  EXPECT_EQ(ReadAll(reopened), data) << "an existing value opened without a block size uses the default too";
}

// A value that repeats itself 300 000 bytes back, beyond the smallest LZMA2 dictionary (256 KiB),
// makes the third algorithm refer that far back whenever its mode and the block allow it.
TEST_F(TCompressedStreamTest, ThePPMCoderReadsBackLongMatchesInEveryMode) {
  // 600000 bytes in all: a random half followed by a copy of it.
  std::vector<uint8_t> value = RandomBytes(300000);
  value.insert(value.end(), value.begin(), value.end());
  for (uint8_t mode = 0; mode <= 10; ++mode) {
    // 0 picks the mode's default; 1048576 holds the whole value in one block.
    for (int32_t blockSize : {0, 1048576}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " block size " << blockSize);
      FUnderlying.SetSize(0);
      TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(acaPPM, mode, blockSize));
      stream.WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
      TKDBCompressedBLOBStream reopened(FUnderlying, false, false, stream.BLOBDescriptor());
      std::vector<uint8_t> read;
      EXPECT_NO_THROW(read = ReadAll(reopened));
      EXPECT_EQ(read, value);
      // Only when one block holds both halves and the mode compresses can the repeat be found.
      if (stream.BLOBDescriptor().BlockSize > 300000 && mode > 0) {
        EXPECT_LT(reopened.GetCompressedSize(), 400000) << "the repeat inside the first block was coded as a match";
      }
    }
  }
}

// --- damaged and truncated values -----------------------------------------------------------

class TDamagedValueTest : public TCompressedStreamTest {
 protected:
  // A value of 2300 text bytes: two full blocks and one of 300 bytes.
  void Build(TKDBCompressionAlgorithm algorithm) {
    // Three blocks of 1000, 1000 and 300 bytes at the start of FUnderlying.
    FValue = TextBytes(2300);
    TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(algorithm, 6, B));
    stream.WriteBuffer(FValue.data(), 2300);
    FDescriptor = stream.BLOBDescriptor();
    FBlocks = StoredBlocks(FUnderlying, FDescriptor);
  }
  // Overwrites stored bytes in place, leaving the stream's size alone.
  void Patch(int64_t position, const void* bytes, int32_t count) {
    FUnderlying.Seek(position, TKDBSeekOrigin::Beginning);
    FUnderlying.WriteBuffer(bytes, count);
  }
  void PatchHeader(size_t block, const TKDBCompressedStreamBlockHeader& header) {
    // Re-encodes a changed header over the stored one, so only the listed fields differ.
    const auto bytes = KDBEncodeBlockHeader(header);
    Patch(FBlocks[block].Position, bytes.data(), KDBBlockHeaderSize);
  }

  std::vector<uint8_t> FValue;
  TKDBBLOBDescriptor FDescriptor;
  std::vector<TStoredBlock> FBlocks;
};

TEST_F(TDamagedValueTest, ACRCMismatchIsRefusedWhenTheBlockIsRead) {
  Build(acaZLIB);
  TKDBCompressedStreamBlockHeader header = FBlocks[1].Header;
  // A one-bit change in the stored CRC makes only block 1 fail.
  header.Crc32 ^= 0x00010000;
  PatchHeader(1, header);
  TKDBCompressedBLOBStream stream(FUnderlying, false, false, FDescriptor);
  EXPECT_EQ(ReadAt(stream, 0, B), Slice(FValue, 0, B)) << "the other blocks stay readable";
  EXPECT_EQ(KDBRaisedBy([&] { ReadAt(stream, B + 10, 5); }), (TKDBRaised{10089, "Decompress buffer failed. CheckSum = " + std::to_string(FBlocks[1].Header.Crc32) +
                     ", Header.Crc32 = " + std::to_string(header.Crc32) + " - Native error: 10089"}));
}

TEST_F(TDamagedValueTest, AlteredDataIsRefusedByEveryAlgorithm) {
  for (TKDBCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    SCOPED_TRACE(int(algorithm));
    FUnderlying.SetSize(0);
    Build(algorithm);
    // A byte position inside block 1's compressed data, about halfway along it.
    const int64_t middle = FBlocks[1].Position + KDBBlockHeaderSize + FBlocks[1].Header.CompressedSize / 2;
    const std::vector<uint8_t> original = ReadAt(FUnderlying, middle, 4);
    const std::vector<uint8_t> flipped = {uint8_t(original[0] ^ 0x55), uint8_t(original[1] ^ 0x0F),
                                          uint8_t(original[2] + 1), uint8_t(original[3] ^ 0x80)};
    Patch(middle, flipped.data(), 4);
    TKDBCompressedBLOBStream stream(FUnderlying, false, false, FDescriptor);
    try {
      ReadAt(stream, B, B);
      ADD_FAILURE() << "damaged block read";
    } catch (const EKDBException& e) {
      // The damage may make decompression fail (10087), change the length (10088), or pass both
      // and fail the CRC (10089).
      EXPECT_TRUE(e.NativeError() >= 10087 && e.NativeError() <= 10089) << e.what();
      EXPECT_THAT(e.what(), testing::StartsWith("Decompress buffer failed."));
    }
  }
}

TEST_F(TDamagedValueTest, AHeaderWithTheWrongLengthIsRefused) {
  Build(acaPPM);
  TKDBCompressedStreamBlockHeader header = FBlocks[2].Header;
  // The data decompresses to 300 bytes, one fewer than claimed.
  header.UncompressedSize = 301;
  PatchHeader(2, header);
  {
    TKDBCompressedBLOBStream stream(FUnderlying, false, false, FDescriptor);
    EXPECT_EQ(KDBRaisedBy([&] { ReadAt(stream, 2000, 10); }), (TKDBRaised{10088, "Decompress buffer failed. UncompSize = 300, Header.UncompSize = 301 - Native error: 10088"}));
  }
  // The output buffer is one byte too small, so decompression itself fails; the message shows the
  // algorithm as 3.
  header.UncompressedSize = 299;
  PatchHeader(2, header);
  TKDBCompressedBLOBStream stream(FUnderlying, false, false, FDescriptor);
  EXPECT_EQ(KDBRaisedBy([&] { ReadAt(stream, 2000, 10); }), (TKDBRaised{10087, "Decompress buffer failed. CompAlg = 3, InSize = " + std::to_string(header.CompressedSize) +
                     ", OutSize = 299 - Native error: 10087"}));
}

TEST_F(TDamagedValueTest, ABrokenChainOrADifferentBlockSizeIsReported) {
  Build(acaZLIB);
  TKDBBLOBDescriptor larger = FDescriptor;
  // With 2000 the second read starts at offset 1000 of block 1, which holds 1000 bytes, so 0 bytes
  // are left and 10090 follows.
  larger.BlockSize = 2 * B;
  {
    TKDBCompressedBLOBStream stream(FUnderlying, false, false, larger);
    EXPECT_EQ(KDBRaisedBy([&] { ReadAll(stream); }), (TKDBRaised{10090, "Cannot read from stream. ReadSize = 0 - Native error: 10090"}));
  }
  TKDBCompressedStreamBlockHeader header = FBlocks[0].Header;
  // An offset below the 20-byte header size breaks the chain, and the constructor throws.
  header.OffsetToNextHeader = 5;
  PatchHeader(0, header);
  EXPECT_EQ(KDBRaisedBy([&] { TKDBCompressedBLOBStream(FUnderlying, false, false, FDescriptor); }), (TKDBRaised{10083, "Cannot set stream position to 5. Position = 5, Size = " + std::to_string(FUnderlying.GetSize()) +
                     " - Native error: 10083"}));
}

TEST_F(TDamagedValueTest, ATruncatedStreamIsRefusedOrRepaired) {
  Build(acaBZIP);
  const std::vector<uint8_t> whole = ReadAll(FUnderlying);
  const int64_t third = FBlocks[2].Position;
  const struct {
    int64_t Cut;
    bool OpensWithoutRepair;
  } cases[] = {{third + 10, false}, {third + KDBBlockHeaderSize + 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Cut);
    FUnderlying.SetSize(0);
    FUnderlying.WriteBuffer(whole.data(), static_cast<int32_t>(c.Cut));
    if (c.OpensWithoutRepair) {
      TKDBCompressedBLOBStream stream(FUnderlying, false, false, FDescriptor);
      // A whole header is enough to open the value without repair, so its full size is claimed;
      // the missing data shows only when it is read.
      EXPECT_EQ(stream.GetSize(), 2300);
      EXPECT_EQ(KDBRaisedBy([&] { ReadAt(stream, 2000, 1); }), (TKDBRaised{10086, "Cannot read from stream. Position = " + std::to_string(third + KDBBlockHeaderSize) +
                         ", Stream size = " + std::to_string(c.Cut) + ", Block size = " +
                         std::to_string(FBlocks[2].Header.CompressedSize) + ", Bytes Read = 5 - Native error: 10086"}));
    } else {
      EXPECT_EQ(KDBRaisedBy([&] { TKDBCompressedBLOBStream(FUnderlying, false, false, FDescriptor); }), (TKDBRaised{10082, "Stream size = " + std::to_string(c.Cut) + " too small. Should be at least = " +
                         std::to_string(third + KDBBlockHeaderSize) + " - Native error: 10082"}));
    }
    // Repair drops block 2 in both cases, leaving 2000 bytes.
    TKDBCompressedBLOBStream repaired(FUnderlying, true, false, FDescriptor);
    EXPECT_EQ(repaired.BLOBDescriptor().NumBlocks, 2);
    EXPECT_EQ(repaired.BLOBDescriptor().UncompressedSize, 2 * B);
    EXPECT_EQ(ReadAll(repaired), Slice(FValue, 0, 2 * B));
    repaired.Seek(0, TKDBSeekOrigin::End);
    // The new block 2 is written where the cut one began, so the chain again matches the whole
    // value.
    repaired.WriteBuffer(FValue.data() + 2 * B, 300);
    ExpectConsistentChain(FUnderlying, repaired.BLOBDescriptor(), FValue);
  }
}

TEST_F(TCompressedStreamTest, AShortPlainValueIsRefusedOrRepaired) {
  FUnderlying.WriteBuffer(TextBytes(60).data(), 60);
  // A plain value 100 bytes long from position 10 needs 110 bytes; only 60 are there.
  TKDBBLOBDescriptor descriptor = Descriptor(acaNone, 0, B, 10);
  descriptor.UncompressedSize = 100;
  EXPECT_EQ(KDBRaisedBy([&] { TKDBCompressedBLOBStream(FUnderlying, false, false, descriptor); }), (TKDBRaised{10081, "Stream size = 60 too small. Should be at least = 110 - Native error: 10081"}));
  TKDBCompressedBLOBStream repaired(FUnderlying, true, false, descriptor);
  // Repair keeps the 50 bytes behind the start.
  EXPECT_EQ(repaired.GetSize(), 50);
  EXPECT_EQ(ReadAll(repaired), Slice(TextBytes(60), 10, 50));
}

// --- failures of the underlying stream ------------------------------------------------------

TEST_F(TCompressedStreamTest, UnderlyingStreamFailures) {
  TTestTempFolder folder;
  // Creates an empty file; the temporary stream is destroyed at the end of this statement.
  TKDBFileStream(folder.File("value.bin"), fmCreate);
  TKDBFileStream readOnly(folder.File("value.bin"), fmOpenRead | fmShareDenyNone);
  // The seek to -5 fails in the constructor with 10103.
  EXPECT_EQ(KDBRaisedBy([&] { TKDBCompressedBLOBStream(readOnly, false, true, Descriptor(acaZLIB, 1, B, -5)); }), (TKDBRaised{10103, "Cannot set stream position to -5. Position = -1, Size = 0 - Native error: 10103"}));
  TKDBCompressedBLOBStream onReadOnly(readOnly, false, true, Descriptor(acaZLIB, 1, B));
  // The 20-byte header cannot be written to a read-only file, so no bytes are written (10100).
  EXPECT_EQ(KDBRaisedBy([&] { onReadOnly.Write("abc", 3); }), (TKDBRaised{10100, "Cannot write to stream. Position = 0, Stream size = 0, Block size = 20, Bytes Write = 0 - Native error: 10100"}));

  // Room for the header and 3 more bytes.
  TSmallStream small(KDBBlockHeaderSize + 3);
  TKDBCompressedBLOBStream onSmall(small, false, true, Descriptor(acaZLIB, 1, B));
  std::vector<uint8_t> compressed;
  // Compresses the same input separately to predict the block size in the message.
  ASSERT_TRUE(KDBCompressBuffer(acaZLIB, 1, reinterpret_cast<const uint8_t*>("abcdef"), 6, compressed));
  EXPECT_EQ(KDBRaisedBy([&] { onSmall.Write("abcdef", 6); }), (TKDBRaised{10101, "Cannot write to stream. Position = 20, Stream size = 23, Block size = " +
                     std::to_string(compressed.size()) + ", Bytes Write = 3 - Native error: 10101"}));
}

TEST_F(TCompressedStreamTest, AnUnknownAlgorithmCannotCompress) {
  TKDBCompressedBLOBStream stream(FUnderlying, false, true, Descriptor(static_cast<TKDBCompressionAlgorithm>(7), 1, B));
  // Compression fails before anything is stored, so the value stays empty.
  EXPECT_EQ(KDBRaisedBy([&] { stream.Write("hello", 5); }), (TKDBRaised{10085, "Compress buffer failed. CompAlg = 7, CompMode = 1, InSize = 5, OutSize = 0 - Native error: 10085"}));
  // Nothing was appended, because CompressBlock throws before any header is written.
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(TCompressedStreamTest, ShrinkingOverAStreamThatRefusesTheRewrite) {
  const std::vector<uint8_t> data = RandomBytes(3 * B);
  TSmallStream small;
  TKDBCompressedBLOBStream stream(small, false, true, Descriptor(acaZLIB, 1, B));
  stream.WriteBuffer(data.data(), 3 * B);
  const int64_t second = StoredBlocks(small, stream.BLOBDescriptor())[1].Position;
  // Room for only 10 bytes at the second block's position, where ShrinkTo rewrites the 20-byte
  // header.
  small.SetRoom(second + 10);
  EXPECT_EQ(KDBRaisedBy([&] { stream.SetSize(B + 500); }), (TKDBRaised{10095, "Error writing to stream - Native error: 10095"}));
  small.SetRoom(INT32_MAX);
  // After the failed cut the first block still reads, and a cut to exactly B needs no rewrite.
  stream.Seek(0, TKDBSeekOrigin::Beginning);
  EXPECT_EQ(ReadAt(stream, 0, B), Slice(data, 0, B)) << "the blocks before stay readable";
  stream.SetSize(B);
  stream.Seek(0, TKDBSeekOrigin::End);
  stream.WriteBuffer(data.data() + B, B);
  // Now the header fits but the data does not, so the failure moves to the data write.
  small.SetRoom(second + KDBBlockHeaderSize + 10);
  EXPECT_EQ(KDBRaisedBy([&] { stream.SetSize(B + 500); }), (TKDBRaised{10096, "Error writing to stream - Native error: 10096"}));
}

}  // namespace
