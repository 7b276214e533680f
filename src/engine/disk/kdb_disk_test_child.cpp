// A second process for the multi-user tests: connects one session to a database, prints what it
// got on one line and stays connected until its standard input is closed (or it is killed).
//
//   kdb_disk_test_child PATH multi|single
//
// Output: "session <id> readonly <0|1>" or "error <native error code>".

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH multi|single\n", argv[0]);
    return 2;
  }
  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, argv[1], {});
  bool multiUser = std::string(argv[2]) == "multi";
  bool repairNeeded = false;
  int32_t sessionID = -1;
  try {
    sessionID = database.ConnectSession(multiUser, repairNeeded);
    std::printf("session %d readonly %d\n", sessionID, database.ReadOnly() ? 1 : 0);
  } catch (const EKDBException& error) {
    std::printf("error %d\n", error.NativeError());
  }
  std::fflush(stdout);
  char ignored;
  while (read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  if (sessionID >= 0) database.DisconnectSession(sessionID);
  return 0;
}
