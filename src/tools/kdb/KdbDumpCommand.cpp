// kdb dump: the rows of a table (those a filter selects) as CSV on standard output.

#include <iostream>
#include <ostream>

#include "engine/cursors/KDBConsistentRead.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

// Writes the rows of one table as CSV on out, optionally in the order of a named index and limited
// by a filter. RunDump validates the index name against the table's index definitions before it
// switches to that index, then activates the filter. It writes the header of field names and scans
// the rows while a TKDBConsistentRead over the cursor lives for the whole scan. With --plan, the
// search plan goes to err exactly once, whether or not any row matched.
constexpr std::string_view DumpSynopsis = "FILE TABLE [--filter EXPR] [--ci] [--partial] [--index NAME] [--plan]";

int RunDump(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed =
      KdbParseTableArguments(args, {.AcceptsFilter = true, .AcceptsCase = true, .AcceptsOrder = true}, error);
  if (!parsed) return KdbUsageError(err, "dump", DumpSynopsis, error);
  if (!KdbExistingFile(parsed->Positionals[0], "dump", err)) return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  auto cursor = database->OpenTable(parsed->Positionals[1]);
  // The name is looked up first so that an unknown index gives a clear message and exit failure
  // rather than an engine error.
  if (!parsed->IndexName.empty()) {
    if (!cursor->GetIndexDefs().GetIndexDefByName(parsed->IndexName)) {
      err << "kdb dump: table '" << parsed->Positionals[1] << "' has no index '" << parsed->IndexName << "'\n";
      return KdbExitFailure;
    }
    cursor->SetIndexName(parsed->IndexName);
  }
  KdbActivateFilter(*cursor, *parsed);
  TKdbCsvWriter writer(out);
  writer.WriteHeader(KdbFieldNames(*cursor));
  // The object stays alive until RunDump returns, so it spans InternalFirst and every KdbNextRow
  // of the scan.
  const TKDBConsistentRead oneState(*cursor);
  cursor->InternalFirst();
  bool planShown = false;
  while (KdbNextRow(*cursor)) {
    // The plan is printed after the first row is found, so LastSearchPlan reports the search that
    // the scan has actually run.
    if (parsed->Plan && !planShown) {
      err << "plan: " << (parsed->Filter ? cursor->LastSearchPlan() : "full scan") << "\n";
      planShown = true;
    }
    writer.WriteRecord(KdbRowCells(*cursor));
  }
  // This covers a scan that found no rows. The plan is still printed once, after the loop.
  if (parsed->Plan && !planShown) err << "plan: " << (parsed->Filter ? cursor->LastSearchPlan() : "full scan") << "\n";
  return KdbExitOk;
}

const KdbCommandRegistration registration{
    {"dump", DumpSynopsis,
     "write the rows as CSV (header of field names; ISO dates; NULL empty; texts quoted; BLOBs in base64)", RunDump}};

}  // namespace
