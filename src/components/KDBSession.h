#pragma once
// Sessions: named groups of database components. The session list (one per process) holds every
// session and the lock all of them share; the session "Default" is made with the list, when the
// program starts, and serves every component whose SessionName is empty or names it.
//
// A session lends its lock to every open and close of its databases, and lets a dataset open a
// database by name even when no database component of that name exists: the session then makes
// a temporary one (KDBDatabase.h), frees it when nobody uses it any more (or keeps it open, by
// KeepConnections).
//
// The engine shares one database data per file and session name among all connections of the
// process (engine/sessions); a session's "manager" is therefore only its activation: an active
// session's databases connect under its name.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TKDBDatabase;
class TKDBSession;

// What the session tells about its databases: opened, closed, added, removed.
enum TKDBDatabaseNotification : uint8_t { dnOpened = 0, dnClosed = 1, dnAdded = 2, dnRemoved = 3 };

class TKDBSessionList {
 public:
  static TKDBSessionList& Instance();

  // An empty name: the default session; otherwise the first session of that name (letter case
  // ignored); nil when there is none.
  TKDBSession* FindSession(std::string_view name) const;
  // As FindSession; a name that finds nothing raises 20002 "Invalid session name '%s'".
  TKDBSession& SessionForBinding(std::string_view name) const;
  // The session of that name, made when missing; active.
  TKDBSession& OpenSession(const std::string& name);
  std::vector<std::string> GetSessionNames() const;
  int Count() const;
  TKDBSession& DefaultSession() const { return *FDefault; }
  TKDBSession* CurrentSession() const { return FCurrent; }
  void SetCurrentSession(TKDBSession* session) { FCurrent = session; }

  // The lock every session shares (re-entrant).
  std::recursive_mutex& SessionLock() { return FSessionLock; }

 private:
  friend class TKDBSession;
  TKDBSessionList();
  ~TKDBSessionList();

  void Register(TKDBSession& session);
  void Unregister(TKDBSession& session);
  // The lowest number not yet used by an automatic name, now marked used.
  int TakeSessionNumber();
  void GiveBackSessionNumber(int number);

  std::recursive_mutex FSessionLock;
  std::vector<TKDBSession*> FSessions;  // in creation order
  std::vector<bool> FSessionNumbers;
  std::vector<std::unique_ptr<TKDBSession>> FOwned;  // the sessions OpenSession made
  TKDBSession* FDefault = nullptr;
  TKDBSession* FCurrent = nullptr;
  bool FDefaultMade = false;
};

class TKDBSession {
 public:
  // Owner: the components grouped with the session (a form); nil for none.
  explicit TKDBSession(const void* owner = nullptr);
  ~TKDBSession();
  TKDBSession(const TKDBSession&) = delete;
  TKDBSession& operator=(const TKDBSession&) = delete;

  const std::string& Name() const { return FName; }
  // Renaming repeats an automatic session name.
  void SetName(const std::string& name);
  const void* Owner() const { return FOwner; }

  bool Active() const { return FActive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& name);
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool value) { FKeepConnections = value; }
  bool IsDefault() const { return FDefault; }
  std::function<void(TKDBSession&)> OnStartup;
  std::function<void(TKDBDatabaseNotification, TKDBDatabase&)> OnDBNotify;

  // Enters the process-wide lock, activating the session (and making it current) first.
  void LockSession();
  void UnlockSession();

  // The registered database of that name (letter case ignored); nil when none.
  TKDBDatabase* FindDatabase(std::string_view databaseName) const;
  // The database of that name (made temporary when missing), opened, its use count raised.
  TKDBDatabase& OpenDatabase(const std::string& databaseName, const void* owner = nullptr);
  // Lowers the use count; an unused database without KeepConnection is freed (temporary) or
  // closed.
  void CloseDatabase(TKDBDatabase& database);
  // Frees every temporary database nobody uses.
  void DropConnections();
  std::vector<std::string> GetDatabaseNames() const;
  std::vector<std::string> GetTableNames(const std::string& databaseName);

 private:
  friend class TKDBDatabase;
  friend class TKDBSessionList;

  void Activate();
  void Deactivate();
  void ApplyAutoSessionName();
  void Register(TKDBDatabase& database);
  void Unregister(TKDBDatabase& database);
  void Notify(TKDBDatabaseNotification action, TKDBDatabase& database);
  TKDBDatabase* FindDatabaseFor(std::string_view databaseName, const void* owner) const;

  std::string FName;
  const void* FOwner;
  std::string FSessionName;
  bool FActive = false;
  bool FDefault = false;
  bool FKeepConnections = true;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  int FSessionNumber = -1;
  std::vector<TKDBDatabase*> FDatabases;
  std::vector<std::unique_ptr<TKDBDatabase>> FTemporaryDatabases;
};

// The session list's lock for a scope, with the session made active and current.
class TKDBSessionLock {
 public:
  explicit TKDBSessionLock(TKDBSession& session) : FSession(session) { FSession.LockSession(); }
  ~TKDBSessionLock() { FSession.UnlockSession(); }
  TKDBSessionLock(const TKDBSessionLock&) = delete;
  TKDBSessionLock& operator=(const TKDBSessionLock&) = delete;

 private:
  TKDBSession& FSession;
};
