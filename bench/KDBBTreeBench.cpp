// Insert and search of 1 000 000 integer keys and of 1 000 000 13-character text keys in a
// B+-tree of the engine, beside the same work on an index of one SQLite table, same data, same
// run. Each insert benchmark builds its tree (one session, one commit at the end) and its SQLite
// table (one transaction); the search benchmarks look up every key once in random order.
//
// SQLite: a file database in a temporary folder, rollback journal (journal_mode=DELETE),
// synchronous=OFF (the engine's commit does not flush either), default page cache; its insert
// also stores the table row beside the index entry. Text keys compare with the locale collation
// in the engine and with SQLite's BINARY collation.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "KDBBenchFolder.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/btree/KDBBTree.h"
#include "engine/btree/KDBRecordKeyRef.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"

namespace {

// Each insert benchmark adds exactly this many keys, and each search benchmark runs this many
// iterations, so every key is looked up exactly once.
constexpr int32_t KeyCount = 1000000;
// The single session number used for every tree and page-manager call, including the commits.
constexpr int32_t Session = 0;
// Each text key is exactly this many letters. The same length sizes the engine's string field and
// is the byte count bound in SQLite.
constexpr size_t TextLength = 13;

// A page manager that counts the pages taken.
class TCountingPageManager : public TKDBDiskPageManager {
 public:
  using TKDBDiskPageManager::TKDBDiskPageManager;
  // Counts every call before passing it on. EngineSearch takes the difference of PagesTaken across
  // its loop to report pages per search.
  TKDBPage* GetPage(int32_t sessionID, int32_t pageNo, bool synchronize, uint16_t pageType) override {
    ++PagesTaken;
    return TKDBDiskPageManager::GetPage(sessionID, pageNo, synchronize, pageType);
  }
  // It is never reset, so only differences between two readings mean anything.
  int64_t PagesTaken = 0;
};

// The rows' field layout, which is all the index asks of its table here.
class TBenchTable : public TKDBKeyRecordSource {
 public:
  // Filled by the TEngineTree constructor before the key reference is assigned from this table.
  TKDBFieldDefs FieldDefs;
  const TKDBFieldDefs* KeyFieldDefs() const override { return &FieldDefs; }
  // Never supplies a record, because the tree here holds only keys and record references.
  bool ReadRecordForKey(int32_t, const TKDBPageItemID&, uint8_t*) override { return false; }
};

// The data of one kind of key: short keys for the engine, the values for SQLite, in insertion
// order, and a random order of lookups.
struct TKeySet {
  // Selects which of Integers and Texts is filled; the other one stays empty.
  bool Text = false;
  std::vector<int64_t> Integers;
  std::vector<std::string> Texts;
  // A permutation of 0..KeyCount-1 that indexes into Integers or Texts.
  std::vector<uint32_t> LookupOrder;
};

// Fixed seeds (13 for text, 7 for integers) make every run draw the same keys and the same lookup
// order. The lookup shuffle continues the same generator, so it also depends on the draws made
// before it.
TKeySet MakeKeySet(bool text) {
  TKeySet set;
  set.Text = text;
  std::mt19937_64 random(text ? 13 : 7);
  if (text) {
    for (int32_t i = 0; i < KeyCount; ++i) {
      std::string value(TextLength, 'a');
      // Maps each draw to a letter from 'a' to 'z'; for example, a draw of 27 gives 27 % 26 = 1,
      // which is 'b'.
      for (char& c : value) c = static_cast<char>('a' + random() % 26);
      set.Texts.push_back(value);
    }
  } else {
    // The integer keys are 0..999999 in shuffled order, so they are all distinct and are inserted
    // in random order.
    for (int32_t i = 0; i < KeyCount; ++i) set.Integers.push_back(i);
    std::shuffle(set.Integers.begin(), set.Integers.end(), random);
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(KeyCount); ++i) set.LookupOrder.push_back(i);
  std::shuffle(set.LookupOrder.begin(), set.LookupOrder.end(), random);
  return set;
}

// One engine tree in its own database file.
struct TEngineTree {
  // Declared first, so it is built first and destroyed last, after the destructor body has closed
  // the database file inside it.
  TBenchFolder Folder;
  // Must be declared before PageManager, which is initialised with a reference to it; members are
  // built in declaration order.
  std::recursive_mutex CSect;
  TCountingPageManager PageManager{CSect};
  TBenchTable Table;
  TKDBRecordKeyRef KeyRef;
  std::unique_ptr<TKDBBTree> Tree;

  // The steps run in this order: create the file, define field K and compute its offsets, assign a
  // one-column index on K to KeyRef, then build the tree over KeyRef.
  explicit TEngineTree(bool text) {
    PageManager.CreateAndOpenDatabase(Folder.File("bench.kdb"), {});
    if (text) {
      Table.FieldDefs.AddFieldDef("K", aftString, TextLength);
    } else {
      Table.FieldDefs.AddFieldDef("K", aftInteger);
    }
    Table.FieldDefs.RecalcFieldOffsets();
    TKDBIndexDef def;
    def.SetColumnCount(1);
    def.Column(0).FFieldName = "K";
    KeyRef.Assign(def, &Table);
    Tree = std::make_unique<TKDBBTree>(PageManager, KeyRef);
    Tree->CreateRoot(Session);
    // Commits the empty root, so the timed inserts start from a committed tree.
    PageManager.ApplyChanges(Session);
  }
  // Closes the file before the members are destroyed and before Folder deletes the file.
  ~TEngineTree() { PageManager.CloseDatabase(); }

  // The short key of a value: null marker, then the value's image.
  void Key(const TKeySet& set, uint32_t index, std::vector<uint8_t>& key) const {
    // Zeroing the whole key leaves byte 0 (the null marker) at 0 and clears any bytes past the
    // value. The caller sizes the vector to FShortKeySize.
    std::fill(key.begin(), key.end(), 0);
    if (set.Text) {
      // Copies exactly 13 bytes after the marker, with no terminator.
      std::memcpy(key.data() + 1, set.Texts[index].data(), TextLength);
    } else {
      // Stored as a 32-bit little-endian value; every integer key is below KeyCount, so it fits in
      // int32.
      KDBPutLE(key.data() + 1, static_cast<int32_t>(set.Integers[index]));
    }
  }
  // The length of the path to the first position, reported as the "depth" counter.
  int32_t Depth() {
    TKDBKeyPath path;
    Tree->GetFirstPosition(Session, path);
    return path.Count;
  }
};

// One SQLite database with table t(id, k) and an index on k.
struct TSqliteTable {
  // Declared first, so the folder is removed only after the destructor has closed the database.
  TBenchFolder Folder;
  sqlite3* Db = nullptr;

  explicit TSqliteTable(bool text) {
    if (sqlite3_open(Folder.File("bench.sqlite").c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=OFF");
    Exec(text ? "CREATE TABLE t(id INTEGER, k TEXT)" : "CREATE TABLE t(id INTEGER, k INTEGER)");
    Exec("CREATE INDEX t_k ON t(k)");
  }
  // The benchmarks finalize their statements before a table is replaced or destroyed.
  ~TSqliteTable() { sqlite3_close(Db); }
  void Exec(const char* sql) const {
    char* error = nullptr;
    if (sqlite3_exec(Db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // Copies the message before sqlite3_free releases its buffer; if SQLite returned no message,
      // "?" is used.
      const std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }
  sqlite3_stmt* Prepare(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    // The length -1 makes SQLite read the SQL up to its terminating NUL.
    if (sqlite3_prepare_v2(Db, sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(Db));
    return statement;
  }
  static void Bind(sqlite3_stmt* statement, int column, const TKeySet& set, uint32_t index) {
    if (set.Text) {
      // SQLITE_STATIC makes SQLite use the bytes without copying them. This works because the key
      // strings live in the static TKind map until the process ends. The explicit length means no
      // terminator is needed.
      sqlite3_bind_text(statement, column, set.Texts[index].data(), static_cast<int>(TextLength), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(statement, column, set.Integers[index]);
    }
  }
};

// Per-kind state. Engine and Sqlite are built by the insert benchmarks and kept so the search
// benchmarks can query them.
struct TKind {
  TKeySet Keys;
  std::unique_ptr<TEngineTree> Engine;
  std::unique_ptr<TSqliteTable> Sqlite;
};

// Keyed by the text flag. References into a std::map stay valid as entries are added. An empty
// LookupOrder means the keys have not been generated yet, since KeyCount is greater than 0.
TKind& Kind(bool text) {
  static std::map<bool, TKind> kinds;
  TKind& kind = kinds[text];
  if (kind.Keys.LookupOrder.empty()) kind.Keys = MakeKeySet(text);
  return kind;
}

// Nanoseconds per operation of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& Results() {
  static std::map<std::string, double> results;
  return results;
}

void Record(benchmark::State& state, const std::string& name, double seconds, int64_t operations) {
  // For example, 2.5 s over 1 000 000 operations gives 2500 ns per operation.
  const double nsPerOp = seconds * 1e9 / static_cast<double>(operations);
  state.counters["ns_per_op"] = nsPerOp;
  Results()[name] = nsPerOp;
}

void EngineInsert(benchmark::State& state, bool text) {
  TKind& kind = Kind(text);
  for (auto _ : state) {
    // Resetting first closes and deletes the previous tree's file before a new one is created, so
    // two trees never exist at once.
    kind.Engine.reset();
    kind.Engine = std::make_unique<TEngineTree>(text);
    TEngineTree& engine = *kind.Engine;
    std::vector<uint8_t> key(static_cast<size_t>(engine.KeyRef.FShortKeySize));
    std::vector<uint8_t> reference(KDBRecordReferenceSize);
    // Timing starts after the tree and its root exist; it covers the inserts and the final commit.
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < static_cast<uint32_t>(KeyCount); ++i) {
      engine.Key(kind.Keys, i, key);
      // The record reference is made from i: i = 1234 gives page 12, slot 34, with 100 slots per
      // page.
      KDBRecordIDToReference({static_cast<int32_t>(i / 100), static_cast<uint16_t>(i % 100)}, reference.data());
      engine.Tree->Insert(Session, key.data(), reference.data());
    }
    engine.PageManager.ApplyChanges(Session);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Record(state, text ? "text insert engine" : "integer insert engine", elapsed.count(), KeyCount);
    // Depth is read after the clock has stopped.
    state.counters["depth"] = engine.Depth();
  }
}

void SqliteInsert(benchmark::State& state, bool text) {
  TKind& kind = Kind(text);
  for (auto _ : state) {
    kind.Sqlite.reset();
    kind.Sqlite = std::make_unique<TSqliteTable>(text);
    TSqliteTable& sqlite = *kind.Sqlite;
    // Preparing happens outside the timed span; BEGIN and COMMIT fall inside it.
    sqlite3_stmt* insert = sqlite.Prepare("INSERT INTO t(id, k) VALUES (?, ?)");
    const auto start = std::chrono::steady_clock::now();
    sqlite.Exec("BEGIN");
    for (uint32_t i = 0; i < static_cast<uint32_t>(KeyCount); ++i) {
      // The id column takes the insertion index, and the key comes from the same index of the key
      // set.
      sqlite3_bind_int64(insert, 1, i);
      TSqliteTable::Bind(insert, 2, kind.Keys, i);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite.Db));
      // Resetting lets the statement run again; its bindings are replaced on the next pass.
      sqlite3_reset(insert);
    }
    sqlite.Exec("COMMIT");
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    sqlite3_finalize(insert);
    Record(state, text ? "text insert SQLite" : "integer insert SQLite", elapsed.count(), KeyCount);
  }
}

void EngineSearch(benchmark::State& state, bool text) {
  TKind& kind = Kind(text);
  // Relies on EngineInsert for the same kind having run earlier in this process; the registration
  // order puts each insert before its search.
  if (!kind.Engine) {
    state.SkipWithError("the insert benchmark did not run");
    return;
  }
  TEngineTree& engine = *kind.Engine;
  std::vector<uint8_t> key(static_cast<size_t>(engine.KeyRef.FShortKeySize));
  TKDBKeyPath path;
  const int64_t pagesBefore = engine.PageManager.PagesTaken;
  int64_t searches = 0;
  int64_t found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // With Iterations(KeyCount), each LookupOrder index is used exactly once; the modulo wraps if
    // the run is given more iterations.
    engine.Key(kind.Keys, kind.Keys.LookupOrder[static_cast<size_t>(searches % KeyCount)], key);
    found += engine.Tree->FindByCondition(Session, true, scEqual, key.data(), path) ? 1 : 0;
    ++searches;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Every key was inserted, so a single miss marks the result as an error.
  if (found != searches) state.SkipWithError("a key was not found");
  Record(state, text ? "text search engine" : "integer search engine", elapsed.count(), searches);
  state.counters["pages_per_search"] =
      static_cast<double>(engine.PageManager.PagesTaken - pagesBefore) / static_cast<double>(searches);
  state.counters["depth"] = engine.Depth();
}

void SqliteSearch(benchmark::State& state, bool text) {
  TKind& kind = Kind(text);
  if (!kind.Sqlite) {
    state.SkipWithError("the insert benchmark did not run");
    return;
  }
  // The statement is prepared before the clock starts and finalized after it stops.
  sqlite3_stmt* select = kind.Sqlite->Prepare("SELECT id FROM t WHERE k = ?");
  int64_t searches = 0;
  int64_t found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TSqliteTable::Bind(select, 1, kind.Keys, kind.Keys.LookupOrder[static_cast<size_t>(searches % KeyCount)]);
    // Only the first matching row is stepped to before the reset.
    found += sqlite3_step(select) == SQLITE_ROW ? 1 : 0;
    sqlite3_reset(select);
    ++searches;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  sqlite3_finalize(select);
  if (found != searches) state.SkipWithError("a key was not found");
  Record(state, text ? "text search SQLite" : "integer search SQLite", elapsed.count(), searches);
}

void BM_IntegerInsert_Engine(benchmark::State& state) { EngineInsert(state, false); }
void BM_IntegerInsert_SQLite(benchmark::State& state) { SqliteInsert(state, false); }
void BM_IntegerSearch_Engine(benchmark::State& state) { EngineSearch(state, false); }
void BM_IntegerSearch_SQLite(benchmark::State& state) { SqliteSearch(state, false); }
void BM_TextInsert_Engine(benchmark::State& state) { EngineInsert(state, true); }
void BM_TextInsert_SQLite(benchmark::State& state) { SqliteInsert(state, true); }
void BM_TextSearch_Engine(benchmark::State& state) { EngineSearch(state, true); }
void BM_TextSearch_SQLite(benchmark::State& state) { SqliteSearch(state, true); }

// Inserts run once per build; searches run one iteration per key. Within each kind, the insert
// benchmarks are registered before the search benchmarks.
BENCHMARK(BM_IntegerInsert_Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerInsert_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerSearch_Engine)->Iterations(KeyCount);
BENCHMARK(BM_IntegerSearch_SQLite)->Iterations(KeyCount);
BENCHMARK(BM_TextInsert_Engine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextInsert_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSearch_Engine)->Iterations(KeyCount);
BENCHMARK(BM_TextSearch_SQLite)->Iterations(KeyCount);

// Skips any kind of work that lacks either result, for example when a filter ran only one side.
// For example, engine 800 ns against SQLite 1000 ns prints a ratio of 0.80.
void PrintRatios() {
  std::printf("\nEngine / SQLite time per operation (SQLite: file database in a temporary folder, "
              "journal_mode=DELETE, synchronous=OFF, default cache; text keys: locale collation in the "
              "engine, BINARY in SQLite)\n");
  for (const char* work : {"integer insert", "integer search", "text insert", "text search"}) {
    const auto engine = Results().find(std::string(work) + " engine");
    const auto sqlite = Results().find(std::string(work) + " SQLite");
    if (engine == Results().end() || sqlite == Results().end()) continue;
    std::printf("  %-15s engine %9.1f ns  SQLite %9.1f ns  ratio %.2f\n", work, engine->second, sqlite->second,
                engine->second / sqlite->second);
  }
}

}  // namespace

// Uses its own main so the SQLite version is printed before the runs and the ratios after them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("SQLite %s: journal_mode=DELETE, synchronous=OFF, one transaction for the inserts\n",
              sqlite3_libversion());
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
