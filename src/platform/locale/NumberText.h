#pragma once
// Numbers and currency amounts as text, by the regional settings.

#include <string>
#include <string_view>

#include "platform/locale/FormatSettings.h"

// General format: up to 15 significant digits (18 for long double), no trailing zeros,
// exponent form only when needed ("1,5", "1E20": more integer digits than significant ones,
// or below 0.00001), the settings' decimal separator. "NAN", "INF" and "-INF" are written
// (and read) for the values that are no numbers.
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
std::string FloatToStr(long double value, const TFormatSettings& fs = FormatSettings());
// Reads an optionally signed decimal number with the settings' decimal separator and an
// optional exponent; blanks around it are allowed, nothing else.
bool TryStrToFloat(std::string_view text, long double& result, const TFormatSettings& fs = FormatSettings());
// Raises EConvertError "'<text>' is not a valid floating point value".
long double StrToFloat(std::string_view text, const TFormatSettings& fs = FormatSettings());

// A currency amount in the settings' currency format: "1 234,50 Kč", rounded half away from
// zero to CurrencyDecimals places.
std::string CurrToStrF(double value, const TFormatSettings& fs = FormatSettings());
// A currency amount as a plain number ("1234,5"), as the classic CurrToStr gives it: at most
// four decimals.
std::string CurrToStr(double value, const TFormatSettings& fs = FormatSettings());
// Reads a plain number or a text in the currency format: the currency string before or
// after, a minus before or after or parentheses, thousand separators between groups of three
// digits (any blank where the settings' separator is a blank); the amount keeps four
// decimals. StrToCurr raises EConvertError "'<text>' is not a valid floating point value".
bool TryStrToCurr(std::string_view text, double& result, const TFormatSettings& fs = FormatSettings());
double StrToCurr(std::string_view text, const TFormatSettings& fs = FormatSettings());
