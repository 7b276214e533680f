/*
 * Reads an ini file once, at construction, into a list of section names and a list of (section,
 * key, value) entries. Lookups search these lists in order, comparing names regardless of case.
 * The first matching entry wins. An unreadable file leaves both lists empty.
 */
#include "platform/serial/IniFile.h"

#include <QFile>
#include <QRegularExpression>

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return;
  QString text = QString::fromUtf8(file.readAll());
  // Dropping the byte order mark lets the first line start with '['.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  Parse(text);
}

void TIniFile::Parse(const QString& text) {
  QString section;
  bool inSection = false;
  for (const QString& rawLine : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[')) {
      const qsizetype close = line.indexOf(u']');
      // A missing ']' takes the rest of the line as the name, e.g. "[Scanner" gives Scanner.
      section = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
      inSection = true;
      FSections.push_back(section);
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    // Lines before the first section, lines without '=', and lines starting with '=' (an empty
    // key) are skipped.
    if (!inSection || equals <= 0) continue;
    FEntries.push_back({section, line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
  }
}

bool TIniFile::SectionExists(const QString& section) const {
  for (const QString& name : FSections)
    if (SameName(name, section)) return true;
  return false;
}

const TIniFile::TEntry* TIniFile::Find(const QString& section, const QString& key) const {
  for (const TEntry& entry : FEntries)
    if (SameName(entry.Section, section) && SameName(entry.Key, key)) return &entry;
  return nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const { return Find(section, key) != nullptr; }

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const TEntry* entry = Find(section, key);
  return entry ? entry->Value : defaultValue;
}
