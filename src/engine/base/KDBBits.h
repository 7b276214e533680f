#pragma once
// Bits packed into bytes as every stored bitmap of the engine packs them (null bitmaps, slot
// bitmaps of record pages, record bitmaps): bit i is bit (i mod 8) of byte (i div 8), bit 0 the
// least significant.

#include <cstdint>

inline bool KDBTestBit(const uint8_t* bytes, int64_t bitNo) { return (bytes[bitNo / 8] >> (bitNo % 8)) & 1; }

inline void KDBPutBit(uint8_t* bytes, int64_t bitNo, bool value) {
  const auto mask = static_cast<uint8_t>(1u << (bitNo % 8));
  if (value) bytes[bitNo / 8] |= mask;
  else bytes[bitNo / 8] &= static_cast<uint8_t>(~mask);
}
