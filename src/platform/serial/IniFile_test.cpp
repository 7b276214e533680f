/*
 * Tests TIniFile against a file written into a temporary directory and against a path that does
 * not exist. The one file mixes a byte-order mark, a comment, two sections, padded names, CRLF, LF
 * and bare CR line ends, a repeated key, non-ASCII text and a line without "=".
 */
#include "platform/serial/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Writes the bytes as "run.prf" in the directory and returns its path. The QFile closes when it
// goes out of scope, so the data is on disk before TIniFile reads it; a failed open is only
// reported and the test goes on.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath(QStringLiteral("run.prf"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

}  // namespace

TEST(IniFileTest, ReadsValuesIgnoringCaseOfNames) {
  QTemporaryDir dir;
  // The bare "\r" after "port=5" must end that line on its own, or "Název" would not become a key;
  // "[ SCANNER ]" only matches "scanner" once trimmed.
  const TIniFile ini(WriteFile(dir,
                               "\xEF\xBB\xBF; scanner settings\r\n"
                               "[Other]\r\nPort=7\r\n"
                               "[ SCANNER ]\r\n"
                               "  port = 2 \r\n"
                               "Device=/dev/ttyACM0\n"
                               "port=5\r"
                               "Název=Čtečka\n"
                               "no equals sign\n"));
  EXPECT_TRUE(ini.SectionExists(QStringLiteral("scanner")));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Settings")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Scanner"), QStringLiteral("PORT")), QStringLiteral("2"));  // first wins
  EXPECT_EQ(ini.ReadString(QStringLiteral("other"), QStringLiteral("Port")), QStringLiteral("7"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Scanner"), QStringLiteral("device")), QStringLiteral("/dev/ttyACM0"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Scanner"), QStringLiteral("název")), QStringLiteral("Čtečka"));
  // A line without "=" adds no key, not even one named by the whole line.
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Scanner"), QStringLiteral("no equals sign")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Scanner"), QStringLiteral("TimeOut"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST(IniFileTest, MissingFileIsEmpty) {
  const TIniFile ini(QStringLiteral("/nonexistent/run.prf"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Scanner")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Scanner"), QStringLiteral("Port")), QString());
}
