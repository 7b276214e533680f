/*
 * Builds the shown form of a text one character at a time. ShownCharacter reads at the index it is
 * given, moves that index past the bytes it used, and returns either the byte itself or an escape.
 * ShownText only joins the results.
 */
#include "platform/locale/ShownText.h"

namespace {

std::string HexEscape(std::string_view prefix, unsigned char byte) {
  static constexpr char KDigits[] = "0123456789abcdef";
  // The two lowercase hex digits come from the high and the low nibble of the byte.
  return std::string(prefix) + KDigits[byte >> 4] + KDigits[byte & 0x0F];
}

// The next character of Text at Index as it is shown; Index moves past it.
std::string ShownCharacter(std::string_view text, size_t& index) {
  const auto byte = static_cast<unsigned char>(text[index++]);
  switch (byte) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  // All other C0 bytes and DEL get a hex escape.
  if (byte < 0x20 || byte == 0x7F) return HexEscape("\\x", byte);
  const auto next = index < text.size() ? static_cast<unsigned char>(text[index]) : 0;
  // A C1 control takes two bytes in UTF-8. Both are used, and the second byte, which equals the
  // code point, names it in the escape.
  if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
    ++index;
    return HexEscape("\\u00", next);
  }
  return std::string(1, static_cast<char>(byte));
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  for (size_t index = 0; index < text.size();) shown += ShownCharacter(text, index);
  return shown;
}
