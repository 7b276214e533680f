#pragma once
// The compression algorithms of BLOB blocks and the single-buffer calls that run them.
//
//   acaZLIB  a zlib stream (RFC 1950) made by deflate at level = mode (modes above 9 use 9)
//   acaBZIP  a bzip2 stream with a block size of mode x 100 000 bytes (mode kept within 1..9)
//   acaPPM   a raw LZMA2 stream at the preset = mode (above 9: 9), its dictionary no larger
//            than the input; it never exceeds KDBPPMOutputBound of the input, because LZMA2
//            keeps chunks that do not compress as stored chunks of 3 header bytes each

#include <cstddef>
#include <cstdint>
#include <vector>

enum TKDBCompressionAlgorithm : uint8_t {
  acaNone = 0,
  acaZLIB = 1,
  acaBZIP = 2,
  acaPPM = 3,
};

// The room reserved for the acaPPM output of n input bytes.
constexpr size_t KDBPPMOutputBound(size_t n) { return n + n / 20 + 50; }

// Compresses size bytes into out (resized to the compressed length). False when the algorithm
// is not one of the three or the compressor fails.
bool KDBCompressBuffer(TKDBCompressionAlgorithm algorithm, uint8_t mode, const uint8_t* data, size_t size,
                       std::vector<uint8_t>& out);

// Decompresses size bytes into out, which has room for outSize bytes. Answers the bytes
// produced, or -1 when the algorithm is unknown, the data is damaged or would not fit.
int64_t KDBDecompressBuffer(TKDBCompressionAlgorithm algorithm, const uint8_t* data, size_t size, uint8_t* out,
                            size_t outSize);

// The block size of a new compressed value whose descriptor gives none.
int32_t KDBDefaultBLOBBlockSize(uint8_t mode);
