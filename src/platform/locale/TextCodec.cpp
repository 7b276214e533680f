/*
 * Converts text between UTF-8, UTF-16 and 8-bit code pages with ICU, and measures UTF-8 text in
 * characters. Each conversion sizes its buffer for the most output the input can give, lets ICU
 * fill it, and raises std::runtime_error with ICU's error name on failure. It then trims the
 * buffer to the length ICU reports. The three UTF-8 measuring functions share NextCharacter, so a
 * broken sequence counts as one character per byte in each of them.
 */
#include "platform/locale/TextCodec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <stdexcept>

// Replaces every sequence that cannot be converted, so a broken input does not fail the call.
static constexpr UChar32 ReplacementCharacter = 0xFFFD;

static void CheckConversion(UErrorCode status) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Text conversion failed: ") + u_errorName(status));
}

std::u16string AnsiToWide(std::string_view text) {
  // Empty input returns here, before any buffer is made or ICU is called.
  if (text.empty()) return {};
  // Every UTF-8 byte gives at most one UTF-16 unit.
  std::u16string result(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), ReplacementCharacter, nullptr, &status);
  CheckConversion(status);
  // The buffer was sized for the worst case, so the real length has to come from ICU.
  result.resize(length);
  return result;
}

std::string CodePageToAnsi(std::string_view bytes, const char* codePage) {
  if (bytes.empty()) return {};
  // Every byte of an 8-bit code page gives one character of at most three UTF-8 bytes.
  std::string result(3 * bytes.size() + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  // ucnv_convert takes the target name first and the source name second, and returns the number of
  // bytes it wrote.
  const int32_t length = ucnv_convert("UTF-8", codePage, result.data(), static_cast<int32_t>(result.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  CheckConversion(status);
  result.resize(length);
  return result;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  // Every UTF-16 unit gives at most three UTF-8 bytes.
  std::string result(3 * text.size(), '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), ReplacementCharacter, nullptr, &status);
  CheckConversion(status);
  result.resize(length);
  return result;
}

bool WideFitsAnsi(std::u16string_view text) {
  const int32_t size = static_cast<int32_t>(text.size());
  // U16_NEXT joins a valid pair into one code point, so only an unpaired surrogate is left as a
  // surrogate value. That is exactly what WideToAnsi would turn into U+FFFD.
  for (int32_t pos = 0; pos < size;) {
    UChar32 c;
    U16_NEXT(text.data(), pos, size, c);
    if (U_IS_SURROGATE(c)) return false;
  }
  return true;
}

// The end of the character starting at pos: past a well-formed sequence, or one byte further
// for a byte that starts none.
static size_t NextCharacter(std::string_view text, size_t pos) {
  int32_t next = static_cast<int32_t>(pos);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), next, static_cast<int32_t>(text.size()), c);
  // U8_NEXT gives a negative code point for an ill-formed sequence. In that case only the first
  // byte is taken, so the next call starts at the byte after it.
  return c < 0 ? pos + 1 : static_cast<size_t>(next);
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos = NextCharacter(text, pos)) ++count;
  return count;
}

size_t Utf8PrefixBytes(std::string_view text, size_t chars) {
  size_t pos = 0;
  // The loop stops when the text runs out, so a count beyond its length gives the whole size.
  for (; chars > 0 && pos < text.size(); --chars) pos = NextCharacter(text, pos);
  return pos;
}

size_t Utf8FitBytes(std::string_view text, size_t maxBytes) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t next = NextCharacter(text, pos);
    // A character that would end past maxBytes ends the prefix, so a sequence is never split. For
    // example, with maxBytes 2, "kůň" gives 1, because ů would end at byte 3.
    if (next > maxBytes) break;
    pos = next;
  }
  return pos;
}
