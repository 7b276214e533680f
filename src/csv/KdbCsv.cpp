#include "csv/KdbCsv.h"

#include <istream>
#include <ostream>
#include <string_view>

namespace {

constexpr int EndOfInput = std::char_traits<char>::eof();

}  // namespace

// ---- writer

void TKdbCsvWriter::WriteRecord(std::span<const TKdbCsvCell> cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) FOut << ',';
    WriteCell(cells[i]);
  }
  FOut << "\r\n";
}

void TKdbCsvWriter::WriteHeader(std::span<const std::string> names) {
  std::vector<TKdbCsvCell> cells(names.begin(), names.end());
  WriteRecord(cells);
}

void TKdbCsvWriter::WriteCell(const TKdbCsvCell& cell) {
  if (!cell) return;
  const std::string_view text = *cell;
  FOut << '"';
  size_t start = 0;
  // Each run up to a quote is written with that quote, which is then doubled.
  for (size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', start)) {
    FOut << text.substr(start, quote + 1 - start) << '"';
    start = quote + 1;
  }
  FOut << text.substr(start) << '"';
}

// ---- reader

// Bytes of a partial byte order mark are kept to be read as text.
TKdbCsvReader::TKdbCsvReader(std::istream& in) : FInput(*in.rdbuf()) {
  static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  for (char byte : ByteOrderMark) {
    if (FInput.sgetc() != static_cast<unsigned char>(byte)) return;
    FPending.push_back(static_cast<char>(FInput.sbumpc()));
  }
  FPending.clear();
}

int TKdbCsvReader::Peek() {
  if (FPendingAt < FPending.size()) return static_cast<unsigned char>(FPending[FPendingAt]);
  return FInput.sgetc();
}

int TKdbCsvReader::Next() {
  const int c = FPendingAt < FPending.size() ? static_cast<unsigned char>(FPending[FPendingAt++]) : FInput.sbumpc();
  if (c == '\n') ++FLine;
  return c;
}

void TKdbCsvReader::Fail(int64_t line, const std::string& problem) const {
  throw EKdbCsvError("line " + std::to_string(line) + ": " + problem);
}

bool TKdbCsvReader::ReadRecord(TKdbCsvRecord& record) {
  if (Peek() == EndOfInput) return false;
  record.Cells.clear();
  record.Line = FLine;
  while (true) {
    record.Cells.push_back(Peek() == '"' ? ReadQuotedCell() : ReadPlainCell());
    const int c = Peek();
    if (c == ',') {
      Next();
    } else if (c == '\n') {
      Next();
      return true;
    } else if (c == EndOfInput) {
      return true;
    } else if (c == '\r') {
      Next();
      if (Peek() != '\n') Fail(FLine, "after a closing quote comes a carriage return without a line feed");
      Next();
      return true;
    } else {
      Fail(FLine, "after a closing quote comes '" + std::string(1, static_cast<char>(c)) +
                      "', not a comma or the end of the line");
    }
  }
}

TKdbCsvCell TKdbCsvReader::ReadQuotedCell() {
  const int64_t start = FLine;
  Next();
  std::string text;
  while (true) {
    const int c = Next();
    if (c == EndOfInput) Fail(start, "a quoted field that starts here is not closed before the end of the input");
    if (c == '"') {
      if (Peek() != '"') return text;
      Next();
    }
    text.push_back(static_cast<char>(c));
  }
}

// Stops before the comma or line end that follows; a CR is taken as the start of a CRLF only
// when an LF follows it, and then it is left out of the text.
TKdbCsvCell TKdbCsvReader::ReadPlainCell() {
  std::string text;
  while (true) {
    const int c = Peek();
    if (c == ',' || c == '\n' || c == EndOfInput) break;
    if (c == '"')
      Fail(FLine, "a quote inside a field that does not start with one (quote the field, double the quote)");
    Next();
    if (c == '\r' && Peek() == '\n') break;
    text.push_back(static_cast<char>(c));
  }
  if (text.empty()) return std::nullopt;
  return text;
}
