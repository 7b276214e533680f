#pragma once
// Locale-aware comparison and case mapping of the user's locale (or of the locale of
// SetFormatSettings). Comparisons follow string-sort order; ignore-case ignores letter case
// but keeps accents ("a" < "á"). Results are -1, 0, +1. The comparisons allocate nothing:
// each thread keeps its own ready collators. A failure of the collation service (which ICU
// reports only when out of memory) raises std::runtime_error.

#include <string>
#include <string_view>

// 8-bit (UTF-8) text.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);  // ignoring case
int AnsiCompareLocale(std::string_view a, std::string_view b, bool ignoreCase);
// Base letters only: case and accents ignored ("Pa" = "pá"), the order of the other two where
// they differ in their letters.
int AnsiCompareBaseLetters(std::string_view a, std::string_view b);
// Wide (UTF-16) text.
int WideCompareStr(std::u16string_view a, std::u16string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);
int WideCompareLocale(std::u16string_view a, std::u16string_view b, bool ignoreCase);

// Switches the collation to an ICU locale id (SetFormatSettings does this). Threads pick up
// the new locale on their next comparison.
void SetCollationLocale(const std::string& localeName);

// Per-character case mapping (Unicode simple case mapping, the same in every locale but the
// Turkic ones, which this program does not serve); the length in characters never changes
// ("ß" stays "ß"), the length in UTF-8 bytes may. Broken UTF-8 bytes and unpaired surrogates
// are kept as they are.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
std::u16string WideUpperCase(std::u16string_view text);
std::u16string WideLowerCase(std::u16string_view text);
