// Sessions and the session list: names, activation, and the databases a session holds.

#include "components/KDBSession.h"

#include <algorithm>

#include "components/KDBDatabase.h"
#include "engine/base/KDBException.h"
#include "platform/data/DataErrors.h"
#include "platform/locale/Collation.h"

namespace {

// Names compare after AnsiUpperCase, so names differing only in letter case are the same.
bool SameName(std::string_view a, std::string_view b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

// Made when the program starts, with the list: components made by static objects find it too.
const bool DefaultSessionMade = (TKDBSessionList::Instance(), true);

}  // namespace

// ---- the session list ------------------------------------------------------------------------

// The default session is made on first use, after the list exists (it registers with it).
TKDBSessionList& TKDBSessionList::Instance() {
  // FDefaultMade is set before the session is built, so the nested Instance call from its
  // constructor returns the list without making a second default.
  static TKDBSessionList list;
  if (!list.FDefaultMade) {
    list.FDefaultMade = true;
    list.FOwned.push_back(std::make_unique<TKDBSession>());
    list.FOwned.back()->SetSessionName("Default");
  }
  return list;
}

TKDBSessionList::TKDBSessionList() = default;

// The sessions go from the last to the first.
TKDBSessionList::~TKDBSessionList() {
  while (!FOwned.empty()) FOwned.pop_back();
}

// The first session to register becomes both the default and the current one.
void TKDBSessionList::Register(TKDBSession& session) {
  std::lock_guard lock(FSessionLock);
  if (FSessions.empty()) {
    session.FDefault = true;
    FDefault = FCurrent = &session;
  }
  FSessions.push_back(&session);
}

void TKDBSessionList::Unregister(TKDBSession& session) {
  std::lock_guard lock(FSessionLock);
  std::erase(FSessions, &session);
  // When the current session leaves, the default takes its place, or no session when the default
  // itself leaves.
  if (FCurrent == &session) FCurrent = FDefault == &session ? nullptr : FDefault;
  if (FDefault == &session) FDefault = nullptr;
}

TKDBSession* TKDBSessionList::FindSession(std::string_view name) const {
  // An empty name means the default session.
  if (name.empty()) return FDefault;
  for (TKDBSession* session : FSessions)
    if (SameName(session->SessionName(), name)) return session;
  return nullptr;
}

TKDBSession& TKDBSessionList::SessionForBinding(std::string_view name) const {
  TKDBSession* session = FindSession(name);
  if (!session) throw EKDBException(KDBErrInvalidSessionName, {std::string(name)});
  return *session;
}

TKDBSession& TKDBSessionList::OpenSession(const std::string& name) {
  std::lock_guard lock(FSessionLock);
  TKDBSession* session = FindSession(name);
  if (!session) {
    FOwned.push_back(std::make_unique<TKDBSession>());
    session = FOwned.back().get();
    session->SetSessionName(name);
  }
  session->SetActive(true);
  return *session;
}

std::vector<std::string> TKDBSessionList::GetSessionNames() const {
  std::vector<std::string> names;
  for (const TKDBSession* session : FSessions) names.push_back(session->SessionName());
  return names;
}

int TKDBSessionList::Count() const { return static_cast<int>(FSessions.size()); }

// Takes the lowest free slot in a flag vector: flags {true, false, true} give 1, and a full vector
// grows by one; SetAutoSessionName calls this under the session lock.
int TKDBSessionList::TakeSessionNumber() {
  const auto free = std::ranges::find(FSessionNumbers, false);
  const int number = static_cast<int>(free - FSessionNumbers.begin());
  if (free == FSessionNumbers.end()) FSessionNumbers.push_back(true);
  else *free = true;
  return number;
}

void TKDBSessionList::GiveBackSessionNumber(int number) {
  // Numbers out of range, such as -1 for a session without one, are ignored.
  if (number >= 0 && number < static_cast<int>(FSessionNumbers.size())) FSessionNumbers[static_cast<size_t>(number)] = false;
}

// ---- a session -------------------------------------------------------------------------------

TKDBSession::TKDBSession(const void* owner) : FOwner(owner) {
  TKDBSessionList& list = TKDBSessionList::Instance();
  // A session with an owner is refused when another session of that owner has AutoSessionName on.
  if (owner)
    for (const TKDBSession* other : list.FSessions)
      if (other->FOwner == owner && other->FAutoSessionName)
        DatabaseError("Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
                      {other->FSessionName});
  list.Register(*this);
}

TKDBSession::~TKDBSession() {
  // A close failure is swallowed so the session still gives back its number, frees its temporary
  // databases, detaches the rest and unregisters.
  try {
    Deactivate();
  } catch (...) {
    // A database's close failed; the session goes all the same.
  }
  if (FAutoSessionName) TKDBSessionList::Instance().GiveBackSessionNumber(FSessionNumber);
  FTemporaryDatabases.clear();
  for (TKDBDatabase* database : FDatabases) database->FSession = nullptr;
  TKDBSessionList::Instance().Unregister(*this);
}

void TKDBSession::SetName(const std::string& name) {
  FName = name;
  if (FAutoSessionName) ApplyAutoSessionName();
}

void TKDBSession::SetSessionName(const std::string& name) {
  if (name == FSessionName) return;
  // Only ApplyAutoSessionName may rename an auto-named session, since it sets
  // FUpdatingAutoSessionName around its call.
  if (FAutoSessionName && !FUpdatingAutoSessionName)
    DatabaseError("Cannot modify SessionName while AutoSessionName is enabled");
  if (FActive) DatabaseError("Cannot perform this operation on an active session");
  // An empty name skips the duplicate check; any other name found on another session, letter case
  // ignored, is refused.
  const TKDBSession* other = name.empty() ? nullptr : TKDBSessionList::Instance().FindSession(name);
  if (other && other != this) DatabaseError("Duplicate session name '%s'", {name});
  FSessionName = name;
}

void TKDBSession::SetAutoSessionName(bool value) {
  if (value == FAutoSessionName) return;
  TKDBSessionList& list = TKDBSessionList::Instance();
  if (value) {
    if (FActive) DatabaseError("Cannot perform this operation on an active session");
    if (FOwner)
      for (const TKDBSession* other : list.FSessions)
        if (other != this && other->FOwner == FOwner)
          DatabaseError("Cannot enable AutoSessionName property with more than one session on a form or data-module");
    std::lock_guard lock(list.SessionLock());
    FSessionNumber = list.TakeSessionNumber();
    FAutoSessionName = true;
    ApplyAutoSessionName();
  } else {
    FAutoSessionName = false;
    list.GiveBackSessionNumber(FSessionNumber);
    FSessionNumber = -1;
  }
}

// "Name_N"; the databases of the same owner follow the new name.
void TKDBSession::ApplyAutoSessionName() {
  FUpdatingAutoSessionName = true;
  try {
    // Name "Form" and number 0 give "Form_1"; the flag is cleared on both paths so a failed rename
    // does not let later direct renames through.
    SetSessionName(FName + "_" + std::to_string(FSessionNumber + 1));
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  for (TKDBDatabase* database : FDatabases)
    if (FOwner && database->Owner() == FOwner) database->FSessionName = FSessionName;
}

void TKDBSession::SetActive(bool value) {
  if (value == FActive) return;
  value ? Activate() : Deactivate();
}

void TKDBSession::Activate() {
  TKDBSessionList& list = TKDBSessionList::Instance();
  std::lock_guard lock(list.SessionLock());
  // OnStartup runs before the name check and may set the name; activating a non-default session
  // activates the default first.
  if (OnStartup) OnStartup(*this);
  if (FSessionName.empty()) DatabaseError("Session name missing");
  if (!FDefault && list.FDefault) list.FDefault->SetActive(true);
  FActive = true;
}

void TKDBSession::Deactivate() {
  if (!FActive) return;
  TKDBSessionList& list = TKDBSessionList::Instance();
  std::lock_guard lock(list.SessionLock());
  list.SetCurrentSession(this);
  // Walks backwards because closing or destroying a database may unregister it, and the index
  // check skips positions already removed; temporary databases are destroyed by leaving the owned
  // list, the others are only closed.
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;
    TKDBDatabase* database = FDatabases[i];
    if (database->Temporary()) std::erase_if(FTemporaryDatabases, [&](const auto& owned) { return owned.get() == database; });
    else database->Close();
  }
  // Afterwards the default session is current again, unless this one is the default.
  if (!FDefault) list.SetCurrentSession(list.FDefault);
  FActive = false;
}

void TKDBSession::LockSession() {
  TKDBSessionList& list = TKDBSessionList::Instance();
  // On success the lock stays held until UnlockSession; on failure it is released here.
  list.SessionLock().lock();
  try {
    SetActive(true);
    list.SetCurrentSession(this);
  } catch (...) {
    list.SessionLock().unlock();
    throw;
  }
}

void TKDBSession::UnlockSession() { TKDBSessionList::Instance().SessionLock().unlock(); }

void TKDBSession::Register(TKDBDatabase& database) {
  std::lock_guard lock(TKDBSessionList::Instance().SessionLock());
  FDatabases.push_back(&database);
  Notify(dnAdded, database);
}

void TKDBSession::Unregister(TKDBDatabase& database) {
  std::lock_guard lock(TKDBSessionList::Instance().SessionLock());
  std::erase(FDatabases, &database);
  Notify(dnRemoved, database);
}

void TKDBSession::Notify(TKDBDatabaseNotification action, TKDBDatabase& database) {
  if (OnDBNotify) OnDBNotify(action, database);
}

TKDBDatabase* TKDBSession::FindDatabase(std::string_view databaseName) const {
  std::lock_guard lock(TKDBSessionList::Instance().SessionLock());
  for (TKDBDatabase* database : FDatabases)
    if (SameName(database->DatabaseName(), databaseName) || (database->Temporary() && databaseName.empty()))
      return database;
  return nullptr;
}

TKDBDatabase* TKDBSession::FindDatabaseFor(std::string_view databaseName, const void* owner) const {
  // A handle-sharing database of the same owner wins over the general search.
  if (owner)
    for (TKDBDatabase* database : FDatabases)
      if (database->Owner() == owner && database->HandleShared() && SameName(database->DatabaseName(), databaseName))
        return database;
  return FindDatabase(databaseName);
}

// Reuses a found database or makes a silent temporary one with the session's KeepConnections; a
// new one joins the session's owned list only after Open succeeds, so a failed open destroys it.
// Each call adds one reference, given back with CloseDatabase.
TKDBDatabase& TKDBSession::OpenDatabase(const std::string& databaseName, const void* owner) {
  TKDBSessionLock lock(*this);
  TKDBDatabase* database = FindDatabaseFor(databaseName, owner);
  std::unique_ptr<TKDBDatabase> made;
  if (!database) {
    made = std::make_unique<TKDBDatabase>(this);
    made->SetDatabaseName(databaseName);
    made->SetKeepConnection(FKeepConnections);
    made->FTemporary = true;
    made->SetSilentMode(true);
    database = made.get();
  }
  database->Open();
  ++database->FRefCount;
  if (made) FTemporaryDatabases.push_back(std::move(made));
  return *database;
}

void TKDBSession::CloseDatabase(TKDBDatabase& database) {
  TKDBSessionLock lock(*this);
  // The count never goes below zero; the database stays open while references remain or
  // KeepConnection is set, and a temporary one is destroyed rather than closed unless it is
  // already being destroyed.
  if (database.FRefCount > 0) --database.FRefCount;
  if (database.FRefCount > 0 || database.KeepConnection()) return;
  if (database.Temporary() && !database.FDestroying)
    std::erase_if(FTemporaryDatabases, [&](const auto& owned) { return owned.get() == &database; });
  else
    database.Close();
}

void TKDBSession::DropConnections() {
  TKDBSessionLock lock(*this);
  // Only temporary databases with no references are destroyed.
  std::erase_if(FTemporaryDatabases, [](const auto& owned) { return owned->RefCount() == 0; });
}

std::vector<std::string> TKDBSession::GetDatabaseNames() const {
  std::vector<std::string> names;
  for (const TKDBDatabase* database : FDatabases) names.push_back(database->DatabaseName());
  // Sorted by plain string order, letter case counted.
  std::ranges::sort(names);
  return names;
}

std::vector<std::string> TKDBSession::GetTableNames(const std::string& databaseName) {
  // The database is opened for this call and its reference is given back on both paths.
  TKDBDatabase& database = OpenDatabase(databaseName);
  std::vector<std::string> names;
  try {
    names = database.GetTablesList();
  } catch (...) {
    CloseDatabase(database);
    throw;
  }
  CloseDatabase(database);
  return names;
}
