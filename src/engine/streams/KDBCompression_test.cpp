/*
 * Round-trips every algorithm and mode through the single-buffer calls, checks that text shrinks
 * and that each output starts with its standard header, and that acaPPM stays within
 * KDBPPMOutputBound even on random data. It also checks that decompression refuses truncated data
 * and buffers one byte short, the default block size of each mode, and the fixed byte layouts of
 * the BLOB descriptor and block header. TextBytes and RandomBytes supply compressible and
 * incompressible input.
 */
#include "engine/streams/KDBCompression.h"

#include <gtest/gtest.h>

#include <vector>

#include "KDBStreamsTestSupport.h"
#include "engine/streams/KDBBLOBFormat.h"

namespace {

TEST(KDBCompressBuffer, RoundTripsEveryAlgorithmAndMode) {
  // One-byte inputs of each kind test the smallest streams; the random inputs do not shrink, so
  // each compressor's worst case is run.
  const std::vector<uint8_t> inputs[] = {TextBytes(1), TextBytes(300000), RandomBytes(1), RandomBytes(70000)};
  for (TKDBCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    // Modes 0 and 12 lie outside the valid ranges: bzip2 raises 0 to a block size of 1, while zlib
    // and LZMA2 use 9 for any mode above 9.
    for (uint8_t mode : {0, 1, 5, 9, 12}) {
      for (const auto& input : inputs) {
        SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << " mode " << int(mode) << " size "
                                        << input.size());
        std::vector<uint8_t> compressed;
        ASSERT_TRUE(KDBCompressBuffer(algorithm, mode, input.data(), input.size(), compressed));
        ASSERT_FALSE(compressed.empty());
        if (algorithm == acaPPM) {
          EXPECT_LE(compressed.size(), KDBPPMOutputBound(input.size()));
        }
        // The output buffer is exactly the input length, so for acaPPM the decoder's dictionary
        // (largest preset cut to outSize) is never smaller than the encoder's (preset cut to
        // size).
        std::vector<uint8_t> output(input.size());
        EXPECT_EQ(KDBDecompressBuffer(algorithm, compressed.data(), compressed.size(), output.data(), output.size()),
                  static_cast<int64_t>(input.size()));
        EXPECT_EQ(output, input);
      }
    }
  }
}

TEST(KDBCompressBuffer, TextShrinksAndTheFormatsAreTheStandardOnes) {
  const std::vector<uint8_t> text = TextBytes(100000);
  std::vector<uint8_t> zlib, bzip, ppm;
  ASSERT_TRUE(KDBCompressBuffer(acaZLIB, 6, text.data(), text.size(), zlib));
  ASSERT_TRUE(KDBCompressBuffer(acaBZIP, 3, text.data(), text.size(), bzip));
  ASSERT_TRUE(KDBCompressBuffer(acaPPM, 6, text.data(), text.size(), ppm));
  // Each of the three must be under a quarter of the text, here 25 000 bytes.
  for (const auto* compressed : {&zlib, &bzip, &ppm}) EXPECT_LT(compressed->size(), text.size() / 4);
  EXPECT_EQ(zlib[0], 0x78) << "a zlib stream with a 32 KiB window";
  EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0) << "the zlib header check";
  EXPECT_EQ(std::string(bzip.begin(), bzip.begin() + 4), "BZh3") << "bzip2 with 300 000-byte blocks";
}

TEST(KDBCompressBuffer, RandomDataStaysWithinTheBoundForEveryPPMMode) {
  // Sizes 65536 and 65537 fall on either side of 64 KiB, and 1572864 is the largest default block
  // size (modes 7 and above); for 19 bytes the bound is 19 + 0 + 50 = 69, for 0 bytes it is 50.
  for (size_t size : {size_t{0}, size_t{1}, size_t{19}, size_t{65536}, size_t{65537}, size_t{1572864}}) {
    // The seed is the size, so each size gets its own random bytes.
    const std::vector<uint8_t> input = RandomBytes(size, static_cast<uint32_t>(size));
    for (uint8_t mode : {0, 9}) {
      std::vector<uint8_t> compressed;
      ASSERT_TRUE(KDBCompressBuffer(acaPPM, mode, input.data(), input.size(), compressed)) << size;
      EXPECT_LE(compressed.size(), KDBPPMOutputBound(size)) << size;
    }
  }
}

TEST(KDBDecompressBuffer, RefusesWhatItCannotRestore) {
  const std::vector<uint8_t> text = TextBytes(5000);
  for (TKDBCompressionAlgorithm algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    SCOPED_TRACE(int(algorithm));
    std::vector<uint8_t> compressed;
    ASSERT_TRUE(KDBCompressBuffer(algorithm, 5, text.data(), text.size(), compressed));
    std::vector<uint8_t> output(text.size());
    // Half the stream is cut off, so the decoder runs out of input and answers -1.
    EXPECT_EQ(KDBDecompressBuffer(algorithm, compressed.data(), compressed.size() / 2, output.data(), output.size()),
              -1)
        << "truncated";
    // One byte too little room is a failure, not a partial count.
    EXPECT_EQ(KDBDecompressBuffer(algorithm, compressed.data(), compressed.size(), output.data(), output.size() - 1),
              -1)
        << "no room for every byte";
    // 100 spare bytes still give the real length, 5000; for acaPPM the decoder's dictionary cut to
    // 5100 still covers the encoder's.
    std::vector<uint8_t> larger(text.size() + 100);
    EXPECT_EQ(KDBDecompressBuffer(algorithm, compressed.data(), compressed.size(), larger.data(), larger.size()),
              static_cast<int64_t>(text.size()))
        << "a larger buffer tells the real length";
  }
  std::vector<uint8_t> compressed;
  // A value outside the enum reaches the default case, as acaNone does.
  EXPECT_FALSE(KDBCompressBuffer(static_cast<TKDBCompressionAlgorithm>(4), 1, text.data(), text.size(), compressed));
  EXPECT_FALSE(KDBCompressBuffer(acaNone, 1, text.data(), text.size(), compressed));
  uint8_t out[4];
  // acaNone cannot be decompressed either, whatever the data holds.
  EXPECT_EQ(KDBDecompressBuffer(acaNone, text.data(), 4, out, 4), -1);
}

// The cases sit on both sides of each threshold: 3 and 4, 6 and 7.
TEST(KDBDefaultBLOBBlockSize, ByMode) {
  const struct {
    uint8_t Mode;
    int32_t BlockSize;
  } cases[] = {{0, 102400}, {1, 524288}, {3, 524288}, {4, 1048576}, {6, 1048576}, {7, 1572864}, {9, 1572864}};
  for (const auto& c : cases) EXPECT_EQ(KDBDefaultBLOBBlockSize(c.Mode), c.BlockSize) << int(c.Mode);
}

// Every field gets distinct byte values, so a misplaced or reordered field shows in the byte
// comparison; each layout is checked both ways, encoding and decoding.
TEST(KDBBLOBFormat, DescriptorAndHeaderLayouts) {
  TKDBBLOBDescriptor descriptor;
  descriptor.BlockSize = 0x01020304;
  descriptor.NumBlocks = 0x1112131415161718;
  descriptor.UncompressedSize = -2;
  descriptor.StartPosition = 0x2122232425262728;
  descriptor.CompressionAlgorithm = acaBZIP;
  descriptor.CompressionMode = 9;
  // The reserved bytes are carried through unchanged.
  descriptor.Reserved = {0xAA, 0xBB};
  const std::array<uint8_t, 32> descriptorBytes = {0x04, 0x03, 0x02, 0x01, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12,
                                                   0x11, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x28, 0x27,
                                                   0x26, 0x25, 0x24, 0x23, 0x22, 0x21, 0x02, 0x09, 0xAA, 0xBB};
  EXPECT_EQ(KDBEncodeBLOBDescriptor(descriptor), descriptorBytes);
  EXPECT_EQ(KDBDecodeBLOBDescriptor(descriptorBytes), descriptor);

  const TKDBCompressedStreamBlockHeader header{300, 102400, 0xCA6598D0, 320};
  const std::array<uint8_t, 20> headerBytes = {0x2C, 0x01, 0x00, 0x00, 0x00, 0x90, 0x01, 0x00, 0xD0, 0x98,
                                               0x65, 0xCA, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(KDBEncodeBlockHeader(header), headerBytes);
  EXPECT_EQ(KDBDecodeBlockHeader(headerBytes), header);
}

}  // namespace
