/*
 * Runs the filtered reads on an existing SQLite receipt file. Each read builds its SQL over every
 * field; Prepare first stores SQLite's EXPLAIN QUERY PLAN text in FPlan and then compiles the
 * statement, and ReadAll steps it, counting rows and summing use-by dates through
 * SqliteReadReceiptRow. Plan() gives the plan of the last prepared read, so read it right after
 * the read it belongs to. Failures throw runtime_error with the SQL and SQLite's message.
 */
#include "KDBSqliteReceiptQueries.h"

#include <memory>
#include <stdexcept>

#include "KDBReceiptRows.h"
#include "KDBSqliteReceiptTable.h"

namespace {

// The SQLite store names each index "příjem_" and its field.
constexpr const char* DSIndexName = "\"příjem_DS\"";


// Every field of the receipt table, the use-by date at KSqliteDSColumn.
std::string SelectEveryField() { return "SELECT " + KSqliteReceiptColumns() + " FROM " + KSqliteReceiptTable; }

}  // namespace

TSqliteReceiptQueries::TSqliteReceiptQueries(const std::string& fileName) {
  // Opened read-write without SQLITE_OPEN_CREATE, so a missing file fails instead of being made
  // empty; the handle is still closed after its message is read.
  if (sqlite3_open_v2(fileName.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(FDb);
    sqlite3_close(FDb);
    throw std::runtime_error("SQLite cannot open " + fileName + ": " + message);
  }
}

TSqliteReceiptQueries::~TSqliteReceiptQueries() { sqlite3_close(FDb); }

void TSqliteReceiptQueries::Fail(const std::string& sql) const {
  throw std::runtime_error(sql + ": " + sqlite3_errmsg(FDb));
}

sqlite3_stmt* TSqliteReceiptQueries::Compile(const std::string& sql) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
  return statement;
}

void TSqliteReceiptQueries::ExplainPlan(const std::string& sql) {
  const TSqliteStatement explain(Compile("EXPLAIN QUERY PLAN " + sql));
  FPlan.clear();
  // Each row is one step of the plan; its last column says what the step does.
  while (sqlite3_step(explain.get()) == SQLITE_ROW) {
    const auto* step = reinterpret_cast<const char*>(sqlite3_column_text(explain.get(), 3));
    // Steps are joined with "; ", and a step with no text adds an empty part.
    FPlan.append(FPlan.empty() ? "" : "; ").append(step ? step : "");
  }
}

sqlite3_stmt* TSqliteReceiptQueries::Prepare(const std::string& sql) {
  // The SQL is compiled twice: once under EXPLAIN QUERY PLAN for the plan, and once to run.
  ExplainPlan(sql);
  return Compile(sql);
}

TRowsRead TSqliteReceiptQueries::ReadAll(sqlite3_stmt* statement) {
  TRowsRead read;
  int result;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) SqliteReadReceiptRow(statement, read);
  // Any result other than SQLITE_DONE after the rows is an error, and Fail reads the SQL back from
  // the statement.
  if (result != SQLITE_DONE) Fail(sqlite3_sql(statement));
  return read;
}

TRowsRead TSqliteReceiptQueries::ReadDSRange(int32_t firstDay, int32_t lastDay) {
  // BETWEEN includes both ends: firstDay 100 and lastDay 102 read days 100, 101 and 102.
  const TSqliteStatement select(Prepare(SelectEveryField() + " WHERE \"DS\" BETWEEN ? AND ?"));
  sqlite3_bind_int(select.get(), 1, firstDay);
  sqlite3_bind_int(select.get(), 2, lastDay);
  return ReadAll(select.get());
}

void TSqliteReceiptQueries::DropDSIndex() {
  const std::string sql = std::string("DROP INDEX ") + DSIndexName;
  // This throws if the index is already gone, for example on a second call.
  if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

TRowsRead TSqliteReceiptQueries::FirstForEach(const std::string& select, const std::vector<std::string>& texts) {
  // With LIMIT 1 each text adds at most one row, and a text that matches nothing adds none.
  const TSqliteStatement statement(Prepare(select + " LIMIT 1"));
  TRowsRead read;
  for (const std::string& text : texts) {
    // SQLITE_STATIC means SQLite does not copy the text, so the string must stay alive through the
    // step that follows.
    sqlite3_bind_text(statement.get(), 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    const TRowsRead first = ReadAll(statement.get());
    read.Rows += first.Rows;
    read.DSSum += first.DSSum;
    // The reset lets the finished statement run again with the next bound text.
    sqlite3_reset(statement.get());
  }
  return read;
}

TRowsRead TSqliteReceiptQueries::FirstByEAN(const std::vector<std::string>& codes) {
  return FirstForEach(SelectEveryField() + " WHERE \"EAN\" = ?", codes);
}

// LIKE ignores the letter case of ASCII letters; the index on EAN compares bytes, so SQLite
// cannot use it for LIKE and scans the table up to the first match, as the engine does.
TRowsRead TSqliteReceiptQueries::FirstByEANPrefix(const std::vector<std::string>& prefixes) {
  std::vector<std::string> patterns;
  // A prefix such as "400" becomes the pattern "400%".
  for (const std::string& prefix : prefixes) patterns.push_back(prefix + "%");
  return FirstForEach(SelectEveryField() + " WHERE \"EAN\" LIKE ?", patterns);
}

int64_t TSqliteReceiptQueries::Count(const std::string& select) {
  const TSqliteStatement statement(Prepare(select));
  // COUNT(*) always answers one row, so no row means the step failed.
  if (sqlite3_step(statement.get()) != SQLITE_ROW) Fail(select);
  return sqlite3_column_int64(statement.get(), 0);
}

int64_t TSqliteReceiptQueries::CountAll() { return Count(std::string("SELECT COUNT(*) FROM ") + KSqliteReceiptTable); }

int64_t TSqliteReceiptQueries::CountDMTNotBeforeDS() {
  // Counts the rows whose DMT is on or after DS, including equal days.
  return Count(std::string("SELECT COUNT(*) FROM ") + KSqliteReceiptTable + " WHERE \"DMT\" >= \"DS\"");
}

int64_t TSqliteReceiptQueries::PageReads() {
  int current = 0;
  int highest = 0;
  // This is the connection's cache-miss count since it opened, never reset, so callers take
  // differences.
  sqlite3_db_status(FDb, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
  return current;
}
