#pragma once
// Conversions of the platform variant to plain values, as field setters and key comparisons
// need them. Text is read and written by the regional settings. A value that cannot be
// converted raises EConvertError "Could not convert variant of type (<from>) into type (<to>)".

#include <cstdint>
#include <string>

#include "platform/data/Variant.h"

bool VarIsStr(const TVariant& value);      // 8-bit or UTF-16 text
bool VarIsNumeric(const TVariant& value);  // an integer, a real or a currency amount

std::string VarToStr(const TVariant& value);  // empty and Null give ""
std::u16string VarToWideStr(const TVariant& value);
long double VarToFloat(const TVariant& value);
int64_t VarToInt64(const TVariant& value);
bool VarToBool(const TVariant& value);
TDateTime VarToDateTime(const TVariant& value);
