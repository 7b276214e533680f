// Commits: one-row transactions per second, flushed to the disk and not, for the engine (its
// rollback journal) and for SQLite in rollback-journal mode with synchronous=FULL and OFF; and
// four processes inserting into one file at once against one process inserting as many rows
// alone. Both engines work on a table of a text key (unique index) and an integer.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "KDBBenchFolder.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/sessions/KDBLocalSession.h"

namespace {

// The engine table's name. The SQLite side writes the same name, Rows, literally in its SQL.
constexpr const char* KTable = "Rows";
constexpr int KProcesses = 4;
// The process benchmarks always insert KProcesses × KRowsPerProcess = 8000 rows in total, whether
// one process or four share them.
constexpr int KRowsPerProcess = 2000;

// Creates the file, then uses a connected session to create table Rows with a 20-character Key and
// an integer Writer, plus a unique index named Key on Key.
void CreateEngineDatabase(const std::string& path) {
  TKDBDiskDatabaseFiles::CreateDatabase(path, {}, KDBDefaultPageSize, KDBDefaultPageCountInExtent, 16);
  TKDBLocalSession session;
  session.FDatabaseName = session.FDatabaseFileName = path;
  session.SetConnected(true);
  TKDBFieldDefs fields;
  fields.AddFieldDef("Key", aftString, 20);
  fields.AddFieldDef("Writer", aftInteger);
  TKDBIndexDefs indexes;
  TKDBIndexDef& key = *indexes.AddCreated();
  key.FName = "Key";
  key.AssignByNames({"Key"}, {""}, TKDBStringList(1));
  key.FUnique = true;
  TKDBTableCursor cursor;
  cursor.TableName = KTable;
  cursor.SessionID = session.FSessionID;
  session.DatabaseData().FindOrCreateTableData(cursor).CreateTable(cursor, fields, indexes, {});
}

// A session with the table open, inserting rows as an editor posts them.
class TEngineWriter {
 public:
  TEngineWriter(const std::string& path, bool multiUser) {
    FSession.FDatabaseName = FSession.FDatabaseFileName = path;
    FSession.FMultiUser = multiUser;
    FSession.SetConnected(true);
    FCursor.TableName = KTable;
    FCursor.SessionID = FSession.FSessionID;
    FTable = &FSession.DatabaseData().FindOrCreateTableData(FCursor);
    // The table stays open for the writer's lifetime; the destructor closes it before
    // disconnecting.
    FTable->OpenTable(FCursor);
  }
  ~TEngineWriter() {
    FTable->CloseTable(FCursor);
    FSession.SetConnected(false);
  }

  // Marks the cursor as in a transaction for the length of the insert. flush is passed to Commit
  // and comes from range(0) in EngineCommitPerRow.
  void InsertInTransaction(const std::string& key, bool flush) {
    FSession.StartTransaction();
    FCursor.InTransaction = true;
    Insert(key);
    FSession.Commit(flush);
    FCursor.InTransaction = false;
  }
  // Outside a transaction, under the table's write lock: the row is committed on its own.
  void InsertPosted(const std::string& key) {
    // A refused lock throws, which in a child process turns into a nonzero exit status.
    if (!FTable->LockTable(FSession.FSessionID, ltRW, true, 2, 1000000)) throw std::runtime_error("no write lock");
    Insert(key);
    FTable->UnlockTable(FSession.FSessionID, ltRW);
  }

 private:
  // Rebuilds the record buffer from scratch for each row: it is sized and zeroed, initialised from
  // the field definitions, then given the key in field 0 and the process id in field 1.
  void Insert(const std::string& key) {
    FCursor.RecordBuffer.assign(static_cast<size_t>(FTable->RecordBufferSize()), 0);
    InitMemRecordBuffer(FTable->FieldDefs(), FCursor.RecordBuffer.data());
    const TKDBFieldDefs& fields = FTable->FieldDefs();
    FValue.SetAsAnsiString(key);
    SetFieldValue(FValue, fields, fields, 0, true, FCursor.RecordBuffer.data());
    FValue.SetAsInteger(static_cast<int32_t>(getpid()));
    SetFieldValue(FValue, fields, fields, 1, true, FCursor.RecordBuffer.data());
    if (!FTable->InsertRecord(FCursor)) throw std::runtime_error("insert refused");
  }

  TKDBLocalSession FSession;
  TKDBTableCursor FCursor;
  TKDBDiskTableData* FTable = nullptr;
  TKDBVariant FValue;
};

class TSqliteWriter {
 public:
  TSqliteWriter(const std::string& path, const char* synchronous) {
    if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(FDb));
    // Writers blocked by another process wait up to 60 s instead of failing at once. The IF NOT
    // EXISTS clauses let every process open the same file.
    sqlite3_busy_timeout(FDb, 60000);
    Exec("PRAGMA journal_mode=DELETE");
    Exec(std::string("PRAGMA synchronous=") + synchronous);
    Exec("CREATE TABLE IF NOT EXISTS Rows (Key TEXT, Writer INTEGER)");
    Exec("CREATE UNIQUE INDEX IF NOT EXISTS RowsKey ON Rows (Key)");
    sqlite3_prepare_v2(FDb, "INSERT INTO Rows VALUES (?, ?)", -1, &FInsert, nullptr);
  }
  ~TSqliteWriter() {
    sqlite3_finalize(FInsert);
    sqlite3_close(FDb);
  }
  // One row in a transaction of its own.
  void Insert(const std::string& key) {
    // BEGIN IMMEDIATE takes the write lock at the start, so contention is waited out by the busy
    // timeout here rather than at COMMIT.
    Exec("BEGIN IMMEDIATE");
    // SQLITE_TRANSIENT makes SQLite copy the key, since the caller's string is temporary.
    sqlite3_bind_text(FInsert, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(FInsert, 2, static_cast<int>(getpid()));
    if (sqlite3_step(FInsert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDb));
    sqlite3_reset(FInsert);
    Exec("COMMIT");
  }

 private:
  void Exec(const std::string& sql) {
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(FDb));
  }
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
};

void EngineCommitPerRow(benchmark::State& state) {
  TBenchFolder folder;
  const std::string path = folder.File("commits.kdb");
  CreateEngineDatabase(path);
  TEngineWriter writer(path, false);
  int64_t row = 0;
  // The counter keeps keys distinct ("row-0", "row-1", …), as the unique index requires. range(0)
  // chooses flushed or unflushed commits.
  for (auto _ : state) writer.InsertInTransaction("row-" + std::to_string(row++), state.range(0) != 0);
  state.SetItemsProcessed(row);
  state.SetLabel(state.range(0) ? "flushed" : "not flushed");
}

void SqliteCommitPerRow(benchmark::State& state) {
  TBenchFolder folder;
  TSqliteWriter writer(folder.File("commits.sqlite"), state.range(0) ? "FULL" : "OFF");
  int64_t row = 0;
  for (auto _ : state) writer.Insert("row-" + std::to_string(row++));
  state.SetItemsProcessed(row);
  state.SetLabel(state.range(0) ? "synchronous=FULL" : "synchronous=OFF");
}

// Runs insert(process number) in processes at once, each in a child of its own; waits for all.
template <typename TInsert>
void InProcesses(int processes, TInsert insert) {
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    // Each child runs insert(p) and leaves through _exit, skipping the parent's exit handlers. An
    // exception in a child gives exit status 1, and the parent then throws.
    const pid_t child = fork();
    if (child == 0) {
      int status = 0;
      try {
        insert(p);
      } catch (const std::exception&) {
        status = 1;
      }
      _exit(status);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a writer failed");
  }
}

// state.range(0) processes share KProcesses x KRowsPerProcess rows.
void EngineProcessesInserting(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  // For one process, 4 × 2000 / 1 = 8000 rows; for four processes, 2000 rows each.
  const int rowsEach = KProcesses * KRowsPerProcess / processes;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh folder and database are made, untimed, for each iteration, so keys never meet rows
    // left from an earlier iteration.
    TBenchFolder folder;
    const std::string path = folder.File("processes.kdb");
    CreateEngineDatabase(path);
    state.ResumeTiming();
    InProcesses(processes, [&](int p) {
      TEngineWriter writer(path, true);
      // Keys of the form p-i stay distinct across processes.
      for (int i = 0; i < rowsEach; ++i) writer.InsertPosted(std::to_string(p) + "-" + std::to_string(i));
    });
  }
  state.SetItemsProcessed(state.iterations() * KProcesses * KRowsPerProcess);
}

void SqliteProcessesInserting(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  const int rowsEach = KProcesses * KRowsPerProcess / processes;
  for (auto _ : state) {
    state.PauseTiming();
    TBenchFolder folder;
    const std::string path = folder.File("processes.sqlite");
    // A temporary writer creates the schema and closes it before any child opens the file.
    TSqliteWriter(path, "OFF");
    state.ResumeTiming();
    InProcesses(processes, [&](int p) {
      TSqliteWriter writer(path, "OFF");
      for (int i = 0; i < rowsEach; ++i) writer.Insert(std::to_string(p) + "-" + std::to_string(i));
    });
  }
  state.SetItemsProcessed(state.iterations() * KProcesses * KRowsPerProcess);
}

}  // namespace

BENCHMARK(EngineCommitPerRow)->Arg(0)->Arg(1)->MinTime(1.0);
BENCHMARK(SqliteCommitPerRow)->Arg(0)->Arg(1)->MinTime(1.0);
// The work runs in child processes, so wall-clock time is what measures it.
BENCHMARK(EngineProcessesInserting)->Arg(1)->Arg(KProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SqliteProcessesInserting)->Arg(1)->Arg(KProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
