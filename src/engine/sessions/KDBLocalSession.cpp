/*
 * Connects a session to an entry in the process-wide database data list and hands transactions,
 * commits and questions on to that entry. Connect and Disconnect run under the list's critical
 * section, so finding or creating an entry, connecting to it and removing an emptied entry happen
 * as one step. An entry left without sessions is removed from the list, whether the connect failed
 * or the session disconnected. A question asked while disconnected connects just for that
 * question. FInTransaction is set by StartTransaction; after a failed commit it follows whether
 * the page manager still holds the session's changes.
 */
#include "engine/sessions/KDBLocalSession.h"

#include "engine/base/KDBException.h"
#include "engine/sessions/KDBDatabaseDataList.h"

TKDBLocalSession::~TKDBLocalSession() {
  try {
    Disconnect();
  } catch (const EKDBException&) {
    // A session going away cannot report; its locks and slot went with the disconnect anyway.
  }
}

void TKDBLocalSession::SetConnected(bool connected) {
  // Setting the state the session is already in does nothing.
  if (connected == GetConnected()) return;
  if (connected) Connect();
  else Disconnect();
}

void TKDBLocalSession::Connect() {
  TKDBDatabaseDataList& list = TKDBDatabaseDataList::Instance();
  std::lock_guard lock(list.CriticalSection());
  TKDBDatabaseOpenOptions options;
  options.Password = FPassword;
  options.ReadOnly = FReadOnly;
  options.Exclusive = FExclusive;
  options.FileSystem = FFileSystem;
  TKDBDiskDatabaseData& databaseData = list.FindOrCreate(*this, options);
  try {
    databaseData.ConnectSession(*this);
  } catch (...) {
    // An entry created for this connect alone would otherwise stay in the list with no session.
    if (databaseData.NoSessionsConnected()) list.Remove(databaseData);
    throw;
  }
  FDatabaseData = &databaseData;
  TKDBDiskPageManager& pages = databaseData.Files().PageManager();
  // The check runs only after connecting, because the password comes from the opened pages. On a
  // mismatch, Disconnect also removes an entry this session was alone in.
  if (pages.GetEncrypted() && !pages.GetPassword().Password.empty() &&
      pages.GetPassword().Password != FPassword.Password) {
    Disconnect();
    throw EKDBException(KDBErrInvalidDatabasePassword);
  }
  // From here the session takes the database's password, page size, extent size and session count,
  // so its own earlier settings are overwritten.
  FPassword = pages.GetPassword();
  FPageSize = pages.GetPageSize();
  FPageCountInExtent = static_cast<uint16_t>(pages.GetDBHeader().PageCountInExtent);
  FMaxSessionCount = databaseData.Files().MaxSessionCount();
  // The entry is shared, so the last session to connect sets the flag for every session of the
  // entry.
  databaseData.SetSuppressDBHeaderErrors(FSuppressDBHeaderErrors);
}

void TKDBLocalSession::Disconnect() {
  if (!FDatabaseData) return;
  TKDBDatabaseDataList& list = TKDBDatabaseDataList::Instance();
  std::lock_guard lock(list.CriticalSection());
  TKDBDiskDatabaseData& databaseData = *FDatabaseData;
  // The pointer is cleared before anything can fail. A failed disconnect therefore still leaves
  // the session disconnected, and the destructor's second call returns at once.
  FDatabaseData = nullptr;
  FInTransaction = false;
  // The failure is held so that an emptied entry still leaves the list before it is rethrown.
  std::exception_ptr failure;
  try {
    databaseData.DisconnectSession(*this);
  } catch (...) {
    failure = std::current_exception();
  }
  if (databaseData.NoSessionsConnected()) list.Remove(databaseData);
  if (failure) std::rethrow_exception(failure);
}

void TKDBLocalSession::SetSuppressDBHeaderErrors(bool suppress) {
  FSuppressDBHeaderErrors = suppress;
  if (FDatabaseData) FDatabaseData->SetSuppressDBHeaderErrors(suppress);
}

void TKDBLocalSession::CreateDatabase() {
  TKDBDatabaseDataList& list = TKDBDatabaseDataList::Instance();
  std::lock_guard lock(list.CriticalSection());
  // Only an entry of this process is checked; the file itself is not.
  if (list.Find(*this)) throw EKDBException(KDBErrDatabaseAlreadyOpen);
  // A session count of zero or less creates the file with the default count.
  TKDBDiskDatabaseFiles::CreateDatabase(FDatabaseFileName, FPassword, FPageSize, FPageCountInExtent,
                                        FMaxSessionCount > 0 ? FMaxSessionCount : KDBDefaultMaxConnections,
                                        *FFileSystem);
}

template <typename TQuestion>
auto TKDBLocalSession::AskDatabase(TQuestion question) {
  // While connected, the question is asked of the session's own entry, with no extra connect.
  if (FDatabaseData) return question(*FDatabaseData);
  // Asked before connecting: connect for the question only.
  Connect();
  try {
    auto answer = question(*FDatabaseData);
    Disconnect();
    return answer;
  } catch (...) {
    Disconnect();
    throw;
  }
}

std::vector<std::string> TKDBLocalSession::GetTablesList() {
  return AskDatabase([](TKDBDiskDatabaseData& data) { return data.GetTablesList(); });
}

bool TKDBLocalSession::TableExists(const std::string& tableName) {
  return AskDatabase([&](TKDBDiskDatabaseData& data) { return data.TableExists(tableName); });
}

int32_t TKDBLocalSession::GetDBFileConnectionsCount() {
  // A disconnected session reports 0 without opening the file.
  return FDatabaseData ? FDatabaseData->GetDBFileConnectionsCount() : 0;
}

void TKDBLocalSession::TruncateDatabase() {
  if (FDatabaseData) FDatabaseData->Files().PageManager().TruncateDatabase();
}

void TKDBLocalSession::CheckInTransaction() const {
  if (!FInTransaction || !FDatabaseData) throw EKDBException(KDBErrNotInTransaction);
}

void TKDBLocalSession::Commit(bool doFlushBuffers) {
  CheckInTransaction();
  try {
    FDatabaseData->Commit(FSessionID, doFlushBuffers);
  } catch (...) {
    // Refused before writing, the transaction goes on; undone while writing, it is over.
    FInTransaction = FDatabaseData->Files().PageManager().HasSessionChanges(FSessionID);
    throw;
  }
  FInTransaction = false;
}

void TKDBLocalSession::Rollback() {
  CheckInTransaction();
  // If the rollback throws, FInTransaction stays true.
  FDatabaseData->Rollback(FSessionID);
  FInTransaction = false;
}

void TKDBLocalSession::FlushBuffers() {
  if (FDatabaseData) FDatabaseData->FlushBuffers();
}
