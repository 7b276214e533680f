// kdb reindex: builds indexes of a table anew from its rows, with the definitions they have.
// It mends an index that kdb check finds out of order (one written by an older version whose
// key order was another), all or nothing, while no other program has the table open.

#include <algorithm>
#include <ostream>

#include "engine/base/KDBException.h"
#include "platform/locale/Collation.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

constexpr std::string_view KName = "reindex";
constexpr std::string_view KSynopsis = "FILE TABLE [INDEX...]";

// The indexes to build: those named, or every index of the table.
std::vector<TKDBIndexDef> IndexesToBuild(TKDBLocalCursor& cursor, const std::vector<std::string>& names) {
  const TKDBIndexDefs& defs = cursor.GetIndexDefs();
  std::vector<TKDBIndexDef> chosen;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TKDBIndexDef& def = *defs.GetIndexDef(i);
    if (def.FTemporary) continue;
    if (names.empty() || std::find_if(names.begin(), names.end(), [&](const std::string& name) {
                           return AnsiUpperCase(name) == AnsiUpperCase(def.FName);
                         }) != names.end()) {
      chosen.emplace_back();
      chosen.back().Assign(def);
    }
  }
  for (const std::string& name : names)
    if (!defs.GetIndexDefByName(name)) throw EKDBException(KDBErrDeleteIndexNotFound, {name});
  return chosen;
}

void Rebuild(TKDBConnection& database, TKDBLocalCursor& cursor, const std::vector<TKDBIndexDef>& indexes) {
  database.Session().StartTransaction();
  try {
    for (const TKDBIndexDef& index : indexes) {
      cursor.DeleteIndex(index.FName);
      cursor.AddIndex(index);
    }
    database.Session().Commit(true);
  } catch (...) {
    if (database.Session().FInTransaction) database.Session().Rollback();
    throw;
  }
}

int Run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) return KdbUsageError(err, KName, KSynopsis, args.empty() ? "FILE is missing" : "TABLE is missing");
  const std::string path(args[0]);
  if (!KdbExistingFile(path, KName, err)) return KdbExitFailure;
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(path, {});
  TKDBLocalCursor cursor(database->Session());
  cursor.TableName = std::string(args[1]);
  cursor.Exclusive = true;
  cursor.OpenTableByFieldDefs({}, {}, {});
  const std::vector<TKDBIndexDef> indexes = IndexesToBuild(cursor, {args.begin() + 2, args.end()});
  Rebuild(*database, cursor, indexes);
  for (const TKDBIndexDef& index : indexes) out << "Index '" << index.FName << "' rebuilt.\n";
  return KdbExitOk;
}

const KdbCommandRegistration KRegistration{
    {KName, KSynopsis,
     "build indexes of a table anew from its rows (all of them, or those named); the table must not be open elsewhere",
     Run}};

}  // namespace
