// kdb insert: one row from NAME=VALUE arguments, values read under the user's regional settings.

#include <ostream>

#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

constexpr std::string_view InsertSynopsis = "FILE TABLE NAME=VALUE...";

int RunInsert(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  // Positionals[0] is the file and Positionals[1] the table; the NAME=VALUE pairs arrive in
  // Assignments.
  const auto parsed = KdbParseTableArguments(args, {.AcceptsAssignments = true}, error);
  if (!parsed) return KdbUsageError(err, "insert", InsertSynopsis, error);
  // The file must exist and be writable before any connection is made.
  if (!KdbExistingFile(parsed->Positionals[0], "insert", err) || !KdbWritableFile(parsed->Positionals[0], "insert", err))
    return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  auto cursor = database->OpenTable(parsed->Positionals[1]);
  // The record buffer is initialised first, so fields not named in the arguments keep the values
  // it was given there.
  cursor->InternalInitRecord(cursor->RecordBuffer, true);
  for (const auto& [name, value] : parsed->Assignments) {
    const int32_t fieldNo = cursor->VisibleFieldNo(name);
    // An unknown field name ends the command before InternalPost, so no row is written.
    if (fieldNo < 0) {
      err << "kdb insert: table '" << parsed->Positionals[1] << "' has no field '" << name << "'\n";
      return KdbExitFailure;
    }
    KdbSetFieldFromText(*cursor, fieldNo, value);
  }
  cursor->InternalPost(true);
  // The outcome of the post is checked before "1 row inserted" is printed.
  KdbCheckRowOutcome(*cursor);
  out << "1 row inserted\n";
  return KdbExitOk;
}

const KdbCommandRegistration registration{{"insert", InsertSynopsis, "insert one row", RunInsert}};

}  // namespace
