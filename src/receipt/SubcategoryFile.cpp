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

// A line of no more UTF-16 units than MaxBytes may still be longer in UTF-8; one of more is
// longer anyway and is not converted to find out.
void AddLine(QStringView line, size_t maxBytes, TSubcategoryList& list) {
  const size_t number = list.Names.size() + list.TooLongLines.size() + 1;
  if (static_cast<size_t>(line.size()) <= maxBytes && static_cast<size_t>(line.toUtf8().size()) <= maxBytes)
    list.Names.push_back(line.toString());
  else
    list.TooLongLines.push_back({number, line.toString()});
}

}  // namespace

TSubcategoryList SplitSubcategoryLines(const QString& text, size_t maxBytes) {
  TSubcategoryList list;
  const QStringView view(text);
  qsizetype start = 0;
  for (qsizetype i = 0; i < view.size(); ++i) {
    const QChar c = view[i];
    if (c != u'\r' && c != u'\n') continue;
    AddLine(view.sliced(start, i - start), maxBytes, list);
    if (c == u'\r' && i + 1 < view.size() && view[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < view.size()) AddLine(view.sliced(start), maxBytes, list);
  return list;
}

TSubcategoryList LoadSubcategoryFile(const std::filesystem::path& path, size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file", path);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw FileError("Cannot read file", path);
  return SplitSubcategoryLines(DecodeText(QByteArray::fromStdString(bytes)), maxBytes);
}

void SaveSubcategoryFile(const std::filesystem::path& path, const std::vector<QString>& names) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw FileError("Cannot create file", path);
  for (const QString& name : names) out << name.toStdString() << "\r\n";
  out.flush();
  if (!out) throw FileError("Cannot write file", path);
}
