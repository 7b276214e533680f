#pragma once
// Test helpers for tables in real database files: a connected database, a cursor of the test's
// own, field values set and read as text, and the rows of a table dumped as text lines (the
// whole row image byte for byte, BLOB values by their contents) so that two processes can
// compare what they see.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/tables/KDBDiskTableData.h"
#include "engine/tables/KDBSequenceSession.h"

// A database file with one connected session; disconnects when it goes.
class TTableTestDatabase {
 public:
  explicit TTableTestDatabase(const std::string& path, bool multiUser = false, const std::string& password = "");
  ~TTableTestDatabase();
  TTableTestDatabase(const TTableTestDatabase&) = delete;
  TTableTestDatabase& operator=(const TTableTestDatabase&) = delete;

  // Enciphered with a password.
  static void Create(const std::string& path, uint16_t pageSize = 4096, int32_t maxConnections = 4,
                     const std::string& password = "");
  TKDBDiskDatabaseFiles& Files() { return FFiles; }
  int32_t SessionID() const { return FSessionID; }
  int32_t PageCount() { return FFiles.PageManager().GetPageCount(); }
  // Pages in use, as the file checker counts them (committed state).
  int32_t UsedPages();

 private:
  std::recursive_mutex FCSect;
  TKDBDiskDatabaseFiles FFiles;
  int32_t FSessionID = -1;
};

// A cursor with the session's generated values of its own.
class TTestCursor : public TKDBTableCursor {
 public:
  TTestCursor(const std::string& tableName, int32_t sessionID);
  // A fresh row of the table's layout (every field NULL) in RecordBuffer.
  void NewRow(TKDBDiskTableData& table);
  TKDBSequenceValues Values;
};

// Field values as text (a NULL field reads as "<null>"; an empty text sets NULL).
void KDBSetText(const TKDBFieldDefs& fields, uint8_t* row, const std::string& fieldName, const std::string& text);
std::string KDBGetText(const TKDBFieldDefs& fields, const uint8_t* row, const std::string& fieldName);
// A BLOB field's value set or read through its stream (the value stays with the row until the
// row is stored).
void KDBSetBlob(TKDBDiskTableData& table, TKDBTableCursor& cursor, const std::string& fieldName,
                const std::string& value);
std::string KDBGetBlob(TKDBDiskTableData& table, TKDBTableCursor& cursor, const std::string& fieldName);

// Every row in the cursor's order (from the first), one line each: the row image in hex
// without the BLOB cache bytes, then each BLOB value in hex.
std::vector<std::string> KDBDumpRows(TKDBDiskTableData& table, TTestCursor& cursor);
// The rows in physical order and then in the order of every stored index, each order headed by
// a line "order <index name>" ("order physical" first): the whole table as one text.
std::string KDBDumpAllOrders(TKDBDiskTableData& table, TTestCursor& cursor);
