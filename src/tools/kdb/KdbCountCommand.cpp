// kdb count: the number of rows of a table, or of the rows a filter selects.

#include <ostream>

#include "engine/cursors/KDBConsistentRead.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

constexpr std::string_view CountSynopsis = "FILE TABLE [--filter EXPR] [--ci] [--partial]";

// Parses FILE and TABLE, opens the database with the given password, sets the optional filter on
// the table's cursor and prints that cursor's record count.
int RunCount(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = KdbParseTableArguments(args, {.AcceptsFilter = true, .AcceptsCase = true}, error);
  if (!parsed) return KdbUsageError(err, "count", CountSynopsis, error);
  if (!KdbExistingFile(parsed->Positionals[0], "count", err)) return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  auto cursor = database->OpenTable(parsed->Positionals[1]);
  KdbActivateFilter(*cursor, *parsed);
  // Constructed only after the filter is active, and kept alive while the count is read.
  const TKDBConsistentRead oneState(*cursor);
  // Prints only the number on its own line, with no label, so a script can read it directly.
  out << cursor->GetRecordCount() << "\n";
  return KdbExitOk;
}

const KdbCommandRegistration registration{
    {"count", CountSynopsis, "count the rows of a table (those a filter selects)", RunCount}};

}  // namespace
