#pragma once
// A BLOB value seen as a plain byte stream while it is kept in an underlying stream as a chain
// of separately compressed blocks with their CRCs (layout in KDBBLOBFormat.h), or, without a
// compression algorithm, as its plain bytes from the descriptor's StartPosition.
//
// A compressed value is written by appending only: a write before the end answers 0, a write
// beyond the end first fills the gap with zero bytes. Reading works at any position. SetSize
// extends with zero bytes or cuts the value (and the underlying stream behind its last block).
// The descriptor is kept up to date (NumBlocks, UncompressedSize, a default BlockSize) and is
// what the value's owner stores together with every byte of the underlying stream.
//
// Damaged data is reported when a block is read: 10086 (its bytes are missing), 10087 (they do
// not decompress), 10088 (wrong length), 10089 (CRC mismatch).

#include <cstdint>
#include <vector>

#include "engine/base/KDBErrorCodes.h"
#include "engine/streams/KDBBLOBFormat.h"
#include "engine/streams/KDBStream.h"

class TKDBCompressedBLOBStream : public TKDBStream {
 public:
  // Starts an empty value (toCreate) or opens the value the descriptor describes in stream,
  // which is not owned and must outlive this object. With repair, an underlying stream that
  // ends early is accepted and the blocks that are whole are kept.
  TKDBCompressedBLOBStream(TKDBStream& stream, bool repair, bool toCreate, const TKDBBLOBDescriptor& descriptor);

  int64_t GetSize() const override { return FUncompressedSize; }
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TKDBSeekOrigin origin) override;

  // The size of the underlying stream.
  int64_t GetCompressedSize() const { return FCompressedStream.GetSize(); }
  // Percent saved: (1 - compressed bytes / value bytes) x 100; 0 without compression or bytes.
  double GetCompressionRate();
  const TKDBBLOBDescriptor& BLOBDescriptor() const { return FBLOBDescriptor; }
  const TKDBCompressedStreamBlockHeadersArray& Headers() const { return FHeaders; }

 private:
  bool Compressed() const { return FCompressionAlgorithm != acaNone; }
  int32_t ValueBlockSize() const { return FBLOBDescriptor.BlockSize; }

  void OpenUncompressed(bool toCreate);
  void LoadBlockList();
  int32_t ReadUncompressed(void* buffer, int32_t count);
  int32_t WriteUncompressed(const void* buffer, int32_t count);
  void FillGapTo(int64_t position);
  void AppendBytes(const uint8_t* data, int64_t count);
  void ExtendTo(int64_t newSize);
  void ShrinkTo(int64_t newSize);

  struct TCompressedBlock {
    TKDBCompressedStreamBlockHeader Header;
    std::vector<uint8_t> Data;
  };
  TCompressedBlock CompressBlock(const uint8_t* data, int64_t size) const;
  const std::vector<uint8_t>& DecompressBlock(int64_t index);
  void StoreBlock(int64_t index, int64_t position, const uint8_t* data, int64_t size);
  void SeekUnderlying(int64_t position, const TKDBErrorCode& error);
  void WriteUnderlying(const void* data, int64_t count, const TKDBErrorCode& error);
  void SyncDescriptor();
  void UpdateSizes();
  void RecalcCompression();

  TKDBStream& FCompressedStream;
  TKDBBLOBDescriptor FBLOBDescriptor;
  TKDBCompressionAlgorithm FCompressionAlgorithm;
  uint8_t FCompressionMode;
  bool FRepair;
  TKDBCompressedStreamBlockHeadersArray FHeaders;
  int64_t FUncompressedSize = 0;
  int64_t FPosition = 0;
  int64_t FCompressedSize = 0;
  double FCompressionRate = 0;
  int64_t FStartPosition;
  int64_t FCurrentHeader = 0;
  // The last block decompressed or written, so that reading or appending in small pieces does
  // not decompress the same block again and again.
  int64_t FCachedBlock = -1;
  std::vector<uint8_t> FBlockCache;
};
