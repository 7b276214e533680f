/*
 * A bit array that keeps a count of its set bits. SetBit keeps the count in step, and it is
 * recounted after shrinking and after the set operations, and checked on load. Bits past the count
 * in the last byte are kept clear, so whole bytes can be counted and combined. The position
 * queries map between a bit number and its rank among the set bits, with a shortcut when every bit
 * is set.
 */
#include "engine/tables/KDBBitsArray.h"

#include <algorithm>
#include <bit>

#include "engine/base/KDBBits.h"
#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"

bool TKDBBitsArray::GetBit(int32_t bitNo) const {
  if (bitNo < 0 || bitNo >= FBitCount) throw EKDBException(KDBErrReadBitOutOfRange, {bitNo, FBitCount});
  return KDBTestBit(FBits.data(), bitNo);
}

void TKDBBitsArray::SetBit(int32_t bitNo, bool value) {
  if (bitNo < 0 || bitNo >= FBitCount) throw EKDBException(KDBErrWriteBitOutOfRange, {bitNo, FBitCount});
  if (KDBTestBit(FBits.data(), bitNo) == value) return;
  KDBPutBit(FBits.data(), bitNo, value);
  FNonZeroBitCount += value ? 1 : -1;
}

// Counts in three runs: single bits up to the next byte boundary, whole bytes by popcount, then
// the trailing bits. Example: [3, 20) counts bits 3..7 singly, byte 1 whole, then bits 16..19.
int32_t TKDBBitsArray::CountSetBits(int32_t fromBit, int32_t toBit) const {
  int32_t count = 0;
  for (int32_t bit = fromBit; bit < toBit && bit % 8 != 0; ++bit) count += KDBTestBit(FBits.data(), bit);
  int32_t bit = fromBit % 8 == 0 ? fromBit : (fromBit / 8 + 1) * 8;
  for (; bit + 8 <= toBit; bit += 8) count += std::popcount(FBits[size_t(bit / 8)]);
  for (; bit < toBit; ++bit) count += KDBTestBit(FBits.data(), bit);
  return count;
}

void TKDBBitsArray::SetSize(int32_t bitCount) {
  // Example: 12 bits shrunk to 10 keep 10, the vector stays 2 bytes and byte 1 is masked with
  // 0x03. Growing adds zero bytes, so the set-bit count needs no recount.
  const int32_t kept = std::min(bitCount, FBitCount);
  FBits.resize(static_cast<size_t>((bitCount + 7) / 8), 0);
  // Bits beyond the count in the last byte stay clear, so that whole bytes can be counted.
  if (kept % 8 != 0) FBits[size_t(kept / 8)] &= static_cast<uint8_t>((1 << (kept % 8)) - 1);
  const int32_t before = FBitCount;
  FBitCount = bitCount;
  if (bitCount < before) FNonZeroBitCount = CountSetBits(0, bitCount);
  if (bitCount == 0) FBits = {};
}

void TKDBBitsArray::SetAllBits() {
  std::fill(FBits.begin(), FBits.end(), 0xFF);
  if (FBitCount % 8 != 0) FBits.back() = static_cast<uint8_t>((1 << (FBitCount % 8)) - 1);
  FNonZeroBitCount = FBitCount;
}

void TKDBBitsArray::Unite(const TKDBBitsArray& other) {
  // Growing first makes every byte of Other addressable here. Other's bits past its count are
  // clear, so the OR sets nothing past it.
  if (other.FBitCount > FBitCount) SetSize(other.FBitCount);
  for (size_t byte = 0; byte < other.FBits.size(); ++byte) FBits[byte] |= other.FBits[byte];
  FNonZeroBitCount = CountSetBits(0, FBitCount);
}

void TKDBBitsArray::Subtract(const TKDBBitsArray& other) {
  const size_t common = std::min(FBits.size(), other.FBits.size());
  for (size_t byte = 0; byte < common; ++byte) FBits[byte] &= static_cast<uint8_t>(~other.FBits[byte]);
  FNonZeroBitCount = CountSetBits(0, FBitCount);
}

int32_t TKDBBitsArray::GetBitPositionByBitNo(int32_t bitNo) const {
  if (bitNo < 0 || bitNo >= FBitCount) throw EKDBException(KDBErrBitNoOutOfRange, {bitNo, FBitCount});
  if (AllSet()) return bitNo;
  // Example: with bits 0 and 11 set, bitNo 11 gives 2 - 1 = 1. For a clear bit this is the rank of
  // the last set bit before it, or -1 if there is none.
  return CountSetBits(0, bitNo + 1) - 1;
}

int32_t TKDBBitsArray::GetBitNoByBitPosition(int32_t bitPosition) const {
  if (bitPosition < 0 || bitPosition >= FNonZeroBitCount)
    throw EKDBException(KDBErrBitPositionOutOfRange, {bitPosition, FBitCount});
  if (AllSet()) return bitPosition;
  int32_t seen = 0;
  size_t byte = 0;
  // Skips whole bytes while their set bits stay at or below the wanted rank, then scans that byte.
  // The range check above ensures a match. Example: bytes 0x01, 0x08 with position 1 skip byte 0
  // (seen becomes 1) and stop at bit 3 of byte 1, giving 11.
  for (; seen + std::popcount(FBits[byte]) <= bitPosition; ++byte) seen += std::popcount(FBits[byte]);
  for (int32_t bit = 0;; ++bit) {
    if (KDBTestBit(&FBits[byte], bit) && seen++ == bitPosition) return static_cast<int32_t>(byte) * 8 + bit;
  }
}

bool TKDBBitsArray::Find(bool restart, bool goForward, int32_t& foundBitNo, int32_t curBitNo) const {
  const int32_t step = goForward ? 1 : -1;
  // Only set bits are found; foundBitNo is left unchanged when there is none.
  int32_t bit = restart ? (goForward ? 0 : FBitCount - 1) : curBitNo + step;
  for (; bit >= 0 && bit < FBitCount; bit += step) {
    if (KDBTestBit(FBits.data(), bit)) {
      foundBitNo = bit;
      return true;
    }
  }
  return false;
}

bool TKDBBitsArray::FindBit(bool value, int32_t& bitNo) const {
  for (int32_t bit = 0; bit < FBitCount; ++bit) {
    if (GetBit(bit) == value) {
      bitNo = bit;
      return true;
    }
  }
  return false;
}

void TKDBBitsArray::SaveToStream(TKDBStream& stream) const {
  uint8_t counts[8];
  KDBPutLE<int32_t>(counts, FBitCount);
  KDBPutLE<int32_t>(counts + 4, FNonZeroBitCount);
  stream.WriteBuffer(counts, sizeof counts);
  if (!FBits.empty()) stream.WriteBuffer(FBits.data(), static_cast<int32_t>(FBits.size()));
}

void TKDBBitsArray::LoadFromStream(TKDBStream& stream) {
  uint8_t counts[8];
  stream.ReadBuffer(counts, sizeof counts);
  const int32_t bitCount = KDBGetLE<int32_t>(counts);
  const int32_t nonZero = KDBGetLE<int32_t>(counts + 4);
  const int64_t bytes = (static_cast<int64_t>(bitCount) + 7) / 8;
  // Checked before any allocation: a bit count needing more bytes than remain in the stream is
  // refused.
  if (bitCount < 0 || nonZero < 0 || nonZero > bitCount || bytes > stream.Size() - stream.Position())
    throw EKDBException(KDBErrInvalidStoredBitmap, {bitCount, nonZero});
  // Loads into a separate array and moves it in only after every check passes, so a refused load
  // leaves this array unchanged.
  TKDBBitsArray loaded;
  loaded.FBits.resize(static_cast<size_t>(bytes));
  if (bytes > 0) stream.ReadBuffer(loaded.FBits.data(), static_cast<int32_t>(bytes));
  loaded.FBitCount = bitCount;
  // Bits beyond the count must be clear, and the set bits must be as many as stored.
  if (bitCount % 8 != 0 && (loaded.FBits.back() >> (bitCount % 8)) != 0)
    throw EKDBException(KDBErrInvalidStoredBitmap, {bitCount, nonZero});
  if (loaded.CountSetBits(0, bitCount) != nonZero) throw EKDBException(KDBErrInvalidStoredBitmap, {bitCount, nonZero});
  loaded.FNonZeroBitCount = nonZero;
  *this = std::move(loaded);
}
