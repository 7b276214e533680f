#pragma once
// The null bitmap at the start of every row image: field i (0-based, in definition order) owns
// bit (i mod 8) of byte (i div 8), bit 0 the least significant. A set bit means NULL.

#include <cstdint>

constexpr int32_t KDBNullBitmapSize(int32_t fieldCount) { return fieldCount / 8 + (fieldCount % 8 > 0 ? 1 : 0); }

inline bool IsNullBit(int32_t fieldNo, const uint8_t* recordBuffer) {
  return (recordBuffer[fieldNo / 8] >> (fieldNo % 8)) & 1;
}

inline void SetNullBit(bool isNull, int32_t fieldNo, uint8_t* recordBuffer) {
  const auto mask = static_cast<uint8_t>(1u << (fieldNo % 8));
  if (isNull) {
    recordBuffer[fieldNo / 8] |= mask;
  } else {
    recordBuffer[fieldNo / 8] &= static_cast<uint8_t>(~mask);
  }
}
