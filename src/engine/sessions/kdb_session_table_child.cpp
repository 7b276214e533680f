// The second processes of the session tests, each with a multi-user session on a database made
// by KDBCreateSessionTestTable.
//
//   kdb_session_table_child PATH converse
//     Prints "session <id>", then answers one line per command line until its input closes:
//       open [exclusive]        "opened"
//       close                   "closed"
//       start|commit|rollback   "done" (commit flushes)
//       lock TYPE [TRIES]       "granted" or "refused" (tries 20 ms apart, 1 by default)
//       unlock TYPE             "released"
//       record PAGE ITEM [TRIES]  "granted" or "refused"
//       unrecord PAGE ITEM      "released"
//       insert KEY              "inserted PAGE ITEM"
//       count                   "count N" (a read under the shared table lock)
//       disconnect              "done"
//     TYPE is IS, S, SIRW, XIRW, RW, U or X. An engine error answers "error <native code>".
//
//   kdb_session_table_child PATH insert PREFIX COUNT
//     Inserts COUNT rows PREFIX-1, PREFIX-2, ..., each under the table's write lock and
//     committed on its own, as an editor posting rows one by one; prints "done".
//
//   kdb_session_table_child PATH crash WRITE [ROWS]
//     Commits four transactions of KDBCrashTestRows(k) rows each ("k-1", "k-2", ...), printing
//     "committed k" after each, over a file system that stops the process right after the
//     WRITE-th write of the second transaction (its pages taken from the maps, then its commit;
//     0: never); then "finished <writes of the second transaction>". With ROWS, the second
//     transaction has that many rows and writes the pages it added ahead of its commit once its
//     changed pages pass the least memory allowed.

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/sessions/KDBSessionTestTable.h"
#include "engine/sessions/KDBSessionsTestSupport.h"

namespace {

constexpr int32_t KChildDelayMs = 20;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Run(TSessionTestTable& rows, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  TKDBLocalSession& session = rows.Session;
  const int32_t sessionID = session.FSessionID;
  if (command == "open") {
    std::string mode;
    words >> mode;
    rows.Open(mode == "exclusive");
    return "opened";
  }
  if (command == "close") rows.Close();
  else if (command == "start") session.StartTransaction();
  else if (command == "commit") session.Commit(true);
  else if (command == "rollback") session.Rollback();
  if (command == "close") return "closed";
  if (command == "start" || command == "commit" || command == "rollback") return "done";
  if (command == "disconnect") {
    // In the middle of whatever the session holds: the database data closes the table itself.
    rows.Table = nullptr;
    session.SetConnected(false);
    return "done";
  }
  if (command == "lock" || command == "unlock") {
    std::string type;
    int32_t tries = 1;
    words >> type >> tries;
    if (command == "unlock") {
      rows.Table->UnlockTable(sessionID, KDBLockTypeByName(type));
      return "released";
    }
    return rows.Table->LockTable(sessionID, KDBLockTypeByName(type), true, KChildDelayMs, tries) ? "granted" : "refused";
  }
  if (command == "record" || command == "unrecord") {
    TKDBPageItemID record;
    int32_t tries = 1;
    words >> record.PageNo >> record.PageItemNo >> tries;
    if (command == "unrecord") {
      rows.Table->UnlockRecord(sessionID, record);
      return "released";
    }
    return rows.Table->LockRecord(sessionID, KChildDelayMs, tries, record) ? "granted" : "refused";
  }
  if (command == "insert") {
    std::string key;
    words >> key;
    const TKDBPageItemID at = rows.Insert(key);
    return "inserted " + std::to_string(at.PageNo) + " " + std::to_string(at.PageItemNo);
  }
  if (command == "count") return "count " + std::to_string(rows.Table->GetRecordCount(rows.Cursor));
  return "unknown command";
}

int Converse(const std::string& path) {
  TSessionTestTable rows(path, true);
  Say("session " + std::to_string(rows.Session.FSessionID));
  std::string line;
  while (std::getline(std::cin, line)) {
    try {
      Say(Run(rows, line));
    } catch (const EKDBException& error) {
      Say("error " + std::to_string(error.NativeError()));
    }
  }
  return 0;
}

int InsertRows(const std::string& path, const std::string& prefix, int count) {
  // An editor's post: the write lock, tried for as long as it takes.
  constexpr int32_t KPostDelayMs = 2;
  constexpr int32_t KPostTries = 1000000;
  TSessionTestTable rows(path, true);
  rows.Open();
  for (int i = 1; i <= count; ++i) {
    if (!rows.Table->LockTable(rows.Session.FSessionID, ltRW, true, KPostDelayMs, KPostTries)) return 1;
    try {
      rows.Insert(prefix + "-" + std::to_string(i));
    } catch (...) {
      rows.Table->UnlockTable(rows.Session.FSessionID, ltRW);  // the table closes only without locks
      throw;
    }
    rows.Table->UnlockTable(rows.Session.FSessionID, ltRW);
  }
  Say("done");
  return 0;
}

int CommitUntilStopped(const std::string& path, int64_t write, int largeRows) {
  TKDBFaultFileSystem faults;
  TSessionTestTable rows(path, true, &faults);
  rows.Open();
  if (largeRows > 0) rows.Session.DatabaseData().Files().PageManager().SetDirtyBytesLimit(0);
  const auto rowsOf = [&](int k) { return k == 2 && largeRows > 0 ? largeRows : KDBCrashTestRows(k); };
  int64_t transactionWrites = 0;
  for (int k = 1; k <= 4; ++k) {
    const int64_t before = faults.Count(fcWrite);
    if (k == 2 && write > 0) faults.StopAfterWrite(before + write);
    rows.Session.StartTransaction();
    for (int i = 1; i <= rowsOf(k); ++i) rows.Insert(std::to_string(k) + "-" + std::to_string(i));
    rows.Session.Commit(true);
    faults.Disarm();
    if (k == 2) transactionWrites = faults.Count(fcWrite) - before;
    Say("committed " + std::to_string(k));
  }
  Say("finished " + std::to_string(transactionWrites));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  try {
    if (argc == 3 && mode == "converse") return Converse(argv[1]);
    if (argc == 5 && mode == "insert") return InsertRows(argv[1], argv[3], std::stoi(argv[4]));
    if ((argc == 4 || argc == 5) && mode == "crash")
      return CommitUntilStopped(argv[1], std::stoll(argv[3]), argc == 5 ? std::stoi(argv[4]) : 0);
  } catch (const EKDBException& error) {
    Say("error " + std::to_string(error.NativeError()) + ": " + error.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: %s PATH converse\n       %s PATH insert PREFIX COUNT\n       %s PATH crash WRITE [ROWS]\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
