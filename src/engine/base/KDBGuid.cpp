/*
 * Builds a random version 4 GUID text. Sixteen bytes come from a per-thread 64-bit Mersenne
 * Twister seeded once from random_device. The version and variant bits are then forced. The bytes
 * are written as upper-case hex, with dashes before bytes 4, 6, 8 and 10, inside braces.
 */
#include "engine/base/KDBGuid.h"

#include <array>
#include <cstdint>
#include <random>

std::string KDBNewGuidText() {
  thread_local std::mt19937_64 random(std::random_device{}());
  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); i += 8) {
    const uint64_t word = random();
    for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 1
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string text = "{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += Hex[bytes[i] >> 4];
    text += Hex[bytes[i] & 0x0F];
  }
  return text + "}";
}
