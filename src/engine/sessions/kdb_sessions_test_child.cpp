// The second process of the locking tests.
//
//   kdb_sessions_test_child PATH LOCKSPAGE...
//     Connects one multi-user session to the database, opens the locks files starting at the
//     given pages (tables 0, 1, ... in that order) and prints "session <id>". Then it reads one
//     command per line and answers one line, until its standard input closes:
//
//       lock TABLE TYPE [allow]   one try for the table lock ("granted" or "refused")
//       unlock TABLE TYPE         gives one count back ("released")
//       record TABLE PAGE ITEM    one try for the record lock ("granted" or "refused")
//       unrecord TABLE            gives the record lock back ("released" or "refused")
//
//     TYPE is IS, S, SIRW, XIRW, RW, U or X. A failure answers "error <native error code>".

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/sessions/KDBSessionsTestSupport.h"

namespace {

std::string Answer(bool success, const char* yes, const char* no) { return success ? yes : no; }

std::string Run(TLockingDatabase& database, int32_t sessionID, const std::string& line) {
  std::istringstream words(line);
  std::string command, option;
  size_t table = 0;
  words >> command >> table;
  TKDBDatabaseTableLockManager& manager = database.Manager();
  TKDBTableLocksFile& locksFile = database.LocksFile(table);
  if (command == "lock" || command == "unlock") {
    std::string type;
    words >> type >> option;
    if (command == "unlock") {
      manager.UnlockTable(sessionID, KDBLockTypeByName(type), false, false, locksFile);
      return "released";
    }
    return Answer(manager.LockTable(sessionID, KDBLockTypeByName(type), option == "allow", 10, 1, locksFile),
                  "granted", "refused");
  }
  if (command == "record") {
    TKDBPageItemID recordID;
    words >> recordID.PageNo >> recordID.PageItemNo;
    return Answer(manager.LockRecord(sessionID, locksFile, 10, 1, recordID), "granted", "refused");
  }
  if (command == "unrecord") return Answer(manager.UnlockRecord(sessionID, locksFile, {}), "released", "refused");
  return "unknown command " + command;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kdb_sessions_test_child PATH LOCKSPAGE...\n");
    return 2;
  }
  std::vector<int32_t> locksFilePages;
  for (int i = 2; i < argc; ++i) locksFilePages.push_back(std::stoi(argv[i]));
  try {
    TLockingDatabase database(argv[1], locksFilePages, 1);
    const int32_t sessionID = database.SessionID(0);
    std::cout << "session " << sessionID << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      try {
        std::cout << Run(database, sessionID, line) << std::endl;
      } catch (const EKDBException& error) {
        std::cout << "error " << error.NativeError() << std::endl;
      }
    }
    database.Manager().ReleaseSessionLocks(sessionID);
  } catch (const EKDBException& error) {
    std::cout << "error " << error.NativeError() << std::endl;
    return 1;
  }
  return 0;
}
