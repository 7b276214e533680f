// A second process for the multi-user and crash tests.
//
//   kdb_disk_test_child PATH multi|single
//     Connects one session to a database, prints what it got on one line and stays connected
//     until its standard input is closed (or it is killed). Output: "session <id> readonly
//     <0|1>" or "error <native error code>".
//
//   kdb_disk_test_child PATH commit WRITE KEPT PAGENO...
//     Opens the database single-user over a fault-injecting file system, fills the data area of
//     every given page with 'n' and commits. The commit's WRITE-th write (1 is its first) puts
//     only its first KEPT bytes into the file, or all of them for "all", and then the process
//     stops (SIGKILL). Prints "committed" if it is still alive afterwards.
//
//   kdb_disk_test_child PATH passwd WRITE
//     Changes the password of the database over a fault-injecting file system; its WRITE-th
//     write (counted from the start, the open included) reaches the file and then the process
//     stops (SIGKILL). Prints "changed" if it is still alive afterwards.
//
// The database's password comes from KDB_CHILD_PASSWORD (none when unset), the new one of
// passwd from KDB_CHILD_NEW_PASSWORD.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDatabasePassword.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/disk/KDBPageGuard.h"

namespace {

TKDBPassword PasswordFrom(const char* variable) {
  const char* password = std::getenv(variable);
  return {password ? password : "", 0};
}

int ConnectAndWait(const char* path, bool multiUser) {
  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, path, {});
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

int CommitAndStop(const char* path, int64_t write, const std::string& kept, char** pageNumbers, int pageCount) {
  constexpr int32_t sessionID = 0;
  TKDBFaultFileSystem faults;
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect, faults);
  bool multiUser = false, repairNeeded = false, readOnly = false;
  pageManager.OpenDatabase(path, PasswordFrom("KDB_CHILD_PASSWORD"), multiUser, false, repairNeeded, readOnly);
  for (int i = 0; i < pageCount; ++i) {
    TKDBPageGuard page = TKDBPageGuard::Get(pageManager, sessionID, std::atoi(pageNumbers[i]), false, KDBAnyPageType);
    std::memset(page->GetPageData(), 'n', page->GetPageDataSize());
    page->SetIsDirty(true);
  }
  const int64_t nth = faults.Count(fcWrite) + write;
  if (kept == "all")
    faults.StopAfterWrite(nth);
  else
    faults.TearWriteAndStop(nth, std::stoul(kept));
  pageManager.ApplyChanges(sessionID);
  std::printf("committed\n");
  pageManager.CloseDatabase();
  return 0;
}

int ChangePasswordAndStop(const char* path, int64_t write) {
  TKDBFaultFileSystem faults;
  faults.StopAfterWrite(write);
  KDBChangeDatabasePassword(path, PasswordFrom("KDB_CHILD_PASSWORD"), PasswordFrom("KDB_CHILD_NEW_PASSWORD"), {},
                            faults);
  std::printf("changed\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return ConnectAndWait(argv[1], std::string(argv[2]) == "multi");
  if (argc >= 6 && std::string(argv[2]) == "commit")
    return CommitAndStop(argv[1], std::atoll(argv[3]), argv[4], argv + 5, argc - 5);
  if (argc == 4 && std::string(argv[2]) == "passwd") return ChangePasswordAndStop(argv[1], std::atoll(argv[3]));
  std::fprintf(stderr,
               "usage: %s PATH multi|single\n       %s PATH commit WRITE KEPT PAGENO...\n"
               "       %s PATH passwd WRITE\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
