#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks): how kdb writes binary
// values into CSV.

#include <optional>
#include <string>
#include <string_view>

std::string KdbBase64Encode(std::string_view bytes);
// Nothing when the text is not base64: a character outside the alphabet, a length that is not
// a multiple of 4, padding anywhere but at the end, or unused bits that are not zero.
std::optional<std::string> KdbBase64Decode(std::string_view text);
