#include "receipt/SubcategoryFile.h"

#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/locale/TextCodec.h"

namespace {

std::runtime_error FileError(const char* what, const std::filesystem::path& path) {
  return std::runtime_error(std::string(what) + " \"" + path.string() + "\". " + std::strerror(errno));
}

// A file without a byte-order mark that is no valid UTF-8 was written on a Czech Windows
// machine, in its code page.
QString DecodeText(const QByteArray& bytes) {
  const auto marked = QStringConverter::encodingForData(bytes);
  QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
  const QString text = decoder(bytes);  // the decoder drops the byte-order mark
  if (marked || !decoder.hasError()) return text;
  return QString::fromStdString(CodePageToAnsi(bytes.toStdString(), "windows-1250"));
}

}  // namespace

std::vector<QString> SplitSubcategoryLines(const QString& text) {
  std::vector<QString> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.push_back(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.mid(start));
  return lines;
}

std::vector<QString> LoadSubcategoryFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file", path);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw FileError("Cannot read file", path);
  return SplitSubcategoryLines(DecodeText(QByteArray::fromStdString(bytes)));
}

void SaveSubcategoryFile(const std::filesystem::path& path, const std::vector<QString>& names) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw FileError("Cannot create file", path);
  for (const QString& name : names) out << name.toStdString() << "\r\n";
  out.flush();
  if (!out) throw FileError("Cannot write file", path);
}
