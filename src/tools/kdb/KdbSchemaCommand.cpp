// kdb schema: a table's fields with their types and sizes, and its indexes.

#include <ostream>

#include "engine/metadata/KDBTableMetadata.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbSchemaText.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

constexpr std::string_view SchemaSynopsis = "FILE TABLE";

// Only FILE and TABLE are taken, with no options. The table's field, index and constraint
// definitions are copied into a TKDBTableMetadata for KdbSchemaText.
int RunSchema(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = KdbParseTableArguments(args, {}, error);
  if (!parsed) return KdbUsageError(err, "schema", SchemaSynopsis, error);
  if (!KdbExistingFile(parsed->Positionals[0], "schema", err)) return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(parsed->Positionals[0], {});
  auto cursor = database->OpenTable(parsed->Positionals[1]);
  TKDBTableMetadata table;
  table.FTableName = cursor->TableName;
  table.FFieldDefs.Assign(cursor->FFieldDefs);
  table.FIndexDefs.Assign(cursor->GetIndexDefs());
  // The constraints are copied because the "required" flag comes from the not-null constraints.
  table.FConstraintDefs.Assign(cursor->FConstraintDefs);
  out << KdbSchemaText(table);
  return KdbExitOk;
}

const KdbCommandRegistration registration{
    {"schema", SchemaSynopsis, "show a table's fields (types, sizes, required) and indexes", RunSchema}};

}  // namespace
