// The table component: which table of the database it opens.

#include "components/KDBMain.h"
#include "components/KDBMemoryStore.h"

namespace {

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

TKDBTable::~TKDBTable() { Close(); }

void TKDBTable::SetTableName(const std::string& name) {
  CheckInactive();
  FTableName = name;
}

void TKDBTable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

void TKDBTable::CheckDataName() const {
  if (IsBlank(FTableName)) DatabaseError("Missing TableName property");
}

TKDBMemoryTableData& TKDBTable::OpenTableData(TKDBMemoryDatabaseData& database) { return database.OpenTable(FTableName); }

bool TKDBTable::Exists() {
  if (Active()) return true;
  TKDBDatabase* database = TKDBDatabase::FindDatabase(DatabaseName());
  if (!database) return false;
  const bool wasConnected = database->Connected();
  database->Open();
  const bool exists = database->TableExists(FTableName);
  if (!wasConnected) database->Close();
  return exists;
}
