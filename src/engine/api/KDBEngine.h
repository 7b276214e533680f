#pragma once
// The way into the engine for programs: a database file opened with its options and password,
// and its tables opened by name. The command-line programs take the password from their
// password source (KDBPasswordSource.h); the window passes the one its user gave.
//
//   TKDBConnection database("zboží.dbpr", {.MultiUser = true});
//   std::unique_ptr<TKDBLocalCursor> rows = database.OpenTable("příjem");

#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/cursors/KDBLocalCursor.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/sessions/KDBLocalSession.h"

struct TKDBOpenOptions {
  // Other processes may have the file open at the same time, as every program opens it; a
  // single-user opener has the file to itself.
  bool MultiUser = true;
  bool Create = false;  // the file is made first (it must not be there)
  TKDBPassword Password = {};
};

// A session on the file, connected while the object lives.
class TKDBConnection {
 public:
  // The engine's error when the file cannot be opened (30445 for a missing or wrong password).
  TKDBConnection(const std::filesystem::path& file, const TKDBOpenOptions& options);
  ~TKDBConnection();  // disconnects, ignoring a failure to
  TKDBConnection(const TKDBConnection&) = delete;
  TKDBConnection& operator=(const TKDBConnection&) = delete;

  TKDBLocalSession& Session() { return FSession; }
  // A cursor on the table, in physical order: the table list's error when there is none.
  std::unique_ptr<TKDBLocalCursor> OpenTable(std::string_view tableName);

 private:
  TKDBLocalSession FSession;
};

// A connection with the password of the program's password source: the one given, else, for an
// enciphered file, one asked for on the terminal (KDBOpenWithPassword).
std::unique_ptr<TKDBConnection> KDBConnectWithGivenPassword(const std::filesystem::path& file, TKDBOpenOptions options);
