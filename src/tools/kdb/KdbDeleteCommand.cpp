// kdb delete: deletes the rows a filter selects, in one transaction.

#include <ostream>
#include <vector>

#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"
#include "tools/kdb/KdbTransaction.h"

namespace {

// Deletes the rows a filter selects from one table of a database file, inside one transaction.
// RunDelete checks the arguments and the file, connects with an empty given password and opens the
// table with the filter active. It then records the position of every matching row, and
// KdbCommitChange runs the deletions. The count it prints is the number of positions found. Any
// deletion that throws leaves the exception to the caller. A warning that the commit returns goes
// to err, and the row count goes to out.
constexpr std::string_view DeleteSynopsis = "FILE TABLE --filter EXPR";

int RunDelete(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = KdbParseTableArguments(args, {.AcceptsFilter = true}, error);
  if (!parsed) return KdbUsageError(err, "delete", DeleteSynopsis, error);
  // The filter is mandatory, so this command offers no way to delete every row without naming a
  // filter.
  if (!parsed->Filter) return KdbUsageError(err, "delete", DeleteSynopsis, "--filter EXPR is required");
  // Both checks run before connecting, so a missing or read-only file or folder is reported with
  // its reason rather than as an engine error.
  if (!KdbExistingFile(parsed->Positionals[0], "delete", err) || !KdbWritableFile(parsed->Positionals[0], "delete", err))
    return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  auto cursor = database->OpenTable(parsed->Positionals[1]);
  KdbActivateFilter(*cursor, *parsed);
  // The rows are found first and deleted afterwards, each by its position.
  std::vector<TKDBCursor::TPosition> rows;
  cursor->InternalFirst();
  while (KdbNextRow(*cursor)) rows.push_back(cursor->SavePosition());
  // KdbCommitChange runs the lambda as the one transaction and answers a warning text, which is
  // empty when there is none.
  const std::string warning = KdbCommitChange(database->Session(), [&] {
    for (const TKDBCursor::TPosition& row : rows) {
      // Each saved position is restored before the delete, so the cursor acts on exactly the rows
      // found by the scan above.
      cursor->RestorePosition(row);
      KdbReadCurrentRow(*cursor);
      cursor->InternalDelete();
      // The outcome is checked after every single delete, so the first failed row stops the loop
      // inside the transaction.
      KdbCheckRowOutcome(*cursor);
    }
  });
  if (!warning.empty()) err << "kdb delete: warning: " << warning << "\n";
  // The reported count is the number of positions collected, which is every row that reached the
  // commit without a throw.
  const size_t deleted = rows.size();
  out << deleted << (deleted == 1 ? " row deleted\n" : " rows deleted\n");
  return KdbExitOk;
}

const KdbCommandRegistration registration{
    {"delete", DeleteSynopsis, "delete the rows a filter selects (all or none)", RunDelete}};

}  // namespace
