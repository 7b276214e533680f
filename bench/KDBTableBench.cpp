// The receipt table with its indexes on EAN, name and use-by date, filled with KDB_BENCH_ROWS
// receipts (default 1 000 000) by the engine and by SQLite in the same run, then read back:
// in the order of each index and by record number in random order.
//
// Phases, each once, in this order (the reads use the files of the one-transaction inserts):
//   row making        only making the rows, which every insert below includes
//   insert            every row in one transaction, committed at the end
//   read in order     all rows in the order of the index on EAN, on the name, on DS
//   read by number    KDB_BENCH_LOOKUPS rows (default 10 000) by record number (SQLite: rowid), in
//                     random order, each once
//   insert, commits   a second file filled with a commit after every 10 000 rows
// Each phase reports time per row (wall clock and processor time), pages read from and written
// to the file per row, the file size and pages per row, and the process's resident memory: at
// the start and at the peak of the phase (the peak is reset when a phase starts). A summary
// with the engine / SQLite ratios follows at the end.
//
// Both files lie in a temporary folder under $TMPDIR and stay in the system's file cache: these
// are figures of the engines' own work, not of the disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "KDBBenchFolder.h"
#include "KDBEngineReceiptStore.h"
#include "KDBPhaseMemory.h"
#include "KDBReceiptRows.h"
#include "KDBSqliteReceiptStore.h"

namespace {

constexpr int64_t DefaultRowCount = 1000000;
constexpr int64_t DefaultLookupCount = 10000;
constexpr int64_t CommitEvery = 10000;
constexpr double MB = 1024.0 * 1024.0;

// A positive count from the environment, else the default.
int64_t CountFromEnvironment(const char* name, int64_t defaultCount) {
  const char* text = std::getenv(name);
  const int64_t count = text && *text ? std::atoll(text) : 0;
  return count > 0 ? count : defaultCount;
}

int64_t RowCount() {
  static const int64_t rowCount = CountFromEnvironment("KDB_BENCH_ROWS", DefaultRowCount);
  return rowCount;
}

// Reads by record number: KDB_BENCH_LOOKUPS, default 10 000, at most every row once.
int64_t LookupCount() {
  static const int64_t lookupCount =
      std::min(CountFromEnvironment("KDB_BENCH_LOOKUPS", DefaultLookupCount), RowCount());
  return lookupCount;
}

// The processor time of the process, which other work on the machine does not stretch.
double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum TEngine { enKDB, enSQLite };
constexpr const char* EngineNames[] = {"engine", "SQLite"};

// One database file of one engine in a folder of its own.
struct TStoreFile {
  TBenchFolder Folder;
  std::unique_ptr<TReceiptStore> Store;
  explicit TStoreFile(TEngine engine) {
    if (engine == enKDB) Store = std::make_unique<TEngineReceiptStore>(Folder.File("zboží.kdb"));
    else Store = std::make_unique<TSqliteReceiptStore>(Folder.File("zboží.sqlite"));
  }
};

// The files of the one-transaction inserts, which the reads use.
std::unique_ptr<TStoreFile>& FilledStore(TEngine engine) {
  static std::unique_ptr<TStoreFile> stores[2];
  return stores[engine];
}

// What a read of the rows with these record numbers must see.
TRowsRead ExpectedRows(int64_t rowCount, const std::vector<int64_t>* recordNumbers) {
  TRowsRead rows;
  TReceiptRow row;
  for (int64_t i = 0; i < rowCount; ++i) {
    MakeReceiptRow(recordNumbers ? (*recordNumbers)[static_cast<size_t>(i)] - 1 : i, RowCount(), row);
    ++rows.Rows;
    rows.DSSum += row.DS;
  }
  return rows;
}

// Distinct record numbers in random order, LookupCount of them.
const std::vector<int64_t>& RandomRecordNumbers() {
  static const std::vector<int64_t> numbers = [] {
    std::vector<int64_t> all(static_cast<size_t>(RowCount()));
    std::iota(all.begin(), all.end(), 1);
    std::shuffle(all.begin(), all.end(), std::mt19937_64(17));
    all.resize(static_cast<size_t>(LookupCount()));
    return all;
  }();
  return numbers;
}

// The figures of one phase of one engine.
struct TPhaseFigures {
  double NsPerRow = 0;
  double CpuNsPerRow = 0;
  double ReadsPerRow = 0;
  double WritesPerRow = 0;
  double StartMB = 0;
  double PeakMB = 0;
  double FileMB = 0;
  double FilePagesPerRow = 0;
};

// By phase name, then engine.
std::map<std::string, std::map<TEngine, TPhaseFigures>>& Results() {
  static std::map<std::string, std::map<TEngine, TPhaseFigures>> results;
  return results;
}
std::vector<std::string>& PhaseOrder() {
  static std::vector<std::string> order;
  return order;
}

// Runs one phase on the store, times it and reports its figures to the benchmark and to the
// summary.
void RunPhase(benchmark::State& state, const std::string& phase, TEngine engine, TReceiptStore& store,
              int64_t rowCount, const std::function<void()>& work) {
  const TPageTransfers before = store.PageTransfers();
  const TPhaseMemory memory;
  const double cpuStart = ProcessSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cpuSeconds = ProcessSeconds() - cpuStart;
  const TPageTransfers after = store.PageTransfers();
  state.SetIterationTime(elapsed.count());

  const auto rows = static_cast<double>(rowCount);
  TPhaseFigures figures;
  figures.NsPerRow = elapsed.count() * 1e9 / rows;
  figures.CpuNsPerRow = cpuSeconds * 1e9 / rows;
  figures.ReadsPerRow = static_cast<double>(after.Reads - before.Reads) / rows;
  figures.WritesPerRow = static_cast<double>(after.Writes - before.Writes) / rows;
  figures.StartMB = static_cast<double>(memory.StartBytes()) / MB;
  figures.PeakMB = static_cast<double>(memory.PeakBytes()) / MB;
  const int64_t fileBytes = store.FileBytes();
  figures.FileMB = static_cast<double>(fileBytes) / MB;
  figures.FilePagesPerRow = static_cast<double>(fileBytes / store.PageSize()) / static_cast<double>(RowCount());

  state.counters["rows_per_s"] = rows / elapsed.count();
  state.counters["ns_per_row"] = figures.NsPerRow;
  state.counters["cpu_ns_per_row"] = figures.CpuNsPerRow;
  state.counters["reads_per_row"] = figures.ReadsPerRow;
  state.counters["writes_per_row"] = figures.WritesPerRow;
  state.counters["rss_start_MB"] = figures.StartMB;
  state.counters["rss_peak_MB"] = figures.PeakMB;
  state.counters["file_MB"] = figures.FileMB;
  state.counters["file_pages_per_row"] = figures.FilePagesPerRow;
  if (!Results().contains(phase)) PhaseOrder().push_back(phase);
  Results()[phase][engine] = figures;
}

void CheckRead(benchmark::State& state, const TRowsRead& read, const TRowsRead& expected) {
  if (read.Rows != expected.Rows || read.DSSum != expected.DSSum)
    state.SkipWithError(("read " + std::to_string(read.Rows) + " rows with DS sum " + std::to_string(read.DSSum) +
                         ", expected " + std::to_string(expected.Rows) + " and " + std::to_string(expected.DSSum))
                            .c_str());
}

// Any failure of a phase ends that phase only.
void Guarded(benchmark::State& state, const std::function<void()>& phase) {
  try {
    phase();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void BM_MakeRows(benchmark::State& state) {
  for (auto _ : state) {
    TReceiptRow row;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t rowNo = 0; rowNo < RowCount(); ++rowNo) {
      MakeReceiptRow(rowNo, RowCount(), row);
      benchmark::DoNotOptimize(row);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    state.counters["ns_per_row"] = elapsed.count() * 1e9 / static_cast<double>(RowCount());
  }
}

void BM_Insert(benchmark::State& state, TEngine engine, int64_t commitEvery) {
  for (auto _ : state) {
    Guarded(state, [&] {
      auto file = std::make_unique<TStoreFile>(engine);
      const std::string phase = commitEvery ? "insert, commit every " + std::to_string(commitEvery) : "insert";
      RunPhase(state, phase, engine, *file->Store, RowCount(), [&] { file->Store->Insert(RowCount(), commitEvery); });
      if (!commitEvery) FilledStore(engine) = std::move(file);
    });
  }
}

void BM_ReadInIndexOrder(benchmark::State& state, TEngine engine, const char* fieldName) {
  for (auto _ : state) {
    if (!FilledStore(engine)) {
      state.SkipWithError("the insert did not run");
      break;
    }
    Guarded(state, [&] {
      TReceiptStore& store = *FilledStore(engine)->Store;
      TRowsRead read;
      RunPhase(state, std::string("read in ") + fieldName + " order", engine, store, RowCount(),
               [&] { read = store.ReadInIndexOrder(fieldName); });
      CheckRead(state, read, ExpectedRows(RowCount(), nullptr));
    });
  }
}

void BM_ReadByRecordNumber(benchmark::State& state, TEngine engine) {
  for (auto _ : state) {
    if (!FilledStore(engine)) {
      state.SkipWithError("the insert did not run");
      break;
    }
    Guarded(state, [&] {
      TReceiptStore& store = *FilledStore(engine)->Store;
      const std::vector<int64_t>& numbers = RandomRecordNumbers();
      TRowsRead read;
      RunPhase(state, "read by record number", engine, store, LookupCount(),
               [&] { read = store.ReadByRecordNumbers(numbers); });
      CheckRead(state, read, ExpectedRows(LookupCount(), &numbers));
    });
  }
}

void Register(const std::string& name, const std::function<void(benchmark::State&)>& run) {
  benchmark::RegisterBenchmark(name.c_str(), run)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void RegisterAll() {
  Register("MakeRows", BM_MakeRows);
  for (const TEngine engine : {enKDB, enSQLite}) {
    const std::string suffix = std::string("/") + EngineNames[engine];
    Register("Insert/OneTransaction" + suffix, [=](benchmark::State& s) { BM_Insert(s, engine, 0); });
    for (const char* field : KReceiptIndexedFields)
      Register(std::string("ReadInIndexOrder/") + field + suffix,
               [=](benchmark::State& s) { BM_ReadInIndexOrder(s, engine, field); });
    Register("ReadByRecordNumber" + suffix, [=](benchmark::State& s) { BM_ReadByRecordNumber(s, engine); });
  }
  for (const TEngine engine : {enKDB, enSQLite})
    Register("Insert/CommitEvery10000/" + std::string(EngineNames[engine]),
             [=](benchmark::State& s) { BM_Insert(s, engine, CommitEvery); });
}

void PrintSummary() {
  std::printf("\n%lld rows. Engine / SQLite per phase: time per row (insert also rows/s), pages read and written "
              "per row,\nresident memory at the start and the peak of the phase; after inserts the file size and "
              "file pages per row.\n",
              static_cast<long long>(RowCount()));
  for (const std::string& phase : PhaseOrder()) {
    const auto& byEngine = Results()[phase];
    if (!byEngine.contains(enKDB) || !byEngine.contains(enSQLite)) continue;
    const TPhaseFigures& kdb = byEngine.at(enKDB);
    const TPhaseFigures& sqlite = byEngine.at(enSQLite);
    std::printf("%s:\n", phase.c_str());
    std::printf("  %-24s %10.0f ns %10.0f ns  ratio %.2f", "time per row", kdb.NsPerRow, sqlite.NsPerRow,
                kdb.NsPerRow / sqlite.NsPerRow);
    if (phase.starts_with("insert")) std::printf("  (%.0f / %.0f rows/s)", 1e9 / kdb.NsPerRow, 1e9 / sqlite.NsPerRow);
    std::printf("\n  %-24s %10.0f ns %10.0f ns  ratio %.2f", "processor time per row", kdb.CpuNsPerRow,
                sqlite.CpuNsPerRow, kdb.CpuNsPerRow / sqlite.CpuNsPerRow);
    std::printf("\n  %-24s %10.3f    %10.3f\n", "page reads per row", kdb.ReadsPerRow, sqlite.ReadsPerRow);
    std::printf("  %-24s %10.3f    %10.3f\n", "page writes per row", kdb.WritesPerRow, sqlite.WritesPerRow);
    std::printf("  %-24s %7.0f/%-5.0f MB %7.0f/%-5.0f MB\n", "memory start/peak", kdb.StartMB, kdb.PeakMB,
                sqlite.StartMB, sqlite.PeakMB);
    if (phase.starts_with("insert"))
      std::printf("  %-24s %10.1f MB %10.1f MB  ratio %.2f\n  %-24s %10.4f    %10.4f\n", "file size", kdb.FileMB,
                  sqlite.FileMB, kdb.FileMB / sqlite.FileMB, "file pages per row", kdb.FilePagesPerRow,
                  sqlite.FilePagesPerRow);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("%lld receipt rows (KDB_BENCH_ROWS), SQLite %s: rollback journal, synchronous=OFF, page cache "
              "default\n",
              static_cast<long long>(RowCount()), sqlite3_libversion());
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
