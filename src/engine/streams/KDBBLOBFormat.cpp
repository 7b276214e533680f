/*
 * Converts BLOB descriptors and block headers to and from fixed little-endian byte arrays at the
 * offsets the header lays out. Encoding and decoding mirror each other field by field, so a round
 * trip gives an equal struct. The headers array keeps each block header beside its stream
 * position.
 */
#include "engine/streams/KDBBLOBFormat.h"

#include "engine/base/KDBLittleEndian.h"

std::array<uint8_t, KDBBLOBDescriptorSize> KDBEncodeBLOBDescriptor(const TKDBBLOBDescriptor& descriptor) {
  std::array<uint8_t, KDBBLOBDescriptorSize> bytes{};
  // The 4-byte BlockSize is followed by three 8-byte fields at 4, 12 and 20, so the single bytes
  // start at 28.
  KDBPutLE(&bytes[0], descriptor.BlockSize);
  KDBPutLE(&bytes[4], descriptor.NumBlocks);
  KDBPutLE(&bytes[12], descriptor.UncompressedSize);
  KDBPutLE(&bytes[20], descriptor.StartPosition);
  // The algorithm enum is narrowed to one byte and read back by cast.
  bytes[28] = descriptor.CompressionAlgorithm;
  bytes[29] = descriptor.CompressionMode;
  bytes[30] = descriptor.Reserved[0];
  bytes[31] = descriptor.Reserved[1];
  return bytes;
}

TKDBBLOBDescriptor KDBDecodeBLOBDescriptor(const std::array<uint8_t, KDBBLOBDescriptorSize>& bytes) {
  TKDBBLOBDescriptor descriptor;
  descriptor.BlockSize = KDBGetLE<int32_t>(&bytes[0]);
  // The template type sets the width read: int64_t at 4 covers bytes 4 to 11.
  descriptor.NumBlocks = KDBGetLE<int64_t>(&bytes[4]);
  descriptor.UncompressedSize = KDBGetLE<int64_t>(&bytes[12]);
  descriptor.StartPosition = KDBGetLE<int64_t>(&bytes[20]);
  descriptor.CompressionAlgorithm = static_cast<TKDBCompressionAlgorithm>(bytes[28]);
  descriptor.CompressionMode = bytes[29];
  descriptor.Reserved = {bytes[30], bytes[31]};
  return descriptor;
}

std::array<uint8_t, KDBBlockHeaderSize> KDBEncodeBlockHeader(const TKDBCompressedStreamBlockHeader& header) {
  std::array<uint8_t, KDBBlockHeaderSize> bytes{};
  KDBPutLE(&bytes[0], header.CompressedSize);
  KDBPutLE(&bytes[4], header.UncompressedSize);
  KDBPutLE(&bytes[8], header.Crc32);
  // The 8-byte offset at 12 ends at byte 20, the full KDBBlockHeaderSize.
  KDBPutLE(&bytes[12], header.OffsetToNextHeader);
  return bytes;
}

TKDBCompressedStreamBlockHeader KDBDecodeBlockHeader(const std::array<uint8_t, KDBBlockHeaderSize>& bytes) {
  TKDBCompressedStreamBlockHeader header;
  header.CompressedSize = KDBGetLE<int32_t>(&bytes[0]);
  header.UncompressedSize = KDBGetLE<int32_t>(&bytes[4]);
  header.Crc32 = KDBGetLE<uint32_t>(&bytes[8]);
  header.OffsetToNextHeader = KDBGetLE<int64_t>(&bytes[12]);
  return header;
}

// Resizes both vectors together so index k still pairs a header with its position; new entries are
// zero headers at position 0.
void TKDBCompressedStreamBlockHeadersArray::SetSize(int64_t count) {
  FItems.resize(static_cast<size_t>(count));
  FPositions.resize(static_cast<size_t>(count));
}

void TKDBCompressedStreamBlockHeadersArray::AppendItem(const TKDBCompressedStreamBlockHeader& header,
                                                       int64_t position) {
  // Both vectors are pushed together to keep them the same length.
  FItems.push_back(header);
  FPositions.push_back(position);
}
