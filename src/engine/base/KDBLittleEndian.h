#pragma once
// Little-endian loads and stores of the integers and reals of stored structures. Stored bytes are
// never cast to structures: every field is encoded and decoded at its offset with these.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
requires std::is_integral_v<T>
inline T KDBGetLE(const uint8_t* source) {
  using TUnsigned = std::make_unsigned_t<T>;
  TUnsigned value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = static_cast<TUnsigned>((value << 8) | source[i]);
  return static_cast<T>(value);
}

template <typename T>
requires std::is_integral_v<T>
inline void KDBPutLE(uint8_t* target, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    target[i] = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<decltype(bits)>(bits >> 8);
  }
}

inline double KDBGetLEDouble(const uint8_t* source) { return std::bit_cast<double>(KDBGetLE<uint64_t>(source)); }
inline void KDBPutLEDouble(uint8_t* target, double value) { KDBPutLE(target, std::bit_cast<uint64_t>(value)); }
