/*
 * Formats and parses floating numbers and currency amounts using the separators of a
 * TFormatSettings. Floats are written by taking their significant digits from std::to_chars in
 * scientific form and laying them out in fixed or E notation. They are read by rewriting the text
 * into the plain form that std::from_chars accepts. Currency amounts are built from the value's
 * four-decimal fixed text, rounded to the locale's decimals, grouped, and placed into a classic
 * positive or negative template. Parsing strips the sign and the currency string, then the group
 * separators, and reads the rest as a float rounded to four decimals. The Try forms return false
 * on bad input and the others throw EConvertError.
 */
#include "platform/locale/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/locale/ConvertError.h"
#include "platform/locale/TextScan.h"

// ---- Floating numbers ------------------------------------------------------------------------

// A number as significant digits d1 d2 ... (no trailing zeros) and the power of ten of d1.
struct TSignificantDigits {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

// Asking for precision - 1 digits after the point yields precision significant digits. For
// example, 1.5e20 at precision 15 gives "1.50000000000000e+20", so Digits is "15" and Exponent is
// 20. Callers pass only finite, nonzero values.
static TSignificantDigits SignificantDigits(long double value, int precision) {
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision - 1);
  std::string_view text(buffer, written.ptr - buffer);  // "-1.50000000000000e+20"
  TSignificantDigits result;
  result.Negative = text.front() == '-';
  if (result.Negative) text.remove_prefix(1);
  const size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') result.Digits += c;
  }
  while (result.Digits.size() > 1 && result.Digits.back() == '0') result.Digits.pop_back();
  std::string_view exponent = text.substr(e + 1);
  if (exponent.front() == '+') exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), result.Exponent);
  return result;
}

// The general format: fixed notation unless the number has more integer digits than the
// precision or is below 0.00001, then d.dddE-n.
static std::string GeneralFormat(long double value, int precision, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  const TSignificantDigits number = SignificantDigits(value, precision);
  const std::string& digits = number.Digits;
  const int exponent = number.Exponent;
  std::string text = number.Negative ? "-" : "";
  // 1.5e20 at precision 15 becomes "1,5E20" in Czech, and 0.0000012 (exponent -6) becomes
  // "1,2E-6". 0.00001 has exponent -5 and so stays fixed.
  if (exponent >= precision || exponent < -5) {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += fs.DecimalSeparator + digits.substr(1);
    text += "E" + std::to_string(exponent);
  } else if (exponent >= 0) {
    // Exponent 3 with digits "12345" gives "1234" plus ",5"; exponent 2 with digits "15" is padded
    // to "150".
    const size_t integerDigits = static_cast<size_t>(exponent) + 1;
    text += digits.substr(0, integerDigits);
    if (digits.size() < integerDigits) text.append(integerDigits - digits.size(), '0');
    if (digits.size() > integerDigits) text += fs.DecimalSeparator + digits.substr(integerDigits);
  } else {
    // -0.00012 has exponent -4, giving "-0," followed by three zeros and "12".
    text += "0" + fs.DecimalSeparator + std::string(-exponent - 1, '0') + digits;
  }
  return text;
}

// 15 significant digits for double, and 18 for long double in the overload below.
std::string FloatToStr(double value, const TFormatSettings& fs) { return GeneralFormat(value, 15, fs); }

std::string FloatToStr(long double value, const TFormatSettings& fs) { return GeneralFormat(value, 18, fs); }

// Copies the digits at pos into plain and answers how many there were.
static size_t CopyDigits(std::string_view text, size_t& pos, std::string& plain) {
  const size_t start = pos;
  while (pos < text.size() && IsDigit(text[pos])) plain += text[pos++];
  return pos - start;
}

// Only a word of exactly three characters can match; NAN ignores any sign.
static bool TrySpecialValue(std::string_view word, bool negative, long double& result) {
  if (word.size() != 3) return false;
  if (WordAt(word, 0, "INF")) {
    result = negative ? -std::numeric_limits<long double>::infinity() : std::numeric_limits<long double>::infinity();
    return true;
  }
  if (WordAt(word, 0, "NAN")) {
    result = std::numeric_limits<long double>::quiet_NaN();
    return true;
  }
  return false;
}

// The text must be an optional sign, digits with an optional decimal separator and fraction, and
// an optional "E" exponent, with nothing after it. Czech "-1234,5E3" becomes the plain text
// "-1234.5e3". Group separators are not accepted here.
bool TryStrToFloat(std::string_view text, long double& result, const TFormatSettings& fs) {
  const std::string_view number = TrimBlanks(text);
  std::string plain;  // the number as from_chars reads it: "." for the decimal point
  size_t pos = 0;
  const bool negative = WordAt(number, 0, "-");
  // The sign is consumed here because std::from_chars rejects a leading '+'.
  if (negative || WordAt(number, 0, "+")) ++pos;
  if (TrySpecialValue(number.substr(pos), negative, result)) return true;
  if (negative) plain += '-';
  size_t digits = CopyDigits(number, pos, plain);
  if (WordAt(number, pos, fs.DecimalSeparator)) {
    plain += '.';
    pos += fs.DecimalSeparator.size();
    digits += CopyDigits(number, pos, plain);
  }
  // At least one mantissa digit is required, so ",5" is accepted but "," alone is not.
  if (digits == 0) return false;
  if (WordAt(number, pos, "E")) {
    plain += 'e';
    ++pos;
    if (WordAt(number, pos, "-") || WordAt(number, pos, "+")) plain += number[pos++];
    if (CopyDigits(number, pos, plain) == 0) return false;
  }
  if (pos != number.size()) return false;
  long double value;
  const auto read = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A value outside the long double range sets ec and is rejected.
  if (read.ec != std::errc() || read.ptr != plain.data() + plain.size()) return false;
  result = value;
  return true;
}

static EConvertError NotAFloat(std::string_view text) {
  return EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

long double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  long double result;
  if (!TryStrToFloat(text, result, fs)) throw NotAFloat(text);
  return result;
}

// ---- Currency --------------------------------------------------------------------------------

// A currency amount keeps four decimals; larger amounts do not fit the classic currency type.
static constexpr int CurrencyScale = 4;
static constexpr double MaxCurrency = 922337203685477.5807;

struct TAmountDigits {
  std::string Integer;
  std::string Fraction;
};

// The absolute value rounded to `decimals` places (0 to 4), half away from zero, from its
// four-decimal currency value: 1234.5 -> "1234", "50".
static TAmountDigits AmountDigits(double value, int decimals) {
  // The value is first written with four decimals, and that text is then rounded. Because the
  // absolute value is used, rounding is half away from zero. For 9.5 with 0 decimals, "95000"
  // keeps "9"; the next digit is '5', the 9 carries to "0", and a leading '1' makes "10".
  decimals = std::clamp(decimals, 0, CurrencyScale);
  char buffer[400];  // the largest double has 309 integer digits
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, CurrencyScale);
  std::string digits(buffer, written.ptr);
  // The point is always the fifth character from the end, because exactly CurrencyScale decimals
  // are written.
  digits.erase(digits.size() - CurrencyScale - 1, 1);  // the point
  const size_t keep = digits.size() - (CurrencyScale - decimals);
  // keep equals the size only when decimals is 4; in that case there is no digit to round on.
  const bool roundUp = keep < digits.size() && digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
    } else {
      ++digits[i - 1];
    }
  }
  // A carry that inserted a leading '1' lengthens the integer part, not the fraction.
  const size_t integerDigits = digits.size() - decimals;
  return {digits.substr(0, integerDigits), digits.substr(integerDigits)};
}

// Lets a negative value that rounds to all zeros be written without a minus sign.
static bool IsZeroAmount(const TAmountDigits& amount) {
  return (amount.Integer + amount.Fraction).find_first_not_of('0') == std::string::npos;
}

static std::string Grouped(const std::string& integer, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < integer.size(); ++i) {
    // A separator goes before each digit whose remaining count is a multiple of three, so
    // "1234567" becomes "1 234 567".
    if (i > 0 && (integer.size() - i) % 3 == 0) text += separator;
    text += integer[i];
  }
  return text;
}

std::string CurrToStrF(double value, const TFormatSettings& fs) {
  // NaN and infinities are written as "NAN", "INF" and "-INF".
  if (!std::isfinite(value)) return FloatToStr(value, fs);
  // "$" stands for the currency string, "1" for the amount.
  static constexpr std::string_view positiveFormats[4] = {"$1", "1$", "$ 1", "1 $"};
  static constexpr std::string_view negativeFormats[16] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                           "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                           "$ -1", "1- $", "($ 1)", "(1 $)"};
  const TAmountDigits digits = AmountDigits(value, fs.CurrencyDecimals);
  std::string amount = Grouped(digits.Integer, fs.ThousandSeparator);
  if (!digits.Fraction.empty()) amount += fs.DecimalSeparator + digits.Fraction;
  const bool negative = value < 0 && !IsZeroAmount(digits);
  // Clamping keeps an out-of-range format number inside the tables. For Czech -1234567, format 8
  // "-1 $" yields "-1 234 567,00 Kč", with no-break group separators.
  const std::string_view format = negative ? negativeFormats[std::clamp(fs.NegCurrFormat, 0, 15)]
                                           : positiveFormats[std::clamp(fs.CurrencyFormat, 0, 3)];
  std::string text;
  for (char c : format) {
    if (c == '$') {
      text += fs.CurrencyString;
    } else if (c == '1') {
      text += amount;
    } else {
      text += c;
    }
  }
  return text;
}

// Always uses four decimals, then drops trailing zeros, with no grouping and no currency string:
// 1234.5 gives "1234,5".
std::string CurrToStr(double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return FloatToStr(value, fs);
  TAmountDigits digits = AmountDigits(value, CurrencyScale);
  const bool negative = value < 0 && !IsZeroAmount(digits);
  // When every decimal is zero, npos + 1 wraps to 0 and the whole fraction is erased.
  digits.Fraction.erase(digits.Fraction.find_last_not_of('0') + 1);
  std::string text = negative ? "-" : "";
  text += digits.Integer;
  if (!digits.Fraction.empty()) text += fs.DecimalSeparator + digits.Fraction;
  return text;
}

// Length of a thousand separator at pos: the settings' one or, when that is a blank, any blank.
static size_t GroupSeparatorLength(std::string_view text, size_t pos, const TFormatSettings& fs) {
  if (WordAt(text, pos, fs.ThousandSeparator)) return fs.ThousandSeparator.size();
  const bool blankSeparator =
      !fs.ThousandSeparator.empty() && BlankLength(fs.ThousandSeparator, 0) == fs.ThousandSeparator.size();
  return blankSeparator ? BlankLength(text, pos) : 0;
}

// The number without its thousand separators. A separator counts only between a digit and a
// group of exactly three digits of the integer part: "1.5" in German stays "1.5" (and fails).
static std::string WithoutGroupSeparators(std::string_view number, const TFormatSettings& fs) {
  // German "1.234.567,5" becomes "1234567,5". "1.5" and "12.3456" keep their dots because fewer or
  // more than three digits follow. A separator must follow a digit that has already been copied.
  std::string plain;
  bool inFraction = false;
  for (size_t pos = 0; pos < number.size();) {
    if (!inFraction && WordAt(number, pos, fs.DecimalSeparator)) inFraction = true;
    const size_t separator = inFraction ? 0 : GroupSeparatorLength(number, pos, fs);
    if (separator > 0 && !plain.empty() && IsDigit(plain.back())) {
      size_t groupEnd = pos + separator;
      while (groupEnd < number.size() && IsDigit(number[groupEnd])) ++groupEnd;
      if (groupEnd - (pos + separator) == 3) {
        pos += separator;
        continue;
      }
    }
    plain += number[pos++];
  }
  return plain;
}

// Takes the sign (a minus before or after, or parentheses) and the currency string (before or
// after) off a currency text; false when a sign stays inside the rest next to a taken one.
static bool StripCurrencyDecorations(std::string_view& text, bool& negative, const TFormatSettings& fs) {
  // Parentheses are removed first. The loop then peels a minus and the currency string from either
  // end, in any order and each at most once. "-1 234,00 Kč" leaves "1 234,00" and sets negative.
  text = TrimBlanks(text);
  negative = text.size() >= 2 && text.front() == '(' && text.back() == ')';
  if (negative) text = TrimBlanks(text.substr(1, text.size() - 2));
  const std::string_view currency = TrimBlanks(fs.CurrencyString);
  bool currencyTaken = currency.empty();
  for (bool changed = true; changed && !text.empty();) {
    changed = true;
    if (!negative && text.front() == '-') {
      negative = true;
      text.remove_prefix(1);
    } else if (!negative && text.back() == '-') {
      negative = true;
      text.remove_suffix(1);
    } else if (!currencyTaken && text.starts_with(currency)) {
      currencyTaken = true;
      text.remove_prefix(currency.size());
    } else if (!currencyTaken && text.ends_with(currency)) {
      currencyTaken = true;
      text.remove_suffix(currency.size());
    } else {
      changed = false;
    }
    text = TrimBlanks(text);
  }
  // "--5" and "(-5)" fail here. A lone leading '+' is left for TryStrToFloat, which accepts it.
  return !(negative && !text.empty() && (text.front() == '-' || text.front() == '+'));
}

bool TryStrToCurr(std::string_view text, double& result, const TFormatSettings& fs) {
  bool negative;
  if (!StripCurrencyDecorations(text, negative, fs)) return false;
  long double value;
  // The negated comparison also rejects NaN, and infinity exceeds the limit, so "NAN" and "INF"
  // are not currency amounts.
  if (!TryStrToFloat(WithoutGroupSeparators(text, fs), value, fs) || !(std::fabs(value) <= MaxCurrency)) return false;
  // Rounds to four decimals, so 1.23456 becomes 1.2346; the sign is applied after rounding.
  const double amount = std::round(static_cast<double>(value) * 10000) / 10000;
  result = negative ? -amount : amount;
  return true;
}

// Bad currency text raises the same floating-point error message as StrToFloat.
double StrToCurr(std::string_view text, const TFormatSettings& fs) {
  double result;
  if (!TryStrToCurr(text, result, fs)) throw NotAFloat(text);
  return result;
}
