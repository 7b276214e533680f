#include "engine/streams/KDBCompression.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

bool CompressZLIB(uint8_t mode, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  uLongf outSize = compressBound(static_cast<uLong>(size));
  out.resize(outSize);
  const int level = std::min<int>(mode, Z_BEST_COMPRESSION);
  if (compress2(out.data(), &outSize, data, static_cast<uLong>(size), level) != Z_OK) return false;
  out.resize(outSize);
  return true;
}

bool CompressBZIP(uint8_t mode, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  // bzip2 needs at most 1% + 600 bytes more than its input.
  auto outSize = static_cast<unsigned int>(size + size / 100 + 600);
  out.resize(outSize);
  const int blockSize100k = std::clamp<int>(mode, 1, 9);
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &outSize,
                               const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<unsigned int>(size),
                               blockSize100k, 0, 0) != BZ_OK)
    return false;
  out.resize(outSize);
  return true;
}

// The highest LZMA2 preset; modes above it use it.
constexpr uint32_t KDBLargestLZMA2Preset = 9;

// The LZMA2 filter chain of one block: the preset's settings with a dictionary no larger than
// the block (a match cannot reach back past the block's first byte). The decoder must have a
// dictionary at least as large as the encoder had, and the stored data does not record the
// preset, so it takes the largest preset cut to the block's length: every mode fits in that.
struct TLZMA2Filters {
  lzma_options_lzma Options{};
  lzma_filter Chain[2]{};

  TLZMA2Filters(uint32_t preset, size_t blockLength) {
    lzma_lzma_preset(&Options, preset);
    const auto needed = static_cast<uint32_t>(std::clamp<size_t>(blockLength, LZMA_DICT_SIZE_MIN, UINT32_MAX / 2));
    Options.dict_size = std::min(Options.dict_size, needed);
    Chain[0] = {LZMA_FILTER_LZMA2, &Options};
    Chain[1] = {LZMA_VLI_UNKNOWN, nullptr};
  }
};

bool CompressPPM(uint8_t mode, const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  TLZMA2Filters filters(std::min<uint32_t>(mode, KDBLargestLZMA2Preset), size);
  out.resize(KDBPPMOutputBound(size));
  size_t outSize = 0;
  if (lzma_raw_buffer_encode(filters.Chain, nullptr, data, size, out.data(), &outSize, out.size()) != LZMA_OK)
    return false;
  out.resize(outSize);
  return true;
}

int64_t DecompressZLIB(const uint8_t* data, size_t size, uint8_t* out, size_t outSize) {
  uLongf produced = static_cast<uLongf>(outSize);
  if (uncompress(out, &produced, data, static_cast<uLong>(size)) != Z_OK) return -1;
  return static_cast<int64_t>(produced);
}

int64_t DecompressBZIP(const uint8_t* data, size_t size, uint8_t* out, size_t outSize) {
  auto produced = static_cast<unsigned int>(outSize);
  if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), &produced,
                                 const_cast<char*>(reinterpret_cast<const char*>(data)),
                                 static_cast<unsigned int>(size), 0, 0) != BZ_OK)
    return -1;
  return produced;
}

int64_t DecompressPPM(const uint8_t* data, size_t size, uint8_t* out, size_t outSize) {
  TLZMA2Filters filters(KDBLargestLZMA2Preset, outSize);
  size_t inPosition = 0;
  size_t produced = 0;
  if (lzma_raw_buffer_decode(filters.Chain, nullptr, data, &inPosition, size, out, &produced, outSize) != LZMA_OK)
    return -1;
  return static_cast<int64_t>(produced);
}

}  // namespace

bool KDBCompressBuffer(TKDBCompressionAlgorithm algorithm, uint8_t mode, const uint8_t* data, size_t size,
                       std::vector<uint8_t>& out) {
  if (size > UINT_MAX / 2) return false;
  switch (algorithm) {
    case acaZLIB: return CompressZLIB(mode, data, size, out);
    case acaBZIP: return CompressBZIP(mode, data, size, out);
    case acaPPM: return CompressPPM(mode, data, size, out);
    default: return false;
  }
}

int64_t KDBDecompressBuffer(TKDBCompressionAlgorithm algorithm, const uint8_t* data, size_t size, uint8_t* out,
                            size_t outSize) {
  if (size > UINT_MAX || outSize > UINT_MAX) return -1;
  switch (algorithm) {
    case acaZLIB: return DecompressZLIB(data, size, out, outSize);
    case acaBZIP: return DecompressBZIP(data, size, out, outSize);
    case acaPPM: return DecompressPPM(data, size, out, outSize);
    default: return -1;
  }
}

int32_t KDBDefaultBLOBBlockSize(uint8_t mode) {
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}
