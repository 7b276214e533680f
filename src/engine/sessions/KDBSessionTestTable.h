#pragma once
// The table of the session tests: "Rows" with a text Key (unique index "Key") and an integer
// Writer, in a database file for four connections.

#include <string>
#include <vector>

#include "engine/sessions/KDBLocalSession.h"
#include "engine/tables/KDBTableTestSupport.h"

inline constexpr const char* KDBSessionTestTableName = "Rows";

// The rows of transaction k of the crash test: the second one spans several pages of rows and of
// the index, so that its commit writes many pages.
inline int KDBCrashTestRows(int k) { return k == 2 ? 300 : 3; }

// Creates the file (replacing one) with the empty table.
void KDBCreateSessionTestTable(const std::string& path);

// A local session with the table open through its database data.
class TSessionTestTable {
 public:
  TSessionTestTable(const std::string& path, bool multiUser, TKDBFileSystem* fileSystem = &KDBOSFileSystem());
  ~TSessionTestTable();

  // 20208 / 20209 when the lock that opening takes is refused.
  void Open(bool exclusive = false);
  void Close();
  // A row with the key; answers where it went.
  TKDBPageItemID Insert(const std::string& key, int32_t writer = 0);
  // The keys in physical order.
  std::vector<std::string> Keys();

  TKDBLocalSession Session;
  TKDBDiskTableData* Table = nullptr;
  TTestCursor Cursor{KDBSessionTestTableName, -1};
};
