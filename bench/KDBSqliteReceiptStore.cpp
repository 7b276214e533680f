/*
 * Creates a new SQLite receipt file and runs the benchmark's insert and reads on it. The
 * constructor creates the table from KReceiptColumns and one index for each KReceiptIndexedFields
 * entry before any row exists, so every insert also updates the three indexes. Insert binds each
 * made row to one compiled INSERT and wraps batches in BEGIN and COMMIT statements that are
 * compiled once. Reads count rows and sum use-by dates through SqliteReadReceiptRow. Errors throw
 * runtime_error with SQLite's message.
 */
#include "KDBSqliteReceiptStore.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "KDBReceiptRows.h"
#include "KDBSqliteReceiptTable.h"

namespace {

// For example, "EAN" becomes "příjem_EAN" in double quotes, the name the query side drops.
std::string IndexName(const char* fieldName) { return SqliteQuoted((std::string("příjem_") + fieldName).c_str()); }

}  // namespace

TSqliteReceiptStore::TSqliteReceiptStore(const std::string& fileName) : FFileName(fileName) {
  // sqlite3_open creates the file if it is missing. CREATE TABLE below throws if the file already
  // holds the table.
  if (sqlite3_open(fileName.c_str(), &FDb) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(FDb);
    sqlite3_close(FDb);
    throw std::runtime_error("SQLite cannot open " + fileName + ": " + message);
  }
  // Set before any write, so every write of this connection skips the sync.
  Exec("PRAGMA synchronous=OFF");
  std::string fields;
  for (const TReceiptColumn& column : KReceiptColumns)
    fields += (fields.empty() ? "" : ", ") + SqliteQuoted(column.Name) + " " + column.SqlType;
  Exec(std::string("CREATE TABLE ") + KSqliteReceiptTable + " (" + fields + ")");
  for (const char* field : KReceiptIndexedFields)
    Exec("CREATE INDEX " + IndexName(field) + " ON " + KSqliteReceiptTable + " (" + SqliteQuoted(field) + ")");
}

TSqliteReceiptStore::~TSqliteReceiptStore() { sqlite3_close(FDb); }

void TSqliteReceiptStore::Exec(const std::string& sql) const {
  char* error = nullptr;
  if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The message from sqlite3_exec comes first; sqlite3_free on null does nothing.
    const std::string message = error ? error : sqlite3_errmsg(FDb);
    sqlite3_free(error);
    throw std::runtime_error(sql + ": " + message);
  }
}

sqlite3_stmt* TSqliteReceiptStore::Prepare(const std::string& sql) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(FDb));
  return statement;
}

void TSqliteReceiptStore::Run(sqlite3_stmt* statement) const {
  // A statement that answers a row also counts as a failure here; the reset makes the statement
  // ready to run again.
  if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDb));
  sqlite3_reset(statement);
}

void TSqliteReceiptStore::Insert(int64_t rowCount, int64_t commitEvery) {
  std::string parameters;
  // With eleven columns this gives eleven "?" placeholders, numbered 1 to 11 in field order.
  for (int column = 0; column < ReceiptColumnCount; ++column) parameters += column ? ", ?" : "?";
  const TSqliteStatement insert(
      Prepare(std::string("INSERT INTO ") + KSqliteReceiptTable + " (" + KSqliteReceiptColumns() + ") VALUES (" + parameters + ")"));
  const TSqliteStatement begin(Prepare("BEGIN"));
  const TSqliteStatement commit(Prepare("COMMIT"));
  TReceiptRow row;
  const auto bindText = [&](int parameter, const std::string& text) {
    // The text is not copied, so each field of the row is bound again before every Run, while
    // MakeReceiptRow has not yet rewritten it.
    sqlite3_bind_text(insert.get(), parameter, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  };
  // Without this explicit BEGIN, each INSERT would commit on its own.
  Run(begin.get());
  for (int64_t rowNo = 0; rowNo < rowCount; ++rowNo) {
    MakeReceiptRow(rowNo, rowCount, row);
    bindText(1, row.EAN);
    bindText(2, row.Name);
    sqlite3_bind_int(insert.get(), 3, row.DS);
    sqlite3_bind_int(insert.get(), 4, row.DMT);
    sqlite3_bind_int(insert.get(), 5, row.Received);
    sqlite3_bind_double(insert.get(), 6, row.EXDS);
    sqlite3_bind_double(insert.get(), 7, row.EXDMT);
    bindText(8, row.Supplier);
    bindText(9, row.Invoice);
    bindText(10, row.Subcategory);
    bindText(11, row.Pieces);
    Run(insert.get());
    // With commitEvery 10000, commits come after rows 10000, 20000 and so on; 0 keeps one
    // transaction, and the COMMIT below closes the last one, even if it is empty.
    if (commitEvery > 0 && (rowNo + 1) % commitEvery == 0) {
      Run(commit.get());
      Run(begin.get());
    }
  }
  Run(commit.get());
}

TRowsRead TSqliteReceiptStore::ReadInIndexOrder(const char* fieldName) {
  // INDEXED BY makes the prepare fail if the named index cannot be used, instead of falling back
  // to a table scan.
  const TSqliteStatement select(Prepare("SELECT " + KSqliteReceiptColumns() + " FROM " + KSqliteReceiptTable + " INDEXED BY " +
                                  IndexName(fieldName) + " ORDER BY " + SqliteQuoted(fieldName)));
  TRowsRead read;
  int result;
  while ((result = sqlite3_step(select.get())) == SQLITE_ROW) SqliteReadReceiptRow(select.get(), read);
  if (result != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDb));
  return read;
}

TRowsRead TSqliteReceiptStore::ReadByRecordNumbers(const std::vector<int64_t>& recordNumbers) {
  const TSqliteStatement select(Prepare("SELECT " + KSqliteReceiptColumns() + " FROM " + KSqliteReceiptTable + " WHERE rowid = ?"));
  TRowsRead read;
  for (const int64_t recNo : recordNumbers) {
    sqlite3_bind_int64(select.get(), 1, recNo);
    // A record number with no row adds nothing, so CheckRead sees a shortfall.
    if (sqlite3_step(select.get()) == SQLITE_ROW) SqliteReadReceiptRow(select.get(), read);
    sqlite3_reset(select.get());
  }
  return read;
}

int64_t TSqliteReceiptStore::Status(int what) const {
  int current = 0;
  int highest = 0;
  sqlite3_db_status(FDb, what, &current, &highest, 0);
  return current;
}

TPageTransfers TSqliteReceiptStore::PageTransfers() {
  // Counts of pages missed in the cache and pages written since the connection opened.
  return {Status(SQLITE_DBSTATUS_CACHE_MISS), Status(SQLITE_DBSTATUS_CACHE_WRITE)};
}

// Only the database file is measured, not the rollback journal beside it.
int64_t TSqliteReceiptStore::FileBytes() { return static_cast<int64_t>(std::filesystem::file_size(FFileName)); }

int64_t TSqliteReceiptStore::PageSize() {
  const TSqliteStatement pageSize(Prepare("PRAGMA page_size"));
  if (sqlite3_step(pageSize.get()) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(FDb));
  return sqlite3_column_int64(pageSize.get(), 0);
}
