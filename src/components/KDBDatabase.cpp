// The database component: its names, opening and closing, and the datasets that use it.
//
// Opening checks that the database file exists and takes the file's in-memory data; it does
// not create the file, read it or lock it (creating database files is the kdb tool's task).

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "components/KDBMain.h"
#include "components/KDBMemoryStore.h"
#include "engine/base/KDBException.h"
#include "platform/locale/Collation.h"

namespace {

constexpr std::string_view KDefaultSessionName = "Default";

// The database components of the default session, in creation order.
std::vector<TKDBDatabase*>& SessionDatabases() {
  static std::vector<TKDBDatabase*> databases;
  return databases;
}

bool SameDatabaseName(std::string_view a, std::string_view b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

}  // namespace

void TKDBDatabase::CheckSessionName(const std::string& sessionName) {
  if (!sessionName.empty() && !SameDatabaseName(sessionName, KDefaultSessionName))
    throw EKDBException(KDBErrInvalidSessionName, {sessionName});
}

TKDBDatabase::TKDBDatabase() { SessionDatabases().push_back(this); }

TKDBDatabase::~TKDBDatabase() {
  try {
    Close();
  } catch (...) {
    // A table's close handler failed; the component goes all the same, and the tables still
    // open forget it (their rows stay valid: they live as long as the process).
    for (TKDBDataSet* dataSet : FDataSets) dataSet->FDatabase = nullptr;
  }
  std::erase(SessionDatabases(), this);
}

TKDBDatabase* TKDBDatabase::FindDatabase(std::string_view databaseName) {
  for (TKDBDatabase* database : SessionDatabases())
    if (SameDatabaseName(database->FDatabaseName, databaseName)) return database;
  return nullptr;
}

void TKDBDatabase::Error(std::string_view text, std::initializer_list<std::string_view> args) const {
  throw EDatabaseError((FName.empty() ? std::string() : FName + ": ") + FormatDataError(text, args));
}

void TKDBDatabase::CheckInactive() const {
  if (Connected()) Error("Cannot perform this operation on an open database");
}

void TKDBDatabase::SetDatabaseName(const std::string& name) {
  if (name == FDatabaseName) return;
  CheckInactive();
  const TKDBDatabase* other = name.empty() ? nullptr : FindDatabase(name);
  if (other && other != this) Error("Duplicate database name '%s'", {name});
  FDatabaseName = name;
}

void TKDBDatabase::SetDatabaseFileName(const std::string& fileName) {
  if (fileName == FDatabaseFileName) return;
  Close();
  FDatabaseFileName = fileName;
}

void TKDBDatabase::SetSessionName(const std::string& name) {
  if (name == FSessionName) return;
  CheckInactive();
  FSessionName = name;
}

void TKDBDatabase::SetKeepConnection(bool value) {
  FKeepConnection = value;
  if (!value && FDataSets.empty()) Close();
}

void TKDBDatabase::Open() {
  if (Connected()) return;
  if (FDatabaseName.empty()) Error("Database name missing");
  CheckSessionName(FSessionName);
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(FDatabaseFileName, ignored))
    Error("Database file '%s' does not exist", {FDatabaseFileName});
  FHandle = &KDBMemoryDatabaseData(FDatabaseFileName);
}

// The datasets close from the last opened to the first; each one leaves the list as it closes.
void TKDBDatabase::Close() {
  if (!Connected()) return;
  while (!FDataSets.empty()) FDataSets.back()->Close();
  FHandle = nullptr;
}

bool TKDBDatabase::TableExists(std::string_view tableName) const {
  if (!Connected()) Error("Cannot perform this operation on a closed database");
  return TKDBMemoryDatabaseData::TableExists(tableName);
}

TKDBMemoryDatabaseData& TKDBDatabase::Acquire(TKDBDataSet& dataSet) {
  Open();
  FDataSets.push_back(&dataSet);
  return *FHandle;
}

void TKDBDatabase::Release(TKDBDataSet& dataSet) {
  std::erase(FDataSets, &dataSet);
  if (FDataSets.empty() && !FKeepConnection) Close();
}
