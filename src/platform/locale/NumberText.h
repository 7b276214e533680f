#pragma once
// Numbers and currency amounts as text, by the regional settings.

#include <string>
#include <string_view>

#include "platform/locale/FormatSettings.h"

// General format: up to 15 significant digits (18 for long double), no trailing zeros,
// exponent form only when needed ("1,5", "1E20"), the settings' decimal separator.
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
std::string FloatToStr(long double value, const TFormatSettings& fs = FormatSettings());
// Reads an optionally signed decimal number with the settings' decimal separator and an
// optional exponent; blanks around it are allowed, nothing else.
bool TryStrToFloat(std::string_view text, long double& result, const TFormatSettings& fs = FormatSettings());
// Raises EConvertError "'<text>' is not a valid floating point value".
long double StrToFloat(std::string_view text, const TFormatSettings& fs = FormatSettings());

// A currency amount in the settings' currency format: "1 234,50 Kč".
std::string CurrToStrF(double value, const TFormatSettings& fs = FormatSettings());
// A currency amount as a plain number ("1234,5"), as the classic CurrToStr gives it.
std::string CurrToStr(double value, const TFormatSettings& fs = FormatSettings());
// Reads a plain number or a text in the currency format (currency string and thousand
// separators allowed); raises EConvertError "'<text>' is not a valid floating point value".
bool TryStrToCurr(std::string_view text, double& result, const TFormatSettings& fs = FormatSettings());
double StrToCurr(std::string_view text, const TFormatSettings& fs = FormatSettings());
