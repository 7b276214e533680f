// kdb import: the rows of a CSV file (as kdb dump writes it) inserted in one transaction; a bad
// row imports nothing and is named by its line and field.

#include <unistd.h>

#include <fstream>
#include <ostream>

#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"
#include "tools/kdb/KdbTransaction.h"

namespace {

// Imports a CSV file (in the form dump writes) into one table inside one transaction. RunImport
// checks the files, reads the header before it connects, and maps each header name to a visible
// field of the table with ColumnFields. InsertRecord then fills and posts one row per record,
// wrapping any failure in an EKdbCsvError that names the line and, where known, the field.
// Progress goes to stderr only when it is a terminal. A throw inside the transaction propagates,
// and no count is printed.
constexpr std::string_view ImportSynopsis = "FILE TABLE CSVFILE";
// Progress is refreshed after every thousandth row, at 1000, 2000 and so on.
constexpr int64_t KProgressEvery = 1000;

// The cursor's field for each column of the header; the error names a column the table lacks.
std::vector<int32_t> ColumnFields(const TKDBLocalCursor& cursor, const TKdbCsvRecord& header, std::string& error) {
  std::vector<int32_t> fields;
  for (const TKdbCsvCell& name : header.Cells) {
    // An empty header cell has no name, so it maps to -1 and is reported as ''.
    const int32_t fieldNo = name ? cursor.VisibleFieldNo(*name) : -1;
    // An empty result signals the error to the caller.
    if (fieldNo < 0) {
      error = "the header names no field of the table: '" + name.value_or("") + "'";
      return {};
    }
    fields.push_back(fieldNo);
  }
  return fields;
}

void InsertRecord(TKDBLocalCursor& cursor, const TKdbCsvRecord& record, const std::vector<int32_t>& fields) {
  // Every record must have exactly as many cells as the header. A short or long line names its
  // line and both counts.
  if (record.Cells.size() != fields.size())
    throw EKdbCsvError("line " + std::to_string(record.Line) + ": " + std::to_string(record.Cells.size()) +
                       " fields where the header has " + std::to_string(fields.size()));
  // The buffer is reset first, so no value from the previous row carries over.
  cursor.InternalInitRecord(cursor.RecordBuffer, true);
  for (size_t i = 0; i < fields.size(); ++i) {
    try {
      KdbSetFieldFromCell(cursor, fields[i], record.Cells[i]);
    } catch (const std::exception& e) {
      throw EKdbCsvError("line " + std::to_string(record.Line) + ", field '" +
                         cursor.FVisibleFieldDefs.GetFieldDef(fields[i])->FName + "': " + e.what());
    }
  }
  cursor.InternalPost(true);
  try {
    KdbCheckRowOutcome(cursor);
  } catch (const std::exception& e) {
    throw EKdbCsvError("line " + std::to_string(record.Line) + ": " + e.what());
  }
}

int RunImport(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = KdbParseTableArguments(args, {.Positionals = 3}, error);
  if (!parsed) return KdbUsageError(err, "import", ImportSynopsis, error);
  if (!KdbExistingFile(parsed->Positionals[0], "import", err) || !KdbWritableFile(parsed->Positionals[0], "import", err) ||
      !KdbExistingFile(parsed->Positionals[2], "import", err))
    return KdbExitFailure;
  // Binary mode hands the reader the bytes exactly as they are, line endings included.
  std::ifstream csv(parsed->Positionals[2], std::ios::binary);
  TKdbCsvReader reader(csv);
  TKdbCsvRecord header;
  // The header is read before connecting, so an empty CSV file fails without opening the database.
  if (!reader.ReadRecord(header)) {
    err << "kdb import: '" << parsed->Positionals[2] << "' has no header line\n";
    return KdbExitFailure;
  }
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  auto cursor = database->OpenTable(parsed->Positionals[1]);
  const std::vector<int32_t> fields = ColumnFields(*cursor, header, error);
  if (fields.empty()) {
    err << "kdb import: " << error << "\n";
    return KdbExitFailure;
  }
  const bool showProgress = isatty(STDERR_FILENO) != 0;
  int64_t inserted = 0;
  std::string warning;
  try {
    warning = KdbCommitChange(database->Session(), [&] {
      for (TKdbCsvRecord record; reader.ReadRecord(record);) {
        // A blank line (a stray one at the end of a file) is no row of a table of several fields.
        if (fields.size() > 1 && record.Cells.size() == 1 && !record.Cells[0]) continue;
        InsertRecord(*cursor, record, fields);
        if (++inserted % KProgressEvery == 0 && showProgress) err << "\r" << inserted << " rows read" << std::flush;
      }
      // Shown before the lambda returns, so it stays on the line while the commit runs.
      if (showProgress) err << "\rcommitting " << inserted << " rows..." << std::flush;
    });
  } catch (...) {
    // The newline moves past the progress line ended by "\r", so the error printed above it starts
    // on a fresh line.
    if (showProgress) err << "\n";
    throw;
  }
  // Returns to the line start and erases the progress text with the ANSI erase-to-end-of-line
  // sequence.
  if (showProgress) err << "\r\033[K" << std::flush;
  if (!warning.empty()) err << "kdb import: warning: " << warning << "\n";
  out << inserted << (inserted == 1 ? " row inserted\n" : " rows inserted\n");
  return KdbExitOk;
}

const KdbCommandRegistration registration{
    {"import", ImportSynopsis, "insert the rows of a CSV file as dump writes it (all or none)", RunImport}};

}  // namespace
