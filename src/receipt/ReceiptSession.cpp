/*
 * Keeps one engine session connected for the object's lifetime and opens cursors on its tables.
 */
#include "receipt/ReceiptSession.h"

#include <string>

TReceiptSession::TReceiptSession(const std::filesystem::path& file, bool multiUser, bool create) {
  FSession.FDatabaseName = file.string();
  FSession.FDatabaseFileName = file.string();
  FSession.FMultiUser = multiUser;
  // The file is created before connecting. If either step throws, this destructor does not run.
  if (create) FSession.CreateDatabase();
  FSession.SetConnected(true);
}

TReceiptSession::~TReceiptSession() {
  try {
    FSession.SetConnected(false);
  } catch (...) {
    // Whatever the work reported stands; a failure to close adds nothing to it.
  }
}

std::unique_ptr<TKDBLocalCursor> TReceiptSession::OpenTable(std::string_view tableName) {
  auto cursor = std::make_unique<TKDBLocalCursor>(FSession);
  cursor->TableName = std::string(tableName);
  cursor->OpenTableByFieldDefs({}, {}, {});
  return cursor;
}
