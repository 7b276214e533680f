// kdb tables: the names of a database file's tables, one a line.

#include <ostream>

#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

// The only positional is FILE; it is used both for the help listing and for usage errors.
constexpr std::string_view TablesSynopsis = "FILE";

int RunTables(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  // No option flag is set, so any "--" argument is reported as an unknown option.
  const auto parsed = KdbParseTableArguments(args, {.Positionals = 1}, error);
  if (!parsed) return KdbUsageError(err, "tables", TablesSynopsis, error);
  if (!KdbExistingFile(parsed->Positionals[0], "tables", err)) return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  // Names are printed in the order GetTablesList returns them, without sorting.
  for (const std::string& name : database->Session().GetTablesList()) out << name << "\n";
  return KdbExitOk;
}

// The name, synopsis and summary given here are what help lists and what main matches against.
const KdbCommandRegistration registration{{"tables", TablesSynopsis, "list the tables, one name a line", RunTables}};

}  // namespace
