#pragma once
// Small readers shared by the date and number parsers of this folder. Blanks are the ASCII
// space and tab, the no-break space U+00A0 and the narrow no-break space U+202F (ICU writes
// the last two in numbers and before AM/PM), and the invisible direction marks U+200E, U+200F
// and U+061C (right-to-left locales write them between the fields of a date).

#include <cstddef>
#include <string_view>

// Bytes of the blank at pos, 0 when there is none.
size_t BlankLength(std::string_view text, size_t pos);
// Bytes of the direction mark at pos, 0 when there is none.
size_t DirectionMarkLength(std::string_view text, size_t pos);
// The first position at or after pos that is not a blank.
size_t SkipBlanks(std::string_view text, size_t pos);
// The text without leading and trailing blanks.
std::string_view TrimBlanks(std::string_view text);
// Whether word stands at pos, ASCII letters compared ignoring case; an empty word never does.
bool WordAt(std::string_view text, size_t pos, std::string_view word);
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
