#pragma once
// The LIKE matcher: "%" stands for any run of characters, "_" for one character, and an
// escape character (when given) makes the pattern character after it literal. Characters
// compare by the locale's collation, one by one, ignoring case on request. 8-bit texts are
// UTF-8 and match character by character.
//
// A "%" that ends the pattern matches any rest, also an empty one; any other "%" leaves at
// least one character for the rest of the pattern, so "%%" ending a pattern needs one more
// character and "ab%%" does not match "ab". The match takes time proportional to the product
// of the lengths at worst and allocates nothing.

#include <string_view>

bool AnsiLikeMatch(std::string_view text, std::string_view pattern, std::string_view escape, bool caseInsensitive);
bool WideLikeMatch(std::u16string_view text, std::u16string_view pattern, std::u16string_view escape,
                   bool caseInsensitive);
