#pragma once
// The scanner's settings in a settings file: in the section (normally "Scanner") the keys
// "Port", "BaudRate", "ByteSize" and "TimeOut", each an integer in decimal, and optionally
// "Device", a device path used instead of the port number.

#include <QString>

class TBarcodeScanner;
class TIniFile;

// Sets Device (when the key is there), then Port, BaudRate, ByteSize and TimeOut, in this
// order. A missing key or a value that is no integer raises EConvertError "'<text>' is not a
// valid integer value" (a missing key reads as empty text); the values set before it keep
// their new values and the rest are left as they were. The scanner is not switched on.
void ApplyScannerSettings(TBarcodeScanner& scanner, const TIniFile& ini, const QString& section);

// Decimal integer text with an optional sign, as a settings value must be written.
int SettingToInt(const QString& text);
