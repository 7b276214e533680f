#pragma once
// The receipt table in a SQLite database file: the same fields (texts, dates as day numbers,
// date-times as real day numbers) and the same three indexes; default page size, page cache
// and journal (rollback journal beside the file), synchronous=OFF because the engine's commit
// does not flush either. Page transfers are SQLite's own counts of page cache misses and
// pages written.

#include <sqlite3.h>

#include <string>

#include "KDBReceiptStore.h"

class TSqliteReceiptStore final : public TReceiptStore {
 public:
  explicit TSqliteReceiptStore(const std::string& fileName);
  ~TSqliteReceiptStore() override;

  void Insert(int64_t rowCount, int64_t commitEvery) override;
  TRowsRead ReadInIndexOrder(const char* fieldName) override;
  TRowsRead ReadByRecordNumbers(const std::vector<int64_t>& recordNumbers) override;
  TPageTransfers PageTransfers() override;
  int64_t FileBytes() override;
  int64_t PageSize() override;

 private:
  void Exec(const std::string& sql) const;
  sqlite3_stmt* Prepare(const std::string& sql) const;
  // Steps a statement that answers no rows.
  void Run(sqlite3_stmt* statement) const;
  int64_t Status(int what) const;

  std::string FFileName;
  sqlite3* FDb = nullptr;
};
