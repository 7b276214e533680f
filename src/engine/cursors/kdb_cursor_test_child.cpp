// The second process of the cursor tests: a multi-user session on a database file with a
// cursor on one table.
//
//   kdb_cursor_test_child PATH TABLE [PASSWORD]
//     Prints "ready" (or "error <native code>" when it cannot connect), then answers one line
//     per command line until its input closes:
//       edit RECNO          positions on the row and begins an edit: "code N"
//       set FIELD TEXT      sets a field of the edited row: "done"
//       post | cancel       ends the edit: "code N"
//       insert FIELD TEXT   inserts a row with one field set: "code N"
//     An engine error answers "error <native code>".

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBCursorTestSupport.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Run(TKDBLocalCursor& cursor, const std::string& line) {
  std::istringstream words(line);
  std::string command, field, text;
  words >> command;
  if (command == "edit") {
    int64_t recNo = 0;
    words >> recNo;
    cursor.SetRecNo(recNo);
    cursor.InternalEdit();
  } else if (command == "set") {
    words >> field;
    std::getline(words >> std::ws, text);
    KDBSetFieldText(cursor, field, text);
    return "done";
  } else if (command == "post") {
    cursor.InternalPost(false);
  } else if (command == "cancel") {
    cursor.InternalCancel(false);
  } else if (command == "insert") {
    words >> field;
    std::getline(words >> std::ws, text);
    cursor.InternalInitRecord(cursor.RecordBuffer, true);
    KDBSetFieldText(cursor, field, text);
    cursor.InternalPost(true);
  } else {
    return "unknown " + command;
  }
  return "code " + std::to_string(cursor.FErrorCode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  std::unique_ptr<TCursorTestDatabase> database;
  std::unique_ptr<TKDBLocalCursor> cursor;
  try {
    const TKDBPassword password{argc == 4 ? argv[3] : "", 0};
    database = std::make_unique<TCursorTestDatabase>(argv[1], true, false, password);
    cursor = database->Open(argv[2]);
  } catch (const EKDBException& e) {
    Say("error " + std::to_string(e.NativeError()));
    return 1;
  }
  Say("ready");
  for (std::string line; std::getline(std::cin, line);) {
    try {
      Say(Run(*cursor, line));
    } catch (const EKDBException& e) {
      Say("error " + std::to_string(e.NativeError()));
    }
  }
  return 0;
}
