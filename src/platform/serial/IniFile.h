#pragma once
// A settings file in the private-profile format: "[Section]" headers and "Key=Value" lines;
// blank lines and lines beginning with ";" are skipped. Section and key names compare ignoring
// letter case, names and values are trimmed, and the first of two equal keys wins. A file
// that cannot be read is an empty file. The text is UTF-8 (a byte-order mark is skipped).

#include <QString>
#include <vector>

class TIniFile {
 public:
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return FFileName; }
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // The value of the key, or defaultValue when the section or the key is missing.
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;

 private:
  struct TEntry {
    QString Section;
    QString Key;
    QString Value;
  };
  const TEntry* Find(const QString& section, const QString& key) const;
  void Parse(const QString& text);

  QString FFileName;
  std::vector<QString> FSections;
  std::vector<TEntry> FEntries;
};
