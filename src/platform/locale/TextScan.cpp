/*
 * Recognises blanks, direction marks and words, ignoring ASCII case, at a byte position in UTF-8
 * text. BlankLength tries the one-byte blanks, then the multi-byte ones, then falls back to
 * DirectionMarkLength. Because of that, SkipBlanks and TrimBlanks, which are built on it, skip
 * direction marks as blanks too.
 */
#include "platform/locale/TextScan.h"

#include "platform/locale/AsciiCase.h"

size_t BlankLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == ' ' || text[pos] == '\t') return 1;
  // substr is cut short at the end of the text, so a sequence cut off there simply does not
  // compare equal.
  if (text.substr(pos, 2) == "\xC2\xA0") return 2;
  if (text.substr(pos, 3) == "\xE2\x80\xAF") return 3;
  return DirectionMarkLength(text, pos);
}

size_t DirectionMarkLength(std::string_view text, size_t pos) {
  const std::string_view mark = text.substr(pos, 3);
  if (mark == "\xE2\x80\x8E" || mark == "\xE2\x80\x8F") return 3;
  return text.substr(pos, 2) == "\xD8\x9C" ? 2 : 0;
}

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (size_t length = BlankLength(text, pos)) pos += length;
  return pos;
}

std::string_view TrimBlanks(std::string_view text) {
  text.remove_prefix(SkipBlanks(text, 0));
  size_t end = text.size();
  // Finds the first position from which only blanks run to the end. Stepping over whole blanks
  // keeps the scan from stopping inside a multi-byte one.
  for (size_t pos = 0; pos < text.size();) {
    const size_t next = SkipBlanks(text, pos);
    if (next == text.size()) {
      end = pos;
      break;
    }
    pos = next == pos ? pos + 1 : next;
  }
  return text.substr(0, end);
}

bool WordAt(std::string_view text, size_t pos, std::string_view word) {
  // The size check subtracts only after confirming pos <= size, so pos + word size can never
  // overflow.
  if (word.empty() || pos > text.size() || text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (AsciiUpper(text[pos + i]) != AsciiUpper(word[i])) return false;
  }
  return true;
}
