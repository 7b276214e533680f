#pragma once
// An array of bits (packed as KDBBits.h says) with the count of set bits kept up to date.
// Record bitmaps keep one bit per row position in it.
//
// Stored form: the bit count (int32), the set-bit count (int32), then ceil(count / 8) bytes.

#include <cstdint>
#include <vector>

#include "engine/streams/KDBStream.h"

class TKDBBitsArray {
 public:
  int32_t BitCount() const { return FBitCount; }
  int32_t NonZeroBitCount() const { return FNonZeroBitCount; }

  // 10394 / 10395 for a bit at or beyond the count.
  bool GetBit(int32_t bitNo) const;
  void SetBit(int32_t bitNo, bool value);
  // 0 frees the bits; growing adds cleared bits; shrinking recounts what stays.
  void SetSize(int32_t bitCount);
  void SetAllBits();

  // The number of set bits up to and including BitNo, less 1 (10429 outside the array).
  int32_t GetBitPositionByBitNo(int32_t bitNo) const;
  // The bit number of the (BitPosition + 1)-th set bit (10428 outside the set bits).
  int32_t GetBitNoByBitPosition(int32_t bitPosition) const;
  // The next set bit after (GoForward) or before CurBitNo, or the first / last when restarting;
  // false when there is none.
  bool Find(bool restart, bool goForward, int32_t& foundBitNo, int32_t curBitNo) const;
  // The first bit equal to Value; false when there is none.
  bool FindBit(bool value, int32_t& bitNo) const;

  // Sets every bit set in Other (growing to its size) / clears every bit set in Other.
  void Unite(const TKDBBitsArray& other);
  void Subtract(const TKDBBitsArray& other);

  void SaveToStream(TKDBStream& stream) const;
  // 10711 when the stored counts do not fit the stored bits.
  void LoadFromStream(TKDBStream& stream);

 private:
  bool AllSet() const { return FNonZeroBitCount == FBitCount; }
  int32_t CountSetBits(int32_t fromBit, int32_t toBit) const;  // [fromBit, toBit)

  std::vector<uint8_t> FBits;
  int32_t FBitCount = 0;
  int32_t FNonZeroBitCount = 0;
};
