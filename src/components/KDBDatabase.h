#pragma once
// The database component: one database file inside a session. Tables name it by DatabaseName;
// it holds the engine's connection to the file (a local session) while connected, opens and
// closes it, keeps the datasets that use it, and on opening offers to repair a file that was
// not closed properly.
//
// The questions it may ask (repair, password) and the messages it shows go through
// KDBPrompts.h, so that a program with a window shows dialogs and one without answers "no".

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/KDBVersion.h"
#include "engine/disk/KDBPageCipher.h"

class TKDBDataSet;
class TKDBLocalSession;
class TKDBSession;

class TKDBDatabase {
 public:
  // Owner: a session (the database registers with it) or the components it is grouped with;
  // anything else registers with the default session.
  explicit TKDBDatabase(TKDBSession* session = nullptr, const void* owner = nullptr);
  ~TKDBDatabase();  // closes the database (and its datasets) and leaves its session
  TKDBDatabase(const TKDBDatabase&) = delete;
  TKDBDatabase& operator=(const TKDBDatabase&) = delete;

  // The component's name; the component's own errors begin with it and ": " when it is set.
  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  const void* Owner() const { return FOwner; }

  // Unique in the session, letter case ignored; refused while connected.
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& name);
  // A different path closes the database (and its datasets) first.
  const std::string& DatabaseFileName() const { return FDatabaseFileName; }
  void SetDatabaseFileName(const std::string& fileName);
  // Refused while connected; an empty name means the default session.
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& name);
  TKDBSession* Session() const { return FSession; }

  void Open();
  void Close();
  bool Connected() const { return FHandle != nullptr; }
  void SetConnected(bool value) { value ? Open() : Close(); }
  std::string CurrentVersion() const { return KDBEngineVersionText; }

  // Settings handed to the connection when it opens; after opening ReadOnly, MaxConnections,
  // PageSize, PageCountInExtent and CryptoAlgorithm hold the file's own values.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool MultiUser() const { return FMultiUser; }
  void SetMultiUser(bool value) { FMultiUser = value; }
  int32_t MaxConnections() const { return FMaxConnections; }
  void SetMaxConnections(int32_t value) { FMaxConnections = value; }
  uint16_t PageSize() const { return FPageSize; }
  uint16_t PageCountInExtent() const { return FPageCountInExtent; }
  uint8_t CryptoAlgorithm() const { return FCryptoAlgorithm; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& password) { FPassword = password; }
  // Whether the database stays open when its last dataset closes.
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value);
  // Another database component of the same session and name may share this one's connection.
  bool HandleShared() const { return FHandleShared; }
  void SetHandleShared(bool value) { FHandleShared = value; }
  // Opening asks nothing (no repair prompt, no password dialog).
  bool SilentMode() const { return FSilentMode; }
  void SetSilentMode(bool value) { FSilentMode = value; }
  bool DisableTempFiles() const { return FDisableTempFiles; }
  void SetDisableTempFiles(bool value) { FDisableTempFiles = value; }
  bool Temporary() const { return FTemporary; }

  // Asked whether a file that was not closed properly is to be repaired (set the flag).
  std::function<void(TKDBDatabase&, bool& repair)> OnNeedRepair;
  // Asked for a password when the file refuses the one given: set Password and the flag to
  // try again.
  std::function<void(TKDBDatabase&, bool& retry)> OnPassword;
  // Around ChangePassword; the progress is in percent of the file's pages.
  std::function<void(TKDBDatabase&)> BeforeChangePassword;
  std::function<void(TKDBDatabase&, int percent)> OnChangePasswordProgress;
  std::function<void(TKDBDatabase&)> AfterChangePassword;

  // The datasets using the database.
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  TKDBDataSet* DataSets(int index) const { return FDataSets.at(static_cast<size_t>(index)); }
  int RefCount() const { return FRefCount; }

  // Questions on the connected file ("Cannot perform this operation on a closed database"
  // while closed).
  bool TableExists(const std::string& tableName);
  std::vector<std::string> GetTablesList();
  int32_t GetDBFileConnectionsCount();
  void StartTransaction();  // "Database is already within a transaction" when one is open
  void Commit(bool flushBuffers = true);
  void Rollback();
  bool InTransaction() const;
  void FlushBuffers();
  // Creates the database file (refused while connected).
  void CreateDatabase();
  // Rebuilds what disagrees in every table of the (closed) database's file and marks the file
  // clean; answers a report of what was repaired (empty when nothing was).
  std::string RepairDatabase();
  // Enciphers every page of the (closed) database's file with newPassword, or makes the file
  // plain when it is empty; Password is the current one (asked for as on opening when the file
  // refuses it) and becomes newPassword. No other program may have the file open meanwhile. An
  // interrupted change leaves the file as it was.
  void ChangePassword(const std::string& newPassword);

  // The connection (only while connected).
  TKDBLocalSession& Handle() const { return *FHandle; }

  // The database component of that name in the default session (letter case ignored); nil
  // when there is none.
  static TKDBDatabase* FindDatabase(std::string_view databaseName);

 private:
  friend class TKDBSession;
  friend class TKDBDataSet;

  [[noreturn]] void Error(std::string_view text, std::initializer_list<std::string_view> args = {}) const;
  void CheckInactive() const;
  void CheckActive() const;
  void BindSession();
  bool AcquireSharedHandle();
  std::unique_ptr<TKDBLocalSession> NewConnection() const;
  std::unique_ptr<TKDBLocalSession> Connect();
  bool AskForPassword();
  // Runs attempt again as long as the file refuses the password and someone gives another.
  void RetryWithPasswords(const std::function<void()>& attempt);
  void OfferRepair(std::unique_ptr<TKDBLocalSession>& connection);
  bool RepairWanted(bool oldFormat);
  void TakeFileSettings();
  void AddDataSet(TKDBDataSet& dataSet);
  void RemoveDataSet(TKDBDataSet& dataSet);

  std::string FName;
  const void* FOwner;
  std::string FDatabaseName;
  std::string FDatabaseFileName;
  std::string FSessionName;
  std::string FPassword;
  TKDBSession* FSession = nullptr;
  bool FReadOnly = false;
  bool FExclusive = false;
  bool FMultiUser = false;
  int32_t FMaxConnections = 500;
  bool FKeepConnection = true;
  bool FHandleShared = false;
  bool FSilentMode = false;
  bool FDisableTempFiles = false;
  bool FTemporary = false;
  bool FNoRequestAutoRepair = false;
  bool FDestroying = false;
  uint16_t FPageSize = 4096;
  uint16_t FPageCountInExtent = 8;
  uint8_t FCryptoAlgorithm = KDBDefaultCryptoAlgorithm;
  int FRefCount = 0;
  std::shared_ptr<TKDBLocalSession> FHandle;  // present exactly while connected; shared by HandleShared
  bool FAcquiredHandle = false;
  std::vector<TKDBDataSet*> FDataSets;
};
