#pragma once
// The filtered reads on the receipt table of a SQLite database file, in the SQL that asks what
// the engine's filters and Locate ask, on the same three indexes. The plan is SQLite's own
// EXPLAIN QUERY PLAN; the pages read are its page cache misses.

#include <sqlite3.h>

#include <string>

#include "KDBReceiptQueries.h"

class TSqliteReceiptQueries final : public TReceiptQueries {
 public:
  // Opens an existing database file holding the receipt table.
  explicit TSqliteReceiptQueries(const std::string& fileName);
  ~TSqliteReceiptQueries() override;

  TRowsRead ReadDSRange(int32_t firstDay, int32_t lastDay) override;
  void DropDSIndex() override;
  TRowsRead FirstByEAN(const std::vector<std::string>& codes) override;
  TRowsRead FirstByEANPrefix(const std::vector<std::string>& prefixes) override;
  int64_t CountAll() override;
  int64_t CountDMTNotBeforeDS() override;
  const std::string& Plan() const override { return FPlan; }
  int64_t PageReads() override;

 private:
  sqlite3_stmt* Compile(const std::string& sql) const;
  // Compiles the statement and keeps its plan as the plan of the read.
  sqlite3_stmt* Prepare(const std::string& sql);
  // Steps the statement to its end, reading every row it answers.
  TRowsRead ReadAll(sqlite3_stmt* statement);
  // The first row the SELECT answers for each text bound to its one parameter.
  TRowsRead FirstForEach(const std::string& select, const std::vector<std::string>& texts);
  int64_t Count(const std::string& select);
  void ExplainPlan(const std::string& sql);
  [[noreturn]] void Fail(const std::string& sql) const;

  sqlite3* FDb = nullptr;
  std::string FPlan;
};
