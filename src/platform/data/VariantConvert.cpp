/*
 * Turns variants into text, numbers, booleans and dates by testing the held alternative against a
 * fixed series of typed readers. It uses the locale text parsers and formatters only for text, and
 * for the number and date cases that need them. TryInteger and TryReal accept numeric alternatives
 * without throwing. The public conversions build on these helpers and on each other, and any
 * unsupported pairing ends in CastError with the names of the held and wanted types.
 */
#include "platform/data/VariantConvert.h"

#include <cmath>
#include <string_view>

#include "platform/data/DataErrors.h"
#include "platform/locale/DateTimeText.h"
#include "platform/locale/NumberText.h"
#include "platform/locale/TextCodec.h"

namespace {

// Gives the type name shown in conversion errors, such as "Empty" for a default-built variant.
const char* VarTypeName(const TVariant& value) {
  switch (value.VarType()) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varUString: return "UnicodeString";
    case varArray: return "Array";
  }
  return "Unknown";
}

[[noreturn]] void CastError(const TVariant& value, const char* target) {
  throw EConvertError(FormatDataError("Could not convert variant of type (%s) into type (%s)",
                                      {VarTypeName(value), target}));
}

// The fold over || stops at the first alternative that matches and stores it widened to int64_t.
// Every listed type, uint32_t included, fits without loss.
template <typename... T>
bool TryIntegers(const TVariant& value, int64_t& result) {
  return ((value.Get<T>() ? (result = static_cast<int64_t>(*value.Get<T>()), true) : false) || ...);
}

// bool is not in the list, so a boolean is never read as an integer here.
bool TryInteger(const TVariant& value, int64_t& result) {
  return TryIntegers<int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t, uint32_t>(value, result);
}

// Accepts every numeric alternative, plus dates (as their day count) and booleans (-1 or 0). Text,
// Empty, Null and arrays give false.
bool TryReal(const TVariant& value, long double& result) {
  int64_t integer = 0;
  if (TryInteger(value, integer)) result = static_cast<long double>(integer);
  else if (auto* f = value.Get<float>()) result = *f;
  else if (auto* d = value.Get<double>()) result = *d;
  else if (auto* c = value.Get<TVariant::TCurrency>()) result = c->Value;
  else if (auto* t = value.Get<TVariant::TDate>()) result = t->Value;
  else if (auto* b = value.Get<bool>()) result = *b ? -1 : 0;  // the classic True is -1
  else return false;
  return true;
}

}  // namespace

bool VarIsStr(const TVariant& value) {
  return value.Get<std::string>() || value.Get<std::u16string>() || value.Get<TVariant::TOleStr>();
}

// TryReal accepts dates and booleans, but they are shut out here, so only integers, reals and
// currency count.
bool VarIsNumeric(const TVariant& value) {
  long double number = 0;
  return !value.Get<TVariant::TDate>() && !value.Get<bool>() && TryReal(value, number);
}

// Integers are tried before reals, so an int64_t prints exactly as decimal digits. An array
// reaches CastError.
std::string VarToStr(const TVariant& value) {
  if (value.IsEmptyOrNull()) return {};
  if (auto* s = value.Get<std::string>()) return *s;
  if (auto* w = value.Get<std::u16string>()) return WideToAnsi(*w);
  if (auto* o = value.Get<TVariant::TOleStr>()) return WideToAnsi(o->Value);
  if (auto* b = value.Get<bool>()) return *b ? "True" : "False";
  if (auto* t = value.Get<TVariant::TDate>()) return DateTimeToStr(t->Value);
  int64_t integer = 0;
  if (TryInteger(value, integer)) return std::to_string(integer);
  if (auto* f = value.Get<float>()) return FloatToStr(static_cast<double>(*f));
  if (auto* d = value.Get<double>()) return FloatToStr(*d);
  if (auto* c = value.Get<TVariant::TCurrency>()) return CurrToStr(c->Value);
  CastError(value, "String");
}

// Wide text is returned as it is, with no round trip through UTF-8; every other kind goes through
// VarToStr.
std::u16string VarToWideStr(const TVariant& value) {
  if (auto* w = value.Get<std::u16string>()) return *w;
  if (auto* o = value.Get<TVariant::TOleStr>()) return o->Value;
  return AnsiToWide(VarToStr(value));
}

long double VarToFloat(const TVariant& value) {
  long double result = 0;
  if (TryReal(value, result)) return result;
  // Only text is parsed, by the regional settings. Empty and Null reach the error, for instance
  // "Could not convert variant of type (Empty) into type (Double)".
  if (VarIsStr(value) && TryStrToFloat(VarToStr(value), result)) return result;
  CastError(value, "Double");
}

int64_t VarToInt64(const TVariant& value) {
  int64_t integer = 0;
  if (TryInteger(value, integer)) return integer;
  // Non-integers are rounded half away from zero by std::llround: 2.5 gives 3, -2.5 gives -3, and
  // the text "2.5" also gives 3.
  return static_cast<int64_t>(std::llround(VarToFloat(value)));
}

bool VarToBool(const TVariant& value) {
  if (auto* b = value.Get<bool>()) return *b;
  // Only these three spellings of each word are known. Other text such as "1" or "yes" goes on to
  // TryReal, which rejects text, so it raises.
  if (VarIsStr(value)) {
    const std::string text = VarToStr(value);
    if (text == "True" || text == "true" || text == "TRUE") return true;
    if (text == "False" || text == "false" || text == "FALSE") return false;
  }
  long double number = 0;
  // Any nonzero number is true, a date included.
  if (TryReal(value, number)) return number != 0;
  CastError(value, "Boolean");
}

TDateTime VarToDateTime(const TVariant& value) {
  if (auto* t = value.Get<TVariant::TDate>()) return t->Value;
  TDateTime result = 0;
  // Text is read only as a date-time. Text that does not parse never falls back to being read as a
  // number, because the numeric path below shuts out text.
  if (VarIsStr(value) && TryStrToDateTime(VarToStr(value), result)) return result;
  long double number = 0;
  // A number is read as a day count, with its fraction as the time of day: 1.5 is 31 December
  // 1899, 12:00.
  if (!value.Get<bool>() && !VarIsStr(value) && TryReal(value, number)) return static_cast<TDateTime>(number);
  CastError(value, "Date");
}
