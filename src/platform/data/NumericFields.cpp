/*
 * Reads and writes the number and Boolean fields' native binary values through ReadNative and
 * SetData, and converts them to and from text, 64-bit integers, doubles and variants. The integer
 * types share one implementation that switches on DataType. Writes are range-checked against
 * MinValue and MaxValue before narrowing to the stored width. Text goes through TryTextToInt64,
 * TryStrToFloat or a prefix match for Booleans, and empty text clears the field to null.
 */
#include "platform/data/NumericFields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/data/DataErrors.h"
#include "platform/locale/Collation.h"
#include "platform/locale/NumberText.h"

bool TryTextToInt64(std::string_view text, int64_t& result) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The '+' is dropped by hand because from_chars accepts only '-'. Example: " +42 " becomes "42",
  // which gives 42.
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // The whole trimmed text must be consumed, so "4 2" fails. Empty text or an overflowing value
  // also returns false.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint:
    case ftWord: return 2;
    case ftLargeint: return 8;
    // The default covers integer and auto-increment, which are 4 bytes.
    default: return 4;
  }
}

int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case ftSmallint: return std::numeric_limits<int16_t>::min();
    // Word is unsigned, from 0 to 65535.
    case ftWord: return 0;
    case ftLargeint: return std::numeric_limits<int64_t>::min();
    default: return std::numeric_limits<int32_t>::min();
  }
}

int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case ftSmallint: return std::numeric_limits<int16_t>::max();
    case ftWord: return std::numeric_limits<uint16_t>::max();
    case ftLargeint: return std::numeric_limits<int64_t>::max();
    default: return std::numeric_limits<int32_t>::max();
  }
}

int64_t TIntegerField::AsLargeInt() const {
  switch (DataType()) {
    case ftSmallint: { int16_t v; ReadNative(v); return v; }
    // Word is zero-extended, and the other types are sign-extended.
    case ftWord: { uint16_t v; ReadNative(v); return v; }
    case ftLargeint: { int64_t v; ReadNative(v); return v; }
    default: { int32_t v; ReadNative(v); return v; }
  }
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  // The check comes before narrowing, so no cast below truncates. Example: 40000 into a smallint
  // is above 32767 and raises the range error with the value, the field name and both bounds.
  if (value < MinValue() || value > MaxValue())
    DatabaseError(SFieldRangeError, {std::to_string(value), DisplayName(), std::to_string(MinValue()),
                                     std::to_string(MaxValue())});
  switch (DataType()) {
    case ftSmallint: { const auto v = static_cast<int16_t>(value); SetData(&v); break; }
    case ftWord: { const auto v = static_cast<uint16_t>(value); SetData(&v); break; }
    case ftLargeint: SetData(&value); break;
    default: { const auto v = static_cast<int32_t>(value); SetData(&v); break; }
  }
}

// llround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The result is then
// range-checked.
void TIntegerField::SetAsFloat(double value) { SetAsLargeInt(std::llround(value)); }

// A null field gives empty text, not "0".
std::string TIntegerField::AsString() const { return IsNull() ? std::string() : std::to_string(AsLargeInt()); }

void TIntegerField::SetAsString(const std::string& value) {
  // Empty text stores null rather than 0.
  if (value.empty()) return Clear();
  int64_t number = 0;
  if (!TryTextToInt64(value, number)) ConvertError(SInvalidIntegerValue, value);
  SetAsLargeInt(number);
}

TVariant TIntegerField::AsVariant() const {
  if (IsNull()) return TVariant::Null();
  if (DataType() == ftSmallint) return TVariant(static_cast<int16_t>(AsLargeInt()));
  if (DataType() == ftLargeint) return TVariant(AsLargeInt());
  // Word values go out as 32-bit integers, which hold 65535.
  return TVariant(static_cast<int32_t>(AsLargeInt()));
}

double TFloatField::AsFloat() const {
  double value;
  ReadNative(value);
  return value;
}

void TFloatField::SetAsFloat(double value) { SetData(&value); }

// Rounded with llround, so 1.5 gives 2.
int64_t TFloatField::AsLargeInt() const { return std::llround(AsFloat()); }

std::string TFloatField::AsString() const { return IsNull() ? std::string() : FloatToStr(AsFloat()); }

void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  long double number = 0;
  // Parsed as long double, then narrowed to the stored double.
  if (!TryStrToFloat(value, number)) ConvertError(SInvalidFloatValue, value);
  SetAsFloat(static_cast<double>(number));
}

TVariant TFloatField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant(AsFloat()); }

std::string TCurrencyField::GetText(bool displayText) const {
  if (IsNull()) return {};
  // Display text uses the currency format, and edit text gives the plain number.
  return displayText ? CurrToStrF(AsFloat()) : CurrToStr(AsFloat());
}

TVariant TCurrencyField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant::Currency(AsFloat()); }

bool TBooleanField::AsBoolean() const {
  int16_t value;
  ReadNative(value);
  // Any nonzero value reads as true.
  return value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  const int16_t native = value ? 1 : 0;
  SetData(&native);
}

std::string TBooleanField::AsString() const {
  if (IsNull()) return {};
  return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& value) {
  // The empty check must come first, because an empty string is a prefix of "TRUE".
  if (value.empty()) return Clear();
  const std::string upper = AnsiUpperCase(value);
  // Upper-cased prefixes: "t" and "Tr" give true, "fal" gives false, and "yes" raises the
  // conversion error.
  if (std::string_view("TRUE").starts_with(upper)) SetAsBoolean(true);
  else if (std::string_view("FALSE").starts_with(upper)) SetAsBoolean(false);
  else ConvertError(SInvalidBoolValue, value);
}

TVariant TBooleanField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant(AsBoolean()); }
