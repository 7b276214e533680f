#pragma once
// Reading and writing the value images of the base types. An image has the layout of the
// type's record-buffer slot: little-endian integers, IEEE reals, the 80-bit extended real in
// 10 bytes, the 16-bit logical (0 false, all bits set true), TKDBDateTime as date then time.
// Images need not be aligned: every access goes through memcpy.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/KDBTypes.h"

static_assert(std::endian::native == std::endian::little, "value images are little-endian");
static_assert(sizeof(TKDBDateTime) == 8);

inline constexpr int32_t KDBExtendedImageSize = KDBExtendedSize;
inline constexpr int16_t KDBLogicalTrue = -1;  // all bits set

constexpr bool IsIntegerType(TKDBBaseFieldType t) { return t >= bftSignedInt8 && t <= bftUnsignedInt32; }
constexpr bool IsFloatType(TKDBBaseFieldType t) { return t >= bftSingle && t <= bftExtended; }
constexpr bool IsAnsiStringType(TKDBBaseFieldType t) { return t == bftChar || t == bftVarchar; }
constexpr bool IsWideStringType(TKDBBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }


template <typename T>
T LoadImage(const void* image) {
  T value;
  std::memcpy(&value, image, sizeof value);
  return value;
}

template <typename T>
void StoreImage(void* image, const T& value) {
  std::memcpy(image, &value, sizeof value);
}

inline long double LoadExtended(const void* image) {
  long double value = 0;
  std::memcpy(&value, image, KDBExtendedImageSize);
  return value;
}

inline void StoreExtended(void* image, long double value) { std::memcpy(image, &value, KDBExtendedImageSize); }

// An integer image of any of the eight integer types, sign- or zero-extended.
int64_t LoadInteger(const void* image, TKDBBaseFieldType type);
// Stores the low bytes of Value (two's complement wrap-around to the type's width).
void StoreInteger(void* image, TKDBBaseFieldType type, int64_t value);
// A floating image (single, double, extended).
long double LoadFloat(const void* image, TKDBBaseFieldType type);
void StoreFloat(void* image, TKDBBaseFieldType type, long double value);

// The text of an ANSI image: up to the terminator, never beyond Size bytes (-1: unbounded).
std::string_view AnsiImageText(const void* image, int32_t size);
// Wide images may be unaligned (a row slot, a block of the memory manager), so their units are
// read one by one: the number of units up to the zero unit, never beyond Size bytes (-1:
// unbounded), the I-th unit, and a copy of the text.
int32_t WideImageLength(const void* image, int32_t size);
inline char16_t WideImageUnit(const void* image, int32_t i) {
  return LoadImage<char16_t>(static_cast<const uint8_t*>(image) + 2 * i);
}
std::u16string WideImageText(const void* image, int32_t size);
