// The database component: names, the session it belongs to, its datasets, and what it asks of
// its connection while connected. Opening and closing are in KDBDatabaseOpen.cpp.

#include <algorithm>

#include "components/KDBDataSet.h"
#include "components/KDBDatabase.h"
#include "components/KDBSession.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/sessions/KDBLocalSession.h"
#include "platform/data/DataErrors.h"
#include "platform/locale/Collation.h"

// Without a session the database joins the default one, and its SessionName is taken from
// whichever session it joined, so the two agree from the start.
TKDBDatabase::TKDBDatabase(TKDBSession* session, const void* owner) : FOwner(owner) {
  FSession = session ? session : &TKDBSessionList::Instance().DefaultSession();
  FSessionName = FSession->SessionName();
  FSession->Register(*this);
}

TKDBDatabase::~TKDBDatabase() {
  FDestroying = true;
  // Close may throw from a dataset's close handler; the catch keeps the exception out of the
  // destructor and clears every dataset's pointer to this component before it is gone.
  try {
    Close();
  } catch (...) {
    // A dataset's close handler failed; the component goes all the same, and the datasets still
    // open forget it.
    for (TKDBDataSet* dataSet : FDataSets) dataSet->ForgetDatabase();
  }
  // The session is left only after closing, so the database stays findable by name while its
  // datasets close.
  if (FSession) FSession->Unregister(*this);
}

// Looks only in the default session, never in the session a particular database belongs to.
TKDBDatabase* TKDBDatabase::FindDatabase(std::string_view databaseName) {
  return TKDBSessionList::Instance().DefaultSession().FindDatabase(databaseName);
}

void TKDBDatabase::Error(std::string_view text, std::initializer_list<std::string_view> args) const {
  // Always throws; with Name "DB1" the text becomes "DB1: Cannot perform this operation on a
  // closed database", with no prefix when Name is empty.
  throw EDatabaseError((FName.empty() ? std::string() : FName + ": ") + FormatDataError(text, args));
}

void TKDBDatabase::CheckInactive() const {
  if (Connected()) Error("Cannot perform this operation on an open database");
}

void TKDBDatabase::CheckActive() const {
  if (!Connected()) Error("Cannot perform this operation on a closed database");
}

void TKDBDatabase::SetDatabaseName(const std::string& name) {
  // The equality test comes before CheckInactive, so setting the current name again while
  // connected does not throw.
  if (name == FDatabaseName) return;
  CheckInactive();
  const TKDBDatabase* other = name.empty() || !FSession ? nullptr : FSession->FindDatabase(name);
  // Finding itself is allowed; an empty name, or no session, skips the lookup.
  if (other && other != this) Error("Duplicate database name '%s'", {name});
  FDatabaseName = name;
}

void TKDBDatabase::SetDatabaseFileName(const std::string& fileName) {
  if (fileName == FDatabaseFileName) return;
  // Only a different path closes; assigning the same path leaves an open database alone.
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
  // Turning it off closes at once when nothing references the database and no dataset uses it.
  if (!value && FRefCount == 0 && FDataSets.empty()) Close();
}

// Moves the database to the session named SessionName, testing its name there.
void TKDBDatabase::BindSession() {
  TKDBSession& session = TKDBSessionList::Instance().SessionForBinding(FSessionName);
  // The session is activated even when the database already belongs to it.
  session.SetActive(true);
  if (&session == FSession) return;
  if (FSession) FSession->Unregister(*this);
  FSession = &session;
  // Registration with the new session happens before the name test, so on a duplicate the database
  // stays in that session with its DatabaseName cleared.
  session.Register(*this);
  const TKDBDatabase* other = FDatabaseName.empty() ? nullptr : session.FindDatabase(FDatabaseName);
  if (other && other != this) {
    // The name is copied first because it is cleared before the message is built.
    const std::string name = FDatabaseName;
    FDatabaseName.clear();
    Error("Duplicate database name '%s'", {name});
  }
}

void TKDBDatabase::AddDataSet(TKDBDataSet& dataSet) { FDataSets.push_back(&dataSet); }

// Removes every occurrence; AddDataSet does not check for a repeat.
void TKDBDatabase::RemoveDataSet(TKDBDataSet& dataSet) { std::erase(FDataSets, &dataSet); }

// ---- questions on the connected file ----------------------------------------------------------

bool TKDBDatabase::TableExists(const std::string& tableName) {
  CheckActive();
  return FHandle->TableExists(tableName);
}

std::vector<std::string> TKDBDatabase::GetTablesList() {
  CheckActive();
  return FHandle->GetTablesList();
}

int32_t TKDBDatabase::GetDBFileConnectionsCount() {
  CheckActive();
  return FHandle->GetDBFileConnectionsCount();
}

// Answers false on a closed database instead of raising the closed-database error.
bool TKDBDatabase::InTransaction() const { return Connected() && FHandle->FInTransaction; }

void TKDBDatabase::StartTransaction() {
  CheckActive();
  if (FHandle->FInTransaction) Error("Database is already within a transaction");
  FHandle->StartTransaction();
}

void TKDBDatabase::Commit(bool flushBuffers) {
  CheckActive();
  FHandle->Commit(flushBuffers);
}

void TKDBDatabase::Rollback() {
  CheckActive();
  FHandle->Rollback();
}

void TKDBDatabase::FlushBuffers() {
  CheckActive();
  FHandle->FlushBuffers();
}

void TKDBDatabase::CreateDatabase() {
  CheckInactive();
  std::unique_ptr<TKDBLocalSession> connection = NewConnection();
  if (!connection) Error("Cannot create database");
  connection->CreateDatabase();
}

// Every table opened once with its counts and record-page index checked (and rebuilt where they
// disagree), then the file's header marked clean.
std::string TKDBDatabase::RepairDatabase() {
  CheckInactive();
  // A fresh connection of its own, since the database must be closed.
  std::unique_ptr<TKDBLocalSession> connection = NewConnection();
  // Header errors are suppressed so that a file marked as not closed properly can still be
  // connected for repair.
  connection->SetSuppressDBHeaderErrors(true);
  connection->SetConnected(true);
  for (const std::string& table : connection->GetTablesList()) {
    TKDBLocalCursor cursor(*connection);
    cursor.TableName = table;
    cursor.Repairing = true;
    // Opening each table with Repairing set is what checks and rebuilds its counts and page index.
    cursor.OpenTableByFieldDefs({}, {}, {});
  }
  // A read-only file is never marked clean.
  if (!connection->FReadOnly) connection->DatabaseData().Files().PageManager().MarkChangesWritten();
  // Read before disconnecting, while the connection still holds the result.
  const bool repaired = connection->FRepairNeeded;
  connection->SetConnected(false);
  return repaired ? "Database file '" + FDatabaseFileName + "' has been repaired." : std::string();
}
