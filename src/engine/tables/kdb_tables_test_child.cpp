// The second process of the table tests.
//
//   kdb_tables_test_child PATH TABLE
//     Opens the database single-user and prints the table in every order (see
//     KDBDumpAllOrders), or "error <native error code>: <message>".

#include <cstdio>

#include "engine/base/KDBException.h"
#include "engine/tables/KDBTableTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kdb_tables_test_child PATH TABLE\n");
    return 2;
  }
  try {
    TTableTestDatabase db(argv[1]);
    TTestCursor cursor(argv[2], db.SessionID());
    TKDBDiskTableData table(db.Files(), argv[2]);
    table.OpenTable(cursor);
    std::fputs(KDBDumpAllOrders(table, cursor).c_str(), stdout);
    table.CloseTable(cursor);
  } catch (const EKDBException& error) {
    std::printf("error %d: %s\n", error.NativeError(), error.what());
    return 1;
  }
  return 0;
}
