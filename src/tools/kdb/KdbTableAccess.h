#pragma once
// What the kdb commands on tables and rows share: the command line (FILE TABLE, options, and
// NAME=VALUE assignments), a multi-user session on the file so that a command can run beside
// the receipt window, and row values as command-line texts and CSV cells.

#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursors/KDBLocalCursor.h"
#include "engine/api/KDBEngine.h"
#include "csv/KdbCsv.h"

// The options a table command may take; which ones it accepts is the command's choice.
struct TKdbTableOptions {
  bool AcceptsFilter = false;  // --filter EXPR
  bool AcceptsCase = false;    // --ci, --partial
  bool AcceptsOrder = false;   // --index NAME, --plan
  bool AcceptsAssignments = false;  // NAME=VALUE...
  size_t Positionals = 2;      // FILE TABLE [...]
};

struct TKdbTableArguments {
  std::vector<std::string> Positionals;  // FILE, TABLE and what follows
  std::optional<std::string> Filter;
  bool CaseInsensitive = false;
  bool PartialKey = false;
  std::string IndexName;
  bool Plan = false;
  std::vector<std::pair<std::string, std::string>> Assignments;
};

// The arguments, or the text of what is wrong with them.
std::optional<TKdbTableArguments> KdbParseTableArguments(std::span<const std::string_view> args,
                                                         const TKdbTableOptions& options, std::string& error);

// A field of the cursor's current row set from a command-line text under the user's regional
// settings (empty: NULL); BLOB fields get the text as their contents (the bytes of a BLOB, the
// characters of a MEMO).
void KdbSetFieldFromText(TKDBLocalCursor& cursor, int32_t fieldNo, const std::string& text);
// A field set from a CSV cell (the form kdb dump writes).
void KdbSetFieldFromCell(TKDBLocalCursor& cursor, int32_t fieldNo, const TKdbCsvCell& cell);
// The names of the visible fields, and the current row's cells in that order.
std::vector<std::string> KdbFieldNames(const TKDBLocalCursor& cursor);
std::vector<TKdbCsvCell> KdbRowCells(TKDBLocalCursor& cursor);
// Installs the filter of the command line on the cursor; a text that is not one whole condition
// is refused, not cut short.
void KdbActivateFilter(TKDBLocalCursor& cursor, const TKdbTableArguments& arguments);
// Moves to the next row of a walk from InternalFirst; false after the last row. A move that fails
// (the table stayed locked by another program for longer than a read waits, a row that cannot
// be read) raises: a walk never ends early as though the table ended there.
bool KdbNextRow(TKDBLocalCursor& cursor);
// Reads the row at the cursor's position again; raises when it is no longer there or visible, or
// cannot be read.
void KdbReadCurrentRow(TKDBLocalCursor& cursor);
// Raises the engine error a failed insert, edit, post or delete left in the cursor.
void KdbCheckRowOutcome(const TKDBLocalCursor& cursor);
