#pragma once
// The stored structures of compressed BLOB values.
//
// TKDBBLOBDescriptor, 32 bytes, little-endian:
//   0  4  BlockSize             int32  uncompressed bytes per block
//   4  8  NumBlocks             int64
//   12 8  UncompressedSize      int64
//   20 8  StartPosition         int64  where the value begins in its stream
//   28 1  CompressionAlgorithm  uint8  TKDBCompressionAlgorithm
//   29 1  CompressionMode       uint8  level
//   30 2  Reserved
//
// A compressed value is NumBlocks blocks one after another from StartPosition, each a 20-byte
// header followed by its compressed bytes:
//   0  4  CompressedSize        int32  compressed bytes after the header
//   4  4  UncompressedSize      int32  value bytes of the block
//   8  4  Crc32                 uint32 page check CRC of the block's value bytes
//   12 8  OffsetToNextHeader    int64  from this header to the next: CompressedSize + 20
// Block k holds the value's bytes from k x BlockSize; all but the last are full.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/streams/KDBCompression.h"

inline constexpr int32_t KDBBLOBDescriptorSize = 32;
inline constexpr int32_t KDBBlockHeaderSize = 20;

struct TKDBBLOBDescriptor {
  int32_t BlockSize = 0;
  int64_t NumBlocks = 0;
  int64_t UncompressedSize = 0;
  int64_t StartPosition = 0;
  TKDBCompressionAlgorithm CompressionAlgorithm = acaNone;
  uint8_t CompressionMode = 0;
  std::array<uint8_t, 2> Reserved{};

  bool operator==(const TKDBBLOBDescriptor&) const = default;
};

std::array<uint8_t, KDBBLOBDescriptorSize> KDBEncodeBLOBDescriptor(const TKDBBLOBDescriptor& descriptor);
TKDBBLOBDescriptor KDBDecodeBLOBDescriptor(const std::array<uint8_t, KDBBLOBDescriptorSize>& bytes);

struct TKDBCompressedStreamBlockHeader {
  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  int64_t OffsetToNextHeader = 0;

  bool operator==(const TKDBCompressedStreamBlockHeader&) const = default;
};

std::array<uint8_t, KDBBlockHeaderSize> KDBEncodeBlockHeader(const TKDBCompressedStreamBlockHeader& header);
TKDBCompressedStreamBlockHeader KDBDecodeBlockHeader(const std::array<uint8_t, KDBBlockHeaderSize>& bytes);

// The headers of a value's blocks in order, each with the position of the header in the
// underlying stream.
class TKDBCompressedStreamBlockHeadersArray {
 public:
  int64_t ItemCount() const { return static_cast<int64_t>(FItems.size()); }
  // Cuts the list to count entries, or extends it with empty ones.
  void SetSize(int64_t count);
  void AppendItem(const TKDBCompressedStreamBlockHeader& header, int64_t position);

  TKDBCompressedStreamBlockHeader& Item(int64_t index) { return FItems[static_cast<size_t>(index)]; }
  const TKDBCompressedStreamBlockHeader& Item(int64_t index) const { return FItems[static_cast<size_t>(index)]; }
  int64_t Position(int64_t index) const { return FPositions[static_cast<size_t>(index)]; }
  void SetPosition(int64_t index, int64_t position) { FPositions[static_cast<size_t>(index)] = position; }

 private:
  std::vector<TKDBCompressedStreamBlockHeader> FItems;
  std::vector<int64_t> FPositions;
};
