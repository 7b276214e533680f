// kdb locate: the first row whose fields equal the given values, as one CSV line with a header.

#include <ostream>

#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

constexpr std::string_view LocateSynopsis = "FILE TABLE NAME=VALUE... [--ci] [--partial]";

int RunLocate(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  // Besides NAME=VALUE pairs, the --ci and --partial options are accepted and come back as
  // CaseInsensitive and PartialKey.
  const auto parsed = KdbParseTableArguments(args, {.AcceptsCase = true, .AcceptsAssignments = true}, error);
  if (!parsed) return KdbUsageError(err, "locate", LocateSynopsis, error);
  if (!KdbExistingFile(parsed->Positionals[0], "locate", err)) return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  auto cursor = database->OpenTable(parsed->Positionals[1]);
  std::string fieldNames;
  TVariant::TArray values;
  for (const auto& [name, value] : parsed->Assignments) {
    // Field names are joined with ';' in argument order, matching the order of the values: A=1 B=x
    // gives "A;B" with the values "1" and "x".
    fieldNames += (fieldNames.empty() ? "" : ";") + name;
    values.emplace_back(value);
  }
  // A single value is passed by itself, and two or more are passed as an array.
  const TVariant keyValues = values.size() == 1 ? values[0] : TVariant::Array(values);
  // When no row matches, nothing is printed and the exit code is a failure.
  if (!cursor->Locate(fieldNames, keyValues, parsed->CaseInsensitive, parsed->PartialKey)) return KdbExitFailure;
  TKdbCsvWriter writer(out);
  writer.WriteHeader(KdbFieldNames(*cursor));
  writer.WriteRecord(KdbRowCells(*cursor));
  return KdbExitOk;
}

const KdbCommandRegistration registration{
    {"locate", LocateSynopsis, "print the first row with the values as CSV; exit 1 when none", RunLocate}};

}  // namespace
