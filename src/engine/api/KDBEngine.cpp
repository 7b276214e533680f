/*
 * Holds a session on one database file for as long as a connection object lives, and opens tables
 * on that session as cursors. The constructor fills in the name, file, multi-user flag and
 * password before creating or connecting. The destructor disconnects. KDBConnectWithGivenPassword
 * builds the connection inside the callback that KDBOpenWithPassword calls with a password.
 */
#include "engine/api/KDBEngine.h"

#include <string>

#include "engine/api/KDBPasswordSource.h"

TKDBConnection::TKDBConnection(const std::filesystem::path& file, const TKDBOpenOptions& options) {
  FSession.FDatabaseName = file.string();
  FSession.FDatabaseFileName = file.string();
  FSession.FMultiUser = options.MultiUser;
  FSession.FPassword = options.Password;
  if (options.Create) FSession.CreateDatabase();
  FSession.SetConnected(true);
}

TKDBConnection::~TKDBConnection() {
  try {
    // The exception is swallowed because a destructor that throws while another exception is
    // unwinding the stack would end the program.
    FSession.SetConnected(false);
  } catch (...) {
    // Whatever the work reported stands; a failure to close adds nothing to it.
  }
}

std::unique_ptr<TKDBLocalCursor> TKDBConnection::OpenTable(std::string_view tableName) {
  // The cursor is built on this connection's session, and the table name is set before it is
  // opened.
  auto cursor = std::make_unique<TKDBLocalCursor>(FSession);
  cursor->TableName = std::string(tableName);
  cursor->OpenTableByFieldDefs({}, {}, {});
  return cursor;
}

std::unique_ptr<TKDBConnection> KDBConnectWithGivenPassword(const std::filesystem::path& file, TKDBOpenOptions options) {
  std::unique_ptr<TKDBConnection> connection;
  // options is a by-value copy, so storing the password in it leaves the caller's options
  // unchanged; the connection made in the callback is what gets returned.
  KDBOpenWithPassword(file.string(), [&](const TKDBPassword& password) {
    options.Password = password;
    connection = std::make_unique<TKDBConnection>(file, options);
  });
  return connection;
}
