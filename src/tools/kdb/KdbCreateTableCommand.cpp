// kdb create-table: a new table from field and index descriptions.

#include <ostream>

#include "engine/metadata/KDBTableMetadata.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbFieldArguments.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

// Both --field and --index may be repeated; each takes the argument that follows it.
constexpr std::string_view CreateTableSynopsis =
    "FILE TABLE --field NAME:TYPE[(SIZE)][:required]... [--index NAME:FIELD[;FIELD...][:unique][:ci][:desc][:primary]]...";

struct TCreateTableArguments {
  std::string Path;
  std::string Table;
  std::vector<TKdbFieldArgument> Fields;
  std::vector<std::unique_ptr<TKDBIndexDef>> Indexes;
};

std::optional<TCreateTableArguments> ParseCreateTableArguments(std::span<const std::string_view> args,
                                                               std::string& error) {
  TCreateTableArguments parsed;
  std::vector<std::string> positionals;
  // For example, "db.kdb T --field A:int --index I:A:unique" gives FILE db.kdb, TABLE T, one field
  // and one index.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--field" || arg == "--index") {
      if (i + 1 >= args.size()) {
        error = std::string(arg) + " needs a value";
        return std::nullopt;
      }
      const std::string_view value = args[++i];
      if (arg == "--field") {
        auto field = KdbParseFieldArgument(value, error);
        if (!field) return std::nullopt;
        parsed.Fields.push_back(std::move(*field));
      } else {
        auto index = KdbParseIndexArgument(value, error);
        if (!index) return std::nullopt;
        parsed.Indexes.push_back(std::move(index));
      }
    } else if (arg.starts_with("--") || positionals.size() == 2) {
      error = "unexpected argument '" + std::string(arg) + "'";
      return std::nullopt;
    } else {
      positionals.emplace_back(arg);
    }
  }
  // With no positionals FILE is reported missing; with one, TABLE is.
  if (positionals.size() < 2) {
    error = positionals.empty() ? "FILE is missing" : "TABLE is missing";
    return std::nullopt;
  }
  if (parsed.Fields.empty()) {
    error = "at least one --field is expected";
    return std::nullopt;
  }
  parsed.Path = positionals[0];
  parsed.Table = positionals[1];
  return parsed;
}

int RunCreateTable(std::span<const std::string_view> args, std::ostream&, std::ostream& err) {
  std::string error;
  auto parsed = ParseCreateTableArguments(args, error);
  if (!parsed) return KdbUsageError(err, "create-table", CreateTableSynopsis, error);
  TKDBTableMetadata table;
  table.FTableName = parsed->Table;
  // The definition is built before the file is opened, so a bad field or index is reported as a
  // usage error (exit 2) and the database is never touched.
  if (!KdbBuildTableDefinition(std::move(parsed->Fields), std::move(parsed->Indexes), table, error))
    return KdbUsageError(err, "create-table", CreateTableSynopsis, error);
  if (!KdbExistingFile(parsed->Path, "create-table", err)) return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Path, {});
  // Checked before creating, so an existing table produces a plain failure message.
  if (database->Session().TableExists(parsed->Table)) {
    err << "kdb create-table: table '" << parsed->Table << "' already exists\n";
    return KdbExitFailure;
  }
  // The cursor is bound to the open session and creates the table under the name set on it.
  TKDBLocalCursor cursor(database->Session());
  cursor.TableName = parsed->Table;
  cursor.CreateTable(table.FFieldDefs, table.FIndexDefs, table.FConstraintDefs);
  // Nothing is printed on success.
  return KdbExitOk;
}

const KdbCommandRegistration registration{
    {"create-table", CreateTableSynopsis, "create a table with its fields and indexes", RunCreateTable}};

}  // namespace
