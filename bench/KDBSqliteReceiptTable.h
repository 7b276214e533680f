#pragma once
// What the SQLite side of the benchmarks shares about the receipt table: its name, the list of
// its fields as SELECT names them (the use-by date third), statements freed with their owner,
// and a row read whole.

#include <sqlite3.h>

#include <memory>
#include <string>

#include "KDBReceiptRows.h"
#include "KDBReceiptStore.h"

inline constexpr const char* KSqliteReceiptTable = "\"příjem\"";
// Column of the use-by date in a SELECT of KSqliteReceiptColumns().
inline constexpr int KSqliteDSColumn = 2;

inline std::string SqliteQuoted(const char* name) { return std::string("\"") + name + "\""; }

// Every field, quoted, in the table's order.
inline std::string KSqliteReceiptColumns() {
  std::string list;
  for (const TReceiptColumn& column : KReceiptColumns) list += (list.empty() ? "" : ", ") + SqliteQuoted(column.Name);
  return list;
}

struct TSqliteStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteStatementFinalizer>;

// Takes every field of the statement's current row as its stored type gives it, and counts
// the row.
inline void SqliteReadReceiptRow(sqlite3_stmt* statement, TRowsRead& read) {
  for (int column = 0; column < ReceiptColumnCount; ++column) {
    switch (KReceiptColumns[column].Type) {
      case aftDate: sqlite3_column_int(statement, column); break;
      case aftDateTime: sqlite3_column_double(statement, column); break;
      default: sqlite3_column_text(statement, column); break;
    }
  }
  ++read.Rows;
  read.DSSum += sqlite3_column_int(statement, KSqliteDSColumn);
}
