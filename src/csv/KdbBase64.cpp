/*
 * Converts bytes to base64 text, each three bytes becoming four characters, and back again.
 * Decoding accepts only text this encoder could have produced: the right length, alphabet
 * characters, padding in the last group only, and zero unused bits.
 */
#include "csv/KdbBase64.h"

#include <cstdint>

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A character's position in the alphabet is its six-bit value. Any other character, '=' included,
// gives -1.
int DigitValue(char c) {
  const size_t at = Alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string KdbBase64Encode(std::string_view bytes) {
  std::string text;
  // Four characters per started group of three bytes: 5 bytes need 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    // Bytes past the end of the input count as zero.
    for (size_t j = 0; j < 3; ++j) group = group << 8 | (j < count ? static_cast<uint8_t>(bytes[i + j]) : 0u);
    // A group of count bytes needs count + 1 digits, with '=' for the rest. One byte gives two
    // digits and "==".
    for (size_t j = 0; j < 4; ++j) text.push_back(j <= count ? Alphabet[group >> (18 - 6 * j) & 0x3F] : '=');
  }
  return text;
}

std::optional<std::string> KdbBase64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may carry padding: one '=' at its end, or two.
    const size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      // Padded positions add zero bits. A '=' anywhere else fails DigitValue and rejects the text.
      const int digit = j < 4 - padding ? DigitValue(text[i + j]) : 0;
      if (digit < 0) return std::nullopt;
      group = group << 6 | static_cast<uint32_t>(digit);
    }
    const size_t count = 3 - padding;
    // The bits behind the last byte must be zero, or two texts would give the same bytes.
    if (group & ((1u << (8 * padding)) - 1)) return std::nullopt;
    for (size_t j = 0; j < count; ++j) bytes.push_back(static_cast<char>(group >> (16 - 8 * j) & 0xFF));
  }
  return bytes;
}
