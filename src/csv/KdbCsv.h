#pragma once
// CSV as kdb dump writes it and kdb import reads it (RFC 4180, UTF-8).
//
// A cell is NULL or a text. The writer leaves a NULL cell empty and puts every text, the
// header's names too, in double quotes (a quote inside doubled), so an empty text is "" and
// differs from NULL. Records end with CRLF.
//
// The reader takes the same and what other programs write: unquoted texts, quoted fields
// holding commas, quotes (doubled) and line breaks, CRLF or LF line ends, a UTF-8 byte order
// mark before the first record, no line end after the last one. An empty unquoted field is
// NULL, a quoted empty field the empty text. An empty line is a record of one NULL cell.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using TKdbCsvCell = std::optional<std::string>;

struct TKdbCsvRecord {
  std::vector<TKdbCsvCell> Cells;
  int64_t Line = 0;  // the line the record starts on, from 1
};

// A malformed CSV record or a cell that is no value of its field; the message names the line
// or the field.
class EKdbCsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TKdbCsvWriter {
 public:
  explicit TKdbCsvWriter(std::ostream& out) : FOut(out) {}
  void WriteRecord(std::span<const TKdbCsvCell> cells);
  // The header: every name quoted.
  void WriteHeader(std::span<const std::string> names);

 private:
  void WriteCell(const TKdbCsvCell& cell);

  std::ostream& FOut;
};

class TKdbCsvReader {
 public:
  explicit TKdbCsvReader(std::istream& in);
  // The next record into Record; false at the end of the input. A malformed record raises
  // EKdbCsvError naming its line: a quote inside an unquoted field, anything but a comma or a
  // line end after a closing quote, a quoted field still open at the end of the input.
  bool ReadRecord(TKdbCsvRecord& record);

 private:
  int Peek();
  int Next();
  TKdbCsvCell ReadQuotedCell();
  TKdbCsvCell ReadPlainCell();
  [[noreturn]] void Fail(int64_t line, const std::string& problem) const;

  std::streambuf& FInput;
  std::string FPending;  // bytes taken from the input to be read again
  size_t FPendingAt = 0;
  int64_t FLine = 1;
};
