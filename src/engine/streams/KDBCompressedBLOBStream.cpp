/*
 * Shows a BLOB value, stored in an underlying stream, as a flat byte stream. The constructor first
 * reaches the start position. For a compressed value it then walks the chain of block headers
 * (LoadBlockList); for a plain value it checks the length (OpenUncompressed). Reads turn the
 * position into a block index and offset and go through DecompressBlock, which shares a one-block
 * cache with StoreBlock. Compressed writes only append, through AppendBytes. SetSize grows by
 * appending zero bytes through Write, or cuts through ShrinkTo. After each change SyncDescriptor
 * copies NumBlocks and UncompressedSize into the descriptor, and FCompressedSize keeps the sum of
 * the blocks' compressed bytes.
 */
#include "engine/streams/KDBCompressedBLOBStream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/streams/KDBChecksum.h"

TKDBCompressedBLOBStream::TKDBCompressedBLOBStream(TKDBStream& stream, bool repair, bool toCreate,
                                                   const TKDBBLOBDescriptor& descriptor)
    : FCompressedStream(stream),
      FBLOBDescriptor(descriptor),
      FCompressionAlgorithm(descriptor.CompressionAlgorithm),
      FCompressionMode(descriptor.CompressionMode),
      FRepair(repair),
      FStartPosition(descriptor.StartPosition) {
  // Fails with the given code when the start cannot be reached, for example with a negative
  // StartPosition (the tests see 10103 with Position = -1). LoadBlockList relies on the underlying
  // stream standing exactly here.
  SeekUnderlying(FStartPosition, KDBErrSeekValueStart);
  if (Compressed()) {
    // A new value ignores any block count in the descriptor, so LoadBlockList reads no headers and
    // the sizes stay 0.
    if (toCreate) FBLOBDescriptor.NumBlocks = 0;
    // A value cannot be cut into blocks of no size: a missing block size is the mode's default,
    // also when an existing value is opened, so that it finds the blocks it was written with.
    if (FBLOBDescriptor.BlockSize <= 0) FBLOBDescriptor.BlockSize = KDBDefaultBLOBBlockSize(FCompressionMode);
    LoadBlockList();
  } else {
    OpenUncompressed(toCreate);
  }
  // FBlockSize takes the size actually in use, after any default was applied.
  FBlockSize = FBLOBDescriptor.BlockSize;
  // Publishes the sizes gathered while opening and computes the compression rate from them.
  UpdateSizes();
}

void TKDBCompressedBLOBStream::OpenUncompressed(bool toCreate) {
  // A plain value never has blocks, so NumBlocks is always 0 for it, whatever the descriptor said.
  FBLOBDescriptor.NumBlocks = 0;
  if (toCreate) return;
  // A negative stored size counts as an empty value.
  FUncompressedSize = std::max<int64_t>(FBLOBDescriptor.UncompressedSize, 0);
  const int64_t streamSize = FCompressedStream.GetSize();
  // The value is whole when the stream holds StartPosition + size bytes. Example: stream 60, start
  // 10, size 100 gives 50 < 100, so without repair this throws 10081 with {60, 110}.
  if (streamSize - FStartPosition >= FUncompressedSize) return;
  if (!FRepair)
    throw EKDBException(KDBErrUncompressedValueTruncated, {streamSize, FStartPosition + FUncompressedSize});
  // Repair keeps what is there (50 in the example), and 0 when the start lies beyond the stream's
  // end.
  FUncompressedSize = std::max<int64_t>(streamSize - FStartPosition, 0);
}

// Reads the headers of the descriptor's blocks, each found OffsetToNextHeader behind the one
// before. With repair, the list ends at the first block that the underlying stream does not
// hold whole.
void TKDBCompressedBLOBStream::LoadBlockList() {
  const int64_t reached = FCompressedStream.Position();
  const int64_t streamSize = FCompressedStream.GetSize();
  // The constructor's seek put the stream here; the check keeps the walk from starting anywhere
  // else.
  if (reached != FStartPosition) throw EKDBException(KDBErrSeekBlockListStart, {FStartPosition, reached, streamSize});
  for (int64_t i = 0; i < FBLOBDescriptor.NumBlocks; ++i) {
    const int64_t position = FCompressedStream.Position();
    // A header must lie whole in the stream. With KDBBlockHeaderSize = 20 and a stream cut 10
    // bytes into a header, this throws 10082 with {size, headerPosition + 20}, or stops the list
    // under repair.
    if (streamSize - position < KDBBlockHeaderSize) {
      if (FRepair) break;
      throw EKDBException(KDBErrBlockHeaderTruncated, {streamSize, position + KDBBlockHeaderSize});
    }
    std::array<uint8_t, KDBBlockHeaderSize> bytes;
    FCompressedStream.ReadBuffer(bytes.data(), KDBBlockHeaderSize);
    const TKDBCompressedStreamBlockHeader header = KDBDecodeBlockHeader(bytes);
    // Saturates at INT64_MAX so that a huge offset from a damaged header cannot overflow the sum;
    // the seek below then fails instead.
    const int64_t next =
        header.OffsetToNextHeader <= INT64_MAX - position ? position + header.OffsetToNextHeader : INT64_MAX;
    // Under repair, a block whose data is cut off or whose size is negative ends the list. Without
    // repair such a block is still listed and fails only when read (10086).
    if (FRepair && (header.CompressedSize < 0 || position + KDBBlockHeaderSize + header.CompressedSize > streamSize))
      break;
    // The value's size is the sum of the headers' sizes, known without decompressing anything.
    FUncompressedSize += header.UncompressedSize;
    FCompressedSize += header.CompressedSize;
    // Keeps the header's position so DecompressBlock and AppendBytes can find the block without
    // walking the chain again.
    FHeaders.AppendItem(header, position);
    const int64_t nextReached = FCompressedStream.Seek(next, TKDBSeekOrigin::Beginning);
    // Runs after the header was listed, and even under repair. An offset below the header size, or
    // a seek that stops short, throws 10083. Example: an offset of 5 from position 0 reports
    // "Cannot set stream position to 5".
    if (header.OffsetToNextHeader < KDBBlockHeaderSize || nextReached != next)
      throw EKDBException(KDBErrSeekNextBlockHeader, {next, nextReached, streamSize});
  }
}

int32_t TKDBCompressedBLOBStream::Read(void* buffer, int32_t count) {
  if (!Compressed()) return ReadUncompressed(buffer, count);
  // No bytes for a non-positive count, a negative position, or a position at or beyond the end;
  // reading there is not an error.
  if (count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
  auto* target = static_cast<uint8_t*>(buffer);
  const int64_t blockSize = ValueBlockSize();
  int64_t done = 0;
  // Every block but the last holds exactly blockSize bytes, so division finds the block. Example:
  // B = 1000 and position 2010 give block 2, offset 10.
  FCurrentHeader = FPosition / blockSize;
  while (FPosition < FUncompressedSize && done < count) {
    const int64_t offset = FPosition % blockSize;
    // The piece ends at the block's end, the request's end or the value's end, whichever comes
    // first.
    int64_t chunk = std::min({blockSize - offset, count - done, FUncompressedSize - FPosition});
    const std::vector<uint8_t>* block = nullptr;
    if (FCurrentHeader < FHeaders.ItemCount()) {
      block = &DecompressBlock(FCurrentHeader);
      // A block shorter than the block size also limits the piece. Example: a value written with B
      // = 1000 and opened with 2000 reads block 0 whole (1000 bytes); the next piece starts at
      // offset 1000 of block 1, gets 1000 - 1000 = 0 bytes, and throws 10090 with ReadSize = 0.
      chunk = std::min(chunk, static_cast<int64_t>(block->size()) - offset);
    }
    // Also reached when the position points past the listed blocks, as after a repaired open whose
    // headers sum to less than the block layout expects.
    if (!block || chunk <= 0)
      throw EKDBException(KDBErrBlockMissing, {std::max<int64_t>(chunk, 0)});
    std::memcpy(target + done, block->data() + offset, static_cast<size_t>(chunk));
    FPosition += chunk;
    done += chunk;
    // Only moves on when more bytes are wanted, so FCurrentHeader stays on the block last read.
    if (done < count) ++FCurrentHeader;
  }
  // done never exceeds count, so it fits the int32 result.
  return static_cast<int32_t>(done);
}

int32_t TKDBCompressedBLOBStream::ReadUncompressed(void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
  // The underlying stream's position is not relied on between calls, so every read seeks to start
  // plus position first.
  FCompressedStream.Seek(FStartPosition + FPosition, TKDBSeekOrigin::Beginning);
  // Capped at the value's end so that bytes stored behind the value are not returned.
  FCompressedStream.Read(buffer, static_cast<int32_t>(std::min<int64_t>(count, FUncompressedSize - FPosition)));
  const int64_t before = FPosition;
  // The position follows what the underlying stream really delivered, so a short read moves it
  // less and returns fewer bytes.
  FPosition = FCompressedStream.Position() - FStartPosition;
  return static_cast<int32_t>(FPosition - before);
}

int32_t TKDBCompressedBLOBStream::Write(const void* buffer, int32_t count) {
  if (!Compressed()) return WriteUncompressed(buffer, count);
  // Only appends: any write before the end returns 0 and changes nothing. Example: at 1499 of 1500
  // bytes, writing 1 byte returns 0.
  if (count <= 0 || FPosition < FUncompressedSize) return 0;
  // Example: size 1500 and Seek(1200, End) give position 2700; the write first adds 1200 zero
  // bytes, then appends at 2700 and ends at 2704.
  if (FPosition > FUncompressedSize) FillGapTo(FPosition);
  AppendBytes(static_cast<const uint8_t*>(buffer), count);
  UpdateSizes();
  // Failures inside AppendBytes throw, so a return always reports the whole count.
  return count;
}

int32_t TKDBCompressedBLOBStream::WriteUncompressed(const void* buffer, int32_t count) {
  // Unlike the compressed path, overwriting inside the value is allowed here.
  if (count <= 0 || FPosition < 0) return 0;
  FCompressedStream.Seek(FStartPosition + FPosition, TKDBSeekOrigin::Beginning);
  const int32_t written = FCompressedStream.Write(buffer, count);
  FPosition = FCompressedStream.Position() - FStartPosition;
  // The size only grows; overwriting bytes inside the value keeps it.
  FUncompressedSize = std::max(FUncompressedSize, FPosition);
  UpdateSizes();
  return written;
}

void TKDBCompressedBLOBStream::FillGapTo(int64_t position) {
  // SetSize grows through ExtendTo with zero bytes and then clamps FPosition to min(position,
  // newSize), which is position here.
  SetSize(position);
  const int64_t reached = Seek(position, TKDBSeekOrigin::Beginning);
  if (reached != position) throw EKDBException(KDBErrSeekGapEnd, {position, reached, FUncompressedSize});
  // Guards the append that follows: AppendBytes adds behind FUncompressedSize, so the value must
  // end exactly at the requested position.
  if (FUncompressedSize != position) throw EKDBException(KDBErrGapSizeMismatch, {FUncompressedSize, position});
}

// Adds the bytes behind the value's end: first into the last block while it is not full (the
// block is rewritten in place), then as new blocks behind it.
void TKDBCompressedBLOBStream::AppendBytes(const uint8_t* data, int64_t count) {
  // Each block before the last is always full, so the value's size alone tells how much of the
  // last block is used.
  const int64_t blockSize = ValueBlockSize();
  const int64_t blocks = FHeaders.ItemCount();
  // The last block's index, or 0 for an empty value.
  FCurrentHeader = std::max<int64_t>(blocks - 1, 0);
  // Example: size 3001 with B = 1000 leaves 1 byte used, so the next bytes go into block 3. An
  // exact multiple such as 3000 leaves 0, and a new block starts.
  const int64_t used = FUncompressedSize % blockSize;
  if (used > 0) {
    // A copy, not a reference: DecompressBlock returns the cache, and StoreBlock refills the cache
    // from the data it is given.
    std::vector<uint8_t> block = DecompressBlock(FCurrentHeader);
    const int64_t added = std::min(count, blockSize - used);
    block.insert(block.end(), data, data + added);
    // Written back at the block's own position; being the last block, nothing behind it is
    // overwritten.
    StoreBlock(FCurrentHeader, FHeaders.Position(FCurrentHeader), block.data(), static_cast<int64_t>(block.size()));
    data += added;
    count -= added;
    FUncompressedSize += added;
    FPosition += added;
    SyncDescriptor();
  }
  if (count == 0) return;
  // New blocks follow the last one at the distance its header gives, or start at StartPosition for
  // an empty value.
  const int64_t next =
      blocks == 0 ? FStartPosition : FHeaders.Position(blocks - 1) + FHeaders.Item(blocks - 1).OffsetToNextHeader;
  SeekUnderlying(next, KDBErrSeekAppendPosition);
  while (count > 0) {
    // Example: appending 2500 bytes to an empty value with B = 1000 stores blocks of 1000, 1000
    // and 500 bytes.
    const int64_t size = std::min(count, blockSize);
    // An index equal to the block count makes StoreBlock append the header rather than replace
    // one.
    FCurrentHeader = FHeaders.ItemCount();
    // StoreBlock leaves the underlying stream just behind the block it wrote, so the next block
    // follows it directly.
    StoreBlock(FCurrentHeader, FCompressedStream.Position(), data, size);
    data += size;
    count -= size;
    FUncompressedSize += size;
    FPosition += size;
    // Synced after each block, so the descriptor matches the stored blocks even when a later
    // StoreBlock throws.
    SyncDescriptor();
  }
}

int64_t TKDBCompressedBLOBStream::Seek(int64_t offset, TKDBSeekOrigin origin) {
  int64_t position = offset;
  // Current and End make the offset relative; Beginning uses it as it is.
  if (origin == TKDBSeekOrigin::Current) position += FPosition;
  if (origin == TKDBSeekOrigin::End) position += FUncompressedSize;
  if (!Compressed()) {
    // A plain value takes whatever position the underlying stream reached, minus the start.
    FPosition = FCompressedStream.Seek(FStartPosition + position, TKDBSeekOrigin::Beginning) - FStartPosition;
    return FPosition;
  }
  // Any position is accepted, even one beyond the end or below 0: Read then returns 0, and Write
  // fills a gap or refuses.
  FPosition = position;
  // Read recomputes the block index itself; this only resets the hint for a rewind.
  if (FPosition == 0) FCurrentHeader = 0;
  return FPosition;
}

void TKDBCompressedBLOBStream::SetSize(int64_t newSize) {
  // A negative size means an empty value.
  newSize = std::max<int64_t>(newSize, 0);
  // Saved because ExtendTo moves FPosition while it appends.
  const int64_t position = FPosition;
  if (!Compressed()) {
    // For a plain value the underlying stream is cut or extended just behind the value.
    FCompressedStream.SetSize(FStartPosition + newSize);
    FUncompressedSize = newSize;
  } else if (newSize > FUncompressedSize) {
    ExtendTo(newSize);
  } else if (newSize < FUncompressedSize) {
    ShrinkTo(newSize);
  }
  // A position beyond the new end is lowered to it. Example: 5500 bytes at position 5500, cut to
  // 2300, leaves position 2300; a position of 14 survives a cut to 100.
  FPosition = std::min(position, newSize);
  UpdateSizes();
}

void TKDBCompressedBLOBStream::ExtendTo(int64_t newSize) {
  if (newSize <= FUncompressedSize)
    throw EKDBException(KDBErrInvalidExtensionSize, {newSize, FUncompressedSize, newSize - FUncompressedSize});
  // One zero buffer, at most a block long, serves every chunk.
  const std::vector<uint8_t> zeros(
      static_cast<size_t>(std::min<int64_t>(ValueBlockSize(), newSize - FUncompressedSize)));
  while (FUncompressedSize < newSize) {
    // Placed at the end each time so Write appends rather than refusing.
    FPosition = FUncompressedSize;
    // Example with B = 1000, growing 2300 to 4010. The first chunk of 1000 bytes fills block 2
    // with 700 and starts block 3 with 300. The second chunk of 710 fills block 3 and adds block 4
    // with 10 bytes.
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(ValueBlockSize(), newSize - FUncompressedSize));
    const int32_t written = Write(zeros.data(), chunk);
    if (written != chunk)
      throw EKDBException(KDBErrWriteExtension, {FPosition, FUncompressedSize, ValueBlockSize(), written});
  }
}

// Keeps the blocks before the new end; a block the end falls into is recompressed with its
// first bytes only and written again where it was. The underlying stream is cut behind the
// last block kept.
void TKDBCompressedBLOBStream::ShrinkTo(int64_t newSize) {
  // Example: a cut to 2300 with B = 1000 keeps 2 full blocks and 300 bytes of block 2; the cut
  // lies at block 2's header.
  const int64_t keptFullBlocks = newSize / ValueBlockSize();
  const int64_t rest = newSize % ValueBlockSize();
  // Only damaged headers (blocks claiming more bytes than a block holds) leave the block missing.
  if (keptFullBlocks >= FHeaders.ItemCount()) throw EKDBException(KDBErrBlockMissing, {0});
  const int64_t cutPosition = FHeaders.Position(keptFullBlocks);
  TCompressedBlock lastBlock;
  std::vector<uint8_t> lastBytes;
  if (rest > 0) {
    const std::vector<uint8_t>& block = DecompressBlock(keptFullBlocks);
    // At most the block's own length, in case the block is shorter than rest.
    lastBytes.assign(block.begin(), block.begin() + std::min<int64_t>(rest, static_cast<int64_t>(block.size())));
    // Compressed before any state changes, so a compression failure leaves the value as it was.
    lastBlock = CompressBlock(lastBytes.data(), static_cast<int64_t>(lastBytes.size()));
  }
  // The cache may hold a block that is being dropped.
  FCachedBlock = -1;
  // Keeps a slot for the partial block; its header and position are filled in below.
  FHeaders.SetSize(rest > 0 ? keptFullBlocks + 1 : keptFullBlocks);
  FUncompressedSize = newSize;
  // The compressed size is rebuilt from the kept full blocks plus the recompressed last block.
  FCompressedSize = rest > 0 ? lastBlock.Header.CompressedSize : 0;
  for (int64_t i = 0; i < keptFullBlocks; ++i) FCompressedSize += FHeaders.Item(i).CompressedSize;
  // From here on the descriptor describes the new value, even if the writes below throw (the tests
  // see 10095 for the header and 10096 for the data).
  SyncDescriptor();
  // Cuts at the header of the first block not kept whole. A cut to 0 with StartPosition 0 leaves
  // the underlying stream empty.
  FCompressedStream.SetSize(cutPosition);
  const int64_t streamSize = FCompressedStream.GetSize();
  if (streamSize != cutPosition) throw EKDBException(KDBErrShrinkSizeMismatch, {streamSize, cutPosition});
  // An exact multiple such as 2000 with B = 1000 ends the value behind its last full block, with
  // nothing to rewrite.
  if (rest == 0) return;
  // The rewritten block goes at the new end of the stream, which must be cutPosition.
  const int64_t reached = FCompressedStream.Seek(0, TKDBSeekOrigin::End);
  if (reached != cutPosition) throw EKDBException(KDBErrSeekShrinkEnd, {cutPosition, reached, streamSize});
  FHeaders.Item(keptFullBlocks) = lastBlock.Header;
  FHeaders.SetPosition(keptFullBlocks, cutPosition);
  const std::array<uint8_t, KDBBlockHeaderSize> header = KDBEncodeBlockHeader(lastBlock.Header);
  if (FCompressedStream.Write(header.data(), KDBBlockHeaderSize) != KDBBlockHeaderSize)
    throw EKDBException(KDBErrWriteShrunkBlockHeader);
  const auto dataSize = static_cast<int32_t>(lastBlock.Data.size());
  if (FCompressedStream.Write(lastBlock.Data.data(), dataSize) != dataSize)
    throw EKDBException(KDBErrWriteShrunkBlockData);
  // The cache holds the bytes just written, so an append right after the cut needs no
  // decompression.
  FBlockCache = std::move(lastBytes);
  FCachedBlock = keptFullBlocks;
}

TKDBCompressedBLOBStream::TCompressedBlock TKDBCompressedBLOBStream::CompressBlock(const uint8_t* data,
                                                                                   int64_t size) const {
  TCompressedBlock block;
  // Fails for no algorithm, empty input, a compressor failure, empty output, or output that an
  // int32 header size cannot hold. Example: algorithm 7 gives 10085 with OutSize = 0.
  const bool compressed =
      FCompressionAlgorithm != acaNone && size > 0 &&
      KDBCompressBuffer(FCompressionAlgorithm, FCompressionMode, data, static_cast<size_t>(size), block.Data) &&
      !block.Data.empty() && block.Data.size() <= INT32_MAX;
  if (!compressed)
    throw EKDBException(KDBErrCompressBlock,
                        {static_cast<int>(FCompressionAlgorithm), FCompressionMode, size, block.Data.size()});
  block.Header.CompressedSize = static_cast<int32_t>(block.Data.size());
  block.Header.UncompressedSize = static_cast<int32_t>(size);
  // The CRC covers the uncompressed bytes, so DecompressBlock checks what decompression produced.
  block.Header.Crc32 = KDBPageCheckCRC(data, static_cast<size_t>(size));
  // The next header follows the data directly. Example: 6 bytes compressed to N bytes give an
  // offset of N + 20.
  block.Header.OffsetToNextHeader = block.Header.CompressedSize + KDBBlockHeaderSize;
  return block;
}

// The value bytes of block index, checked against the block's header.
const std::vector<uint8_t>& TKDBCompressedBLOBStream::DecompressBlock(int64_t index) {
  // A hit skips the read and the CRC check; the cache only ever holds bytes that passed them or
  // were just written.
  if (index == FCachedBlock) return FBlockCache;
  // Marked invalid first, so a throw below cannot leave a half-filled cache that counts as valid.
  FCachedBlock = -1;
  const TKDBCompressedStreamBlockHeader& header = FHeaders.Item(index);
  const int64_t dataPosition = FHeaders.Position(index) + KDBBlockHeaderSize;
  // A negative size from a damaged header reads as 0 bytes.
  const int32_t inSize = std::max(header.CompressedSize, 0);
  std::vector<uint8_t> compressed(static_cast<size_t>(inSize));
  const bool positioned = FCompressedStream.Seek(dataPosition, TKDBSeekOrigin::Beginning) == dataPosition;
  // A failed seek counts as 0 bytes read. Example: a stream cut 5 bytes into a block's data gives
  // 10086 with Bytes Read = 5.
  const int32_t bytesRead = positioned ? FCompressedStream.Read(compressed.data(), inSize) : 0;
  if (bytesRead != inSize)
    throw EKDBException(KDBErrReadBlockData, {dataPosition, FCompressedStream.GetSize(), inSize, bytesRead});
  const int32_t outSize = header.UncompressedSize;
  int64_t produced = -1;
  // The size must be 1 to blockSize, or decompression is not even tried and 10087 follows. A
  // header claiming 299 of 300 bytes makes decompression itself fail, and 10087 follows too.
  if (outSize > 0 && outSize <= ValueBlockSize()) {
    FBlockCache.resize(static_cast<size_t>(outSize));
    produced = KDBDecompressBuffer(FCompressionAlgorithm, compressed.data(), compressed.size(), FBlockCache.data(),
                                   FBlockCache.size());
  }
  if (produced <= 0)
    throw EKDBException(KDBErrDecompressBlock, {static_cast<int>(FCompressionAlgorithm), inSize, outSize});
  // Example: a header claiming 301 bytes for a block that decompresses to 300 gives 10088.
  if (produced != outSize)
    throw EKDBException(KDBErrBlockLengthMismatch, {produced, outSize});
  const uint32_t checkSum = KDBPageCheckCRC(FBlockCache.data(), FBlockCache.size());
  // A header whose CRC differs in one bit gives 10089 with both values.
  if (checkSum != header.Crc32)
    throw EKDBException(KDBErrBlockChecksumMismatch, {checkSum, header.Crc32});
  FCachedBlock = index;
  return FBlockCache;
}

// Compresses size bytes as block index (the next new block when index is the block count) and
// writes it with its header at position.
void TKDBCompressedBLOBStream::StoreBlock(int64_t index, int64_t position, const uint8_t* data, int64_t size) {
  // Compressing first means a failure here writes nothing and changes no header.
  const TCompressedBlock block = CompressBlock(data, size);
  SeekUnderlying(position, KDBErrSeekStoredBlock);
  const std::array<uint8_t, KDBBlockHeaderSize> header = KDBEncodeBlockHeader(block.Header);
  WriteUnderlying(header.data(), KDBBlockHeaderSize, KDBErrWriteBlockHeader);
  WriteUnderlying(block.Data.data(), static_cast<int64_t>(block.Data.size()), KDBErrWriteBlockData);
  if (index == FHeaders.ItemCount()) {
    FHeaders.AppendItem(block.Header, position);
  } else {
    // A replaced block takes its old compressed bytes out of the sum before the new ones are
    // added.
    FCompressedSize -= FHeaders.Item(index).CompressedSize;
    FHeaders.Item(index) = block.Header;
    FHeaders.SetPosition(index, position);
  }
  FCompressedSize += block.Header.CompressedSize;
  // The cache holds the uncompressed bytes, the same form DecompressBlock returns.
  FBlockCache.assign(data, data + size);
  FCachedBlock = index;
}

void TKDBCompressedBLOBStream::SeekUnderlying(int64_t position, const TKDBErrorCode& error) {
  const int64_t reached = FCompressedStream.Seek(position, TKDBSeekOrigin::Beginning);
  // Reports the wanted position, the one reached and the stream's size.
  if (reached != position)
    throw EKDBException(error, {position, reached, FCompressedStream.GetSize()});
}

void TKDBCompressedBLOBStream::WriteUnderlying(const void* data, int64_t count, const TKDBErrorCode& error) {
  const int64_t position = FCompressedStream.Position();
  const int32_t written = FCompressedStream.Write(data, static_cast<int32_t>(count));
  // A short write throws. Example: a stream that takes only 23 bytes accepts the 20-byte header
  // and 3 data bytes, giving 10101 with Bytes Write = 3.
  if (written != count)
    throw EKDBException(error, {position, FCompressedStream.GetSize(), count, written});
}

void TKDBCompressedBLOBStream::SyncDescriptor() {
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
  // A plain value never fills FHeaders, so its NumBlocks stays 0.
  FBLOBDescriptor.NumBlocks = FHeaders.ItemCount();
}

void TKDBCompressedBLOBStream::UpdateSizes() {
  SyncDescriptor();
  RecalcCompression();
}

double TKDBCompressedBLOBStream::GetCompressionRate() {
  // Recomputed on each call from the current sizes.
  RecalcCompression();
  return FCompressionRate;
}

// The compressed size of a compressed value is kept up to date block by block: the sum of its
// blocks' compressed bytes, headers not counted.
void TKDBCompressedBLOBStream::RecalcCompression() {
  // A plain value counts its bytes as its compressed size.
  if (!Compressed()) FCompressedSize = FUncompressedSize;
  // Example: 1000 value bytes stored in 250 compressed bytes give (1 - 0.25) x 100 = 75. Data that
  // does not compress gives about 0 or less.
  FCompressionRate = Compressed() && FUncompressedSize > 0
                         ? (1 - static_cast<double>(FCompressedSize) / static_cast<double>(FUncompressedSize)) * 100
                         : 0;
}
