// Opening and closing a database component: the connection to the file, the password asked
// for when the file refuses the one given, and the repair offered for a file that was not
// closed properly.

#include <filesystem>
#include <system_error>

#include "components/KDBDataSet.h"
#include "components/KDBDatabase.h"
#include "components/KDBPrompts.h"
#include "components/KDBSession.h"
#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskHeaders.h"
#include "engine/sessions/KDBLocalSession.h"
#include "platform/locale/Collation.h"

namespace {

constexpr std::string_view KRepairQuestion = "Database file was not correctly closed last time. Do you want to repair it?";
constexpr std::string_view KOldFormatMessage =
    "Database file '%s' was written in an old format. It will now be converted to the current format.";

// Only the native error code is compared, so any EKDBException carrying the incorrect-password
// code counts, whatever its message.
bool IsIncorrectPassword(const EKDBException& error) { return error.NativeError() == KDBErrIncorrectPassword.Code; }

}  // namespace

// Each call builds a new, unconnected session from the component's current settings, so a password
// stored by AskForPassword between attempts is used by the next attempt; the session name is
// passed only in multi-user mode with a bound session.
std::unique_ptr<TKDBLocalSession> TKDBDatabase::NewConnection() const {
  auto connection = std::make_unique<TKDBLocalSession>();
  connection->FDatabaseName = FDatabaseName;
  connection->FDatabaseFileName = FDatabaseFileName;
  connection->FPassword.Password = FPassword;
  connection->FPassword.CryptoAlgorithm = FCryptoAlgorithm;
  connection->FPageSize = FPageSize;
  connection->FPageCountInExtent = FPageCountInExtent;
  connection->FMaxSessionCount = FMaxConnections;
  connection->FReadOnly = FReadOnly;
  connection->FExclusive = FExclusive;
  connection->FMultiUser = FMultiUser;
  if (FMultiUser && FSession) connection->FSessionName = FSession->SessionName();
  return connection;
}

// The password dialog or the OnPassword handler decides whether to try again.
bool TKDBDatabase::AskForPassword() {
  // A handler comes before silent mode and the dialog: it may set the password on the component
  // itself and answers retry, and no dialog follows even when it answers false.
  if (OnPassword) {
    bool retry = false;
    OnPassword(*this, retry);
    return retry;
  }
  if (FSilentMode) return false;
  std::string password;
  if (!KDBPrompts().AskPassword(password)) return false;
  FPassword = password;
  return true;
}

// Runs attempt until it succeeds; an incorrect-password failure asks for a password and tries
// again while the answer is true, and any other failure, or a refusal, rethrows the caught
// exception unchanged. There is no limit, so a handler that always answers retry keeps the loop
// going.
void TKDBDatabase::RetryWithPasswords(const std::function<void()>& attempt) {
  for (;;) {
    try {
      attempt();
      return;
    } catch (const EKDBException& error) {
      if (!IsIncorrectPassword(error) || !AskForPassword()) throw;
    }
  }
}

std::unique_ptr<TKDBLocalSession> TKDBDatabase::Connect() {
  std::unique_ptr<TKDBLocalSession> connection;
  // connection stays empty until an attempt succeeds; if the retries end in an exception, Connect
  // throws and returns nothing.
  RetryWithPasswords([&] {
    // A refused connection goes before the next one is made.
    std::unique_ptr<TKDBLocalSession> attempt = NewConnection();
    attempt->SetConnected(true);
    connection = std::move(attempt);
  });
  return connection;
}

// An old-format file is converted without a question, after an information message, unless
// FNoRequestAutoRepair is set; otherwise OnNeedRepair decides, and without a handler a yes/no
// question is asked unless FNoRequestAutoRepair suppresses it, which means no repair.
bool TKDBDatabase::RepairWanted(bool oldFormat) {
  if (oldFormat) {
    if (FNoRequestAutoRepair) return false;
    KDBPrompts().ShowInformation(FormatDataError(KOldFormatMessage, {FDatabaseFileName}));
    return true;
  }
  if (OnNeedRepair) {
    bool repair = false;
    OnNeedRepair(*this, repair);
    return repair;
  }
  return !FNoRequestAutoRepair && KDBPrompts().AskYesNo(std::string(KRepairQuestion));
}

void TKDBDatabase::OfferRepair(std::unique_ptr<TKDBLocalSession>& connection) {
  if (!connection->FRepairNeeded || FSilentMode) return;
  const bool oldFormat = connection->DatabaseData().Files().PageManager().GetDBHeader().Version < KDBFirstRepairFreeVersion;
  if (!RepairWanted(oldFormat)) return;
  // The open connection is released before RepairDatabase runs, and a new one is made afterwards
  // with Connect.
  connection.reset();
  const bool noRequest = FNoRequestAutoRepair;
  // The flag is forced on during the repair so nothing it calls asks again, and it is restored on
  // both paths; any failure becomes the repair-on-open error.
  FNoRequestAutoRepair = true;
  try {
    const std::string report = RepairDatabase();
    FNoRequestAutoRepair = noRequest;
    if (!report.empty()) KDBPrompts().ShowWarning(report);
  } catch (...) {
    FNoRequestAutoRepair = noRequest;
    throw EKDBException(KDBErrRepairOnOpenFailed);
  }
  connection = Connect();
}

void TKDBDatabase::TakeFileSettings() {
  FReadOnly = FHandle->FReadOnly;
  FCryptoAlgorithm = FHandle->DatabaseData().Files().PageManager().GetCryptoAlgorithm();
  FPageSize = FHandle->FPageSize;
  FPageCountInExtent = FHandle->FPageCountInExtent;
  FMaxConnections = FHandle->FMaxSessionCount;
}

// Only a handle-sharing component borrows: it takes the handle of another connected, sharing
// database in the same session whose name matches after AnsiUpperCase, and marks it acquired so
// Close will not disconnect it.
bool TKDBDatabase::AcquireSharedHandle() {
  if (!FHandleShared) return false;
  for (const TKDBDatabase* other : FSession->FDatabases) {
    if (other == this || !other->FHandleShared || !other->Connected()) continue;
    if (AnsiUpperCase(other->FDatabaseName) != AnsiUpperCase(FDatabaseName)) continue;
    FHandle = other->FHandle;
    FAcquiredHandle = true;
    return true;
  }
  return false;
}

// The session is bound before a shared handle is sought, and settings are read back only after a
// possible repair, so the component reflects the file. A borrowed handle returns early, without
// the file check or the dnOpened notice.
void TKDBDatabase::Open() {
  if (Connected()) return;
  if (FDatabaseName.empty() && !FTemporary) Error("Database name missing");
  BindSession();
  if (AcquireSharedHandle()) return;
  TKDBSessionLock lock(*FSession);
  std::error_code ignored;
  if (!FTemporary && !std::filesystem::is_regular_file(FDatabaseFileName, ignored))
    Error("Database file '%s' does not exist", {FDatabaseFileName});
  std::unique_ptr<TKDBLocalSession> connection = Connect();
  OfferRepair(connection);
  FHandle = std::move(connection);
  FAcquiredHandle = false;
  TakeFileSettings();
  FSession->Notify(dnOpened, *this);
}

// Datasets close from the last opened to the first; each one leaves the list as it closes.
void TKDBDatabase::Close() {
  if (!Connected()) return;
  if (FSession) FSession->Notify(dnClosed, *this);
  while (!FDataSets.empty()) FDataSets.back()->CloseDataSet();
  // The handle is disconnected only when this component made it and no one else still shares it
  // (use count 1); the reference count is reset either way.
  std::shared_ptr<TKDBLocalSession> handle = std::move(FHandle);
  FHandle.reset();
  FRefCount = 0;
  if (!FAcquiredHandle && handle.use_count() == 1) handle->SetConnected(false);
  FAcquiredHandle = false;
}
