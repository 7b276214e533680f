/*
 * Reads the scanner's settings from one TIniFile section and hands them to the scanner one at a
 * time; SettingToInt turns each text into an integer and throws at the first one it refuses.
 */
#include "platform/serial/ScannerSettings.h"

#include "platform/locale/ConvertError.h"
#include "platform/serial/BarcodeScanner.h"
#include "platform/serial/IniFile.h"

int SettingToInt(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  // An empty or non-numeric text already fails with ok false; the trimmed comparison also refuses
  // padded text such as " 5", whatever toInt makes of it.
  if (!ok || text.trimmed() != text) throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
  return value;
}

void ApplyScannerSettings(TBarcodeScanner& scanner, const TIniFile& ini, const QString& section) {
  const auto read = [&](const char* key) { return SettingToInt(ini.ReadString(section, QString::fromLatin1(key))); };
  // Device is the one optional key, so a missing Device keeps the scanner's device as it was.
  if (ini.ValueExists(section, QStringLiteral("Device"))) scanner.SetDevice(ini.ReadString(section, QStringLiteral("Device")));
  scanner.SetPort(read("Port"));
  scanner.SetBaudRate(read("BaudRate"));
  scanner.SetByteSize(read("ByteSize"));
  scanner.SetTimeOut(read("TimeOut"));
}
