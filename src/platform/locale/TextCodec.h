#pragma once
// 8-bit text is UTF-8 everywhere; wide text is UTF-16.

#include <string>
#include <string_view>

std::u16string AnsiToWide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string WideToAnsi(std::u16string_view text);
// True when the wide text survives the trip to 8-bit text and back unchanged.
bool WideFitsAnsi(std::u16string_view text);

// Text of an 8-bit code page known by its ICU name ("windows-1250") as UTF-8. Raises
// std::runtime_error for an unknown code page.
std::string CodePageToAnsi(std::string_view bytes, const char* codePage);

// Character (code point) counts and positions in UTF-8 text; a broken sequence counts one
// character per byte.
size_t Utf8Length(std::string_view text);
// Bytes taken by the first `chars` characters (the whole text when it has fewer).
size_t Utf8PrefixBytes(std::string_view text, size_t chars);
// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8 sequence.
size_t Utf8FitBytes(std::string_view text, size_t maxBytes);
