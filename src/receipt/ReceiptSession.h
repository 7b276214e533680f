#pragma once
// A session of this process's engine on a receipt database file, connected while the object
// lives. Engine only: no component, no Qt.

#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/cursors/KDBLocalCursor.h"
#include "engine/sessions/KDBLocalSession.h"

class TReceiptSession {
 public:
  // MultiUser: other processes may have the file open at the same time, as the window opens it.
  // Create: the file is made first (it must not be there).
  TReceiptSession(const std::filesystem::path& file, bool multiUser, bool create);
  ~TReceiptSession();  // disconnects, ignoring a failure to
  TReceiptSession(const TReceiptSession&) = delete;
  TReceiptSession& operator=(const TReceiptSession&) = delete;

  TKDBLocalSession& Session() { return FSession; }
  // A cursor on the table, in physical order: the table list's error when there is none.
  std::unique_ptr<TKDBLocalCursor> OpenTable(std::string_view tableName);

 private:
  TKDBLocalSession FSession;
};
