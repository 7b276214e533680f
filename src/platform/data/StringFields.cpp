/*
 * Stores string fields as fixed-size zero-padded byte buffers, and converts integer, float,
 * Boolean and date values through their text. GUID fields check the braced form before storing.
 * Wide string fields keep UTF-16 code units and convert to and from byte text with WideToAnsi and
 * AnsiToWide.
 */
#include "platform/data/StringFields.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/data/DataErrors.h"
#include "platform/data/NumericFields.h"
#include "platform/locale/DateTimeText.h"
#include "platform/locale/NumberText.h"
#include "platform/locale/TextCodec.h"

namespace {

bool IsGuidText(const std::string& text) {
  // A GUID is 38 characters: braces, hex digits, and dashes at offsets 9, 14, 19 and 24.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

std::string TStringField::AsString() const {
  std::vector<char> buffer(static_cast<size_t>(std::max(DataSize(), 0)), '\0');
  // No data, meaning null, gives empty text.
  if (buffer.empty() || !GetData(buffer.data())) return {};
  // The last byte is forced to zero, so a full buffer still ends. The text stops at the first zero
  // byte.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

void TStringField::SetAsString(const std::string& value) {
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  // Copies at most the byte count Utf8FitBytes allows within Size(). The rest of the buffer stays
  // zero.
  const size_t bytes = Utf8FitBytes(value, static_cast<size_t>(Size()));
  value.copy(buffer.data(), bytes);
  SetData(buffer.data());
}

int64_t TStringField::AsLargeInt() const {
  const std::string text = AsString();
  int64_t result = 0;
  // Empty text gives 0 rather than an error. Other text must be a whole integer.
  if (!text.empty() && !TryTextToInt64(text, result)) ConvertError(SInvalidIntegerValue, text);
  return result;
}

double TStringField::AsFloat() const {
  const std::string text = AsString();
  long double result = 0;
  if (!text.empty() && !TryStrToFloat(text, result)) ConvertError(SInvalidFloatValue, text);
  return static_cast<double>(result);
}

void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

bool TStringField::AsBoolean() const {
  const std::string text = AsString();
  // True only when the text starts with T, t, Y or y. Empty text is false.
  return !text.empty() && std::strchr("TtYy", text[0]) != nullptr;
}

TDateTime TStringField::AsDateTime() const {
  const std::string text = AsString();
  // Empty text gives a date-time of 0.
  return text.empty() ? 0 : StrToDateTime(text);
}

void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

TVariant TStringField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant(AsString()); }

void TGuidField::SetAsString(const std::string& value) {
  // Empty text skips the GUID check and is stored as is.
  if (!value.empty() && !IsGuidText(value)) ConvertError(SInvalidGuidValue, value);
  TStringField::SetAsString(value);
}

std::u16string TWideStringField::AsWideString() const {
  // Size() code units plus one for the terminator.
  std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
  if (!GetData(buffer.data())) return {};
  buffer.back() = u'\0';
  return std::u16string(buffer.data());
}

void TWideStringField::SetAsWideString(const std::u16string& value) {
  std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
  size_t units = std::min(value.size(), static_cast<size_t>(Size()));
  // A cut that would end on a high surrogate drops it, so the stored text never ends in half a
  // pair. Example: Size 3 with a high surrogate at index 2 of a longer value stores 2 units.
  if (units > 0 && units < value.size() && value[units - 1] >= 0xD800 && value[units - 1] <= 0xDBFF) --units;
  value.copy(buffer.data(), units);
  SetData(buffer.data());
}

std::string TWideStringField::AsString() const { return WideToAnsi(AsWideString()); }

void TWideStringField::SetAsString(const std::string& value) { SetAsWideString(AnsiToWide(value)); }

TVariant TWideStringField::AsVariant() const {
  return IsNull() ? TVariant::Null() : TVariant::OleStr(AsWideString());
}
