// Filtered reads of the receipt table through a cursor of the engine, beside the same reads in
// SQLite: a file of each engine is filled with KDB_BENCH_ROWS receipts (default 1 000 000) and
// their indexes on EAN, Název and DS, then read in these phases, each once per engine, in this
// order:
//   DS range, index           the rows of about 1 % of the use-by dates, all fields of each
//                             (engine: a filter DS >= ... AND DS <= ...; SQLite: BETWEEN)
//   DS range, no index        the same after the index on DS was dropped on both sides
//   EAN equal                 EANLookups lookups of existing codes, each the first row with
//                             the code (engine: Locate; SQLite: WHERE EAN = ? LIMIT 1)
//   EAN prefix, case ignored  PrefixLookups lookups of the first row whose EAN begins with the
//                             first ten digits of an existing code (engine: a partial Locate
//                             that ignores case, which never uses an index; SQLite: LIKE, which
//                             cannot use an index that compares bytes)
//   count                     every row, without a filter
//   count, DMT >= DS          every row through a filter that each row passes and no index serves
// Each phase reports its time (wall clock and processor), the pages it read from the file, the
// rows it found and the plan of its first search: LastSearchPlan for the engine, EXPLAIN QUERY
// PLAN for SQLite. The rows found and the sum of their use-by dates must be those the row
// generator predicts, on both sides; a summary with the engine / SQLite ratios follows.
//
// The files lie in a temporary folder under $TMPDIR and stay in the system's file cache; each
// engine keeps its own page cache (default sizes) from phase to phase, as a program would.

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
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "KDBBenchFolder.h"
#include "KDBEngineReceiptQueries.h"
#include "KDBEngineReceiptStore.h"
#include "KDBReceiptRows.h"
#include "KDBSqliteReceiptQueries.h"
#include "KDBSqliteReceiptStore.h"
#include "platform/locale/DateTimeText.h"

namespace {

constexpr int64_t DefaultRowCount = 1000000;
constexpr size_t EANLookups = 1000;
constexpr size_t PrefixLookups = 100;
constexpr size_t PrefixLength = 10;
// The share of the span of use-by dates the range phases select.
constexpr double RangeShare = 0.01;

int64_t RowCount() {
  static const int64_t rowCount = [] {
    const char* text = std::getenv("KDB_BENCH_ROWS");
    const int64_t count = text && *text ? std::atoll(text) : 0;
    return count > 0 ? count : DefaultRowCount;
  }();
  return rowCount;
}

// The processor time of the process, which other work on the machine does not stretch.
double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enum TEngine { enKDB, enSQLite };
constexpr const char* EngineNames[] = {"engine", "SQLite"};

// What the phases ask and what they must find, worked out from the row generator alone.
struct TWorkload {
  int32_t FirstDay = 0;
  int32_t LastDay = 0;
  std::vector<std::string> Codes;
  std::vector<std::string> Prefixes;
  TRowsRead InRange;
  TRowsRead FirstByCode;
  TRowsRead FirstByPrefix;
};

// The codes of rows picked at random, and the first ten digits of others.
void PickCodes(TWorkload& workload) {
  std::mt19937_64 random(17);
  std::uniform_int_distribution<int64_t> rowNo(0, RowCount() - 1);
  TReceiptRow row;
  for (size_t i = 0; i < EANLookups + PrefixLookups; ++i) {
    MakeReceiptRow(rowNo(random), RowCount(), row);
    if (i < EANLookups) workload.Codes.push_back(row.EAN);
    else workload.Prefixes.push_back(row.EAN.substr(0, PrefixLength));
  }
}

TWorkload MakeWorkload() {
  TWorkload workload;
  PickCodes(workload);
  // First pass: the span of use-by dates, and the use-by date of the first row of each code
  // and of each prefix.
  std::unordered_map<std::string, int32_t> firstDSOfCode;
  std::unordered_map<std::string, int32_t> firstDSOfPrefix;
  int32_t lowestDS = INT32_MAX;
  int32_t highestDS = INT32_MIN;
  TReceiptRow row;
  for (int64_t rowNo = 0; rowNo < RowCount(); ++rowNo) {
    MakeReceiptRow(rowNo, RowCount(), row);
    lowestDS = std::min(lowestDS, row.DS);
    highestDS = std::max(highestDS, row.DS);
    firstDSOfCode.try_emplace(row.EAN, row.DS);
    firstDSOfPrefix.try_emplace(row.EAN.substr(0, PrefixLength), row.DS);
  }
  for (const std::string& code : workload.Codes) {
    ++workload.FirstByCode.Rows;
    workload.FirstByCode.DSSum += firstDSOfCode.at(code);
  }
  for (const std::string& prefix : workload.Prefixes) {
    ++workload.FirstByPrefix.Rows;
    workload.FirstByPrefix.DSSum += firstDSOfPrefix.at(prefix);
  }
  // Second pass: the rows of a range in the middle of the span.
  const int32_t span = highestDS - lowestDS;
  workload.FirstDay = lowestDS + span / 2;
  workload.LastDay = workload.FirstDay + std::max(0, static_cast<int32_t>(span * RangeShare) - 1);
  for (int64_t rowNo = 0; rowNo < RowCount(); ++rowNo) {
    MakeReceiptRow(rowNo, RowCount(), row);
    if (row.DS < workload.FirstDay || row.DS > workload.LastDay) continue;
    ++workload.InRange.Rows;
    workload.InRange.DSSum += row.DS;
  }
  return workload;
}

const TWorkload& Workload() {
  static const TWorkload workload = MakeWorkload();
  return workload;
}

// The database file of each engine, filled when a phase first asks for it. Filling is not
// measured here (the table benchmark measures it), but it shows its progress.
class TFilledFiles {
 public:
  TReceiptQueries& Queries(TEngine engine) {
    if (!FQueries[engine]) Fill(engine);
    return *FQueries[engine];
  }

 private:
  void Fill(TEngine engine) {
    std::fprintf(stderr, "Filling the %s's file with %lld receipts...", EngineNames[engine],
                 static_cast<long long>(RowCount()));
    const auto start = std::chrono::steady_clock::now();
    if (engine == enKDB) {
      const std::string file = FFolder.File("zboží.kdb");
      TEngineReceiptStore(file).Insert(RowCount(), 0);
      FQueries[engine] = std::make_unique<TEngineReceiptQueries>(file);
    } else {
      const std::string file = FFolder.File("zboží.sqlite");
      TSqliteReceiptStore(file).Insert(RowCount(), 0);
      FQueries[engine] = std::make_unique<TSqliteReceiptQueries>(file);
    }
    std::fprintf(stderr, " %.1f s\n", SecondsSince(start));
  }

  TBenchFolder FFolder;
  std::unique_ptr<TReceiptQueries> FQueries[2];
};

// Made in main, gone (files removed) before main returns.
TFilledFiles* FilledFiles = nullptr;

struct TPhase {
  std::string Name;   // of the benchmark
  std::string Title;  // in the summary
  std::function<void(TReceiptQueries&)> Prepare;  // not timed; may be empty
  std::function<TRowsRead(TReceiptQueries&)> Read;
  TRowsRead Expected;
  bool SumsDS = true;  // false for counts, which find rows without reading them
};

// A count as a read that found that many rows.
TRowsRead Counted(int64_t count) { return {count, 0}; }

std::vector<TPhase> Phases() {
  const TWorkload& w = Workload();
  const TRowsRead everyRow = Counted(RowCount());
  const auto readRange = [&w](TReceiptQueries& q) { return q.ReadDSRange(w.FirstDay, w.LastDay); };
  return {
      {"DSRange/Indexed", "DS range, index on DS", nullptr, readRange, w.InRange},
      {"DSRange/NoIndex", "DS range, no index on DS", [](TReceiptQueries& q) { q.DropDSIndex(); }, readRange,
       w.InRange},
      {"EANEqual", std::to_string(EANLookups) + " lookups, EAN equal", nullptr,
       [&w](TReceiptQueries& q) { return q.FirstByEAN(w.Codes); }, w.FirstByCode},
      {"EANPrefix", std::to_string(PrefixLookups) + " lookups, EAN prefix, case ignored", nullptr,
       [&w](TReceiptQueries& q) { return q.FirstByEANPrefix(w.Prefixes); }, w.FirstByPrefix},
      {"Count/All", "count, no filter", nullptr, [](TReceiptQueries& q) { return Counted(q.CountAll()); }, everyRow,
       false},
      {"Count/DMTNotBeforeDS", "count, filter DMT >= DS", nullptr,
       [](TReceiptQueries& q) { return Counted(q.CountDMTNotBeforeDS()); }, everyRow, false},
  };
}

// The figures of one phase of one engine.
struct TPhaseFigures {
  double Ms = 0;
  double CpuMs = 0;
  int64_t PageReads = 0;
  TRowsRead Found;
  std::string Plan;
};

// By phase title, then engine.
std::map<std::string, std::map<TEngine, TPhaseFigures>>& Results() {
  static std::map<std::string, std::map<TEngine, TPhaseFigures>> results;
  return results;
}

std::string Described(const TRowsRead& read, bool sumsDS) {
  return std::to_string(read.Rows) + " rows" + (sumsDS ? ", DS sum " + std::to_string(read.DSSum) : "");
}

void RunPhase(benchmark::State& state, const TPhase& phase, TReceiptQueries& queries, TEngine engine) {
  if (phase.Prepare) phase.Prepare(queries);
  const int64_t pagesBefore = queries.PageReads();
  const double cpuStart = ProcessSeconds();
  const auto start = std::chrono::steady_clock::now();
  TPhaseFigures figures;
  figures.Found = phase.Read(queries);
  const double seconds = SecondsSince(start);
  figures.CpuMs = (ProcessSeconds() - cpuStart) * 1e3;
  figures.Ms = seconds * 1e3;
  figures.PageReads = queries.PageReads() - pagesBefore;
  figures.Plan = queries.Plan();
  state.SetIterationTime(seconds);
  state.counters["pages_read"] = static_cast<double>(figures.PageReads);
  state.counters["rows_found"] = static_cast<double>(figures.Found.Rows);
  state.SetLabel(figures.Plan);
  Results()[phase.Title][engine] = figures;
  if (figures.Found.Rows != phase.Expected.Rows || figures.Found.DSSum != phase.Expected.DSSum)
    state.SkipWithError(("found " + Described(figures.Found, phase.SumsDS) + ", expected " +
                         Described(phase.Expected, phase.SumsDS))
                            .c_str());
}

// The file is filled before the measured loop starts.
void Measure(benchmark::State& state, const TPhase& phase, TEngine engine) {
  try {
    TReceiptQueries& queries = FilledFiles->Queries(engine);
    for (auto _ : state) RunPhase(state, phase, queries, engine);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void RegisterAll(const std::vector<TPhase>& phases) {
  for (const TEngine engine : {enKDB, enSQLite}) {
    for (const TPhase& phase : phases) {
      const std::string name = phase.Name + "/" + EngineNames[engine];
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&phase, engine](benchmark::State& state) { Measure(state, phase, engine); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

std::string DateText(int32_t day) { return DateToStr(static_cast<TDateTime>(day)); }

double Ratio(double kdb, double sqlite) { return sqlite > 0 ? kdb / sqlite : 0; }

void PrintSummary(const std::vector<TPhase>& phases) {
  const TWorkload& w = Workload();
  std::printf("\n%lld rows; DS range %s to %s. Engine / SQLite per phase: time, processor time, pages read "
              "from the file,\nrows found with the sum of their use-by dates, and the plan of the first search.\n",
              static_cast<long long>(RowCount()), DateText(w.FirstDay).c_str(), DateText(w.LastDay).c_str());
  for (const TPhase& phase : phases) {
    const auto found = Results().find(phase.Title);
    if (found == Results().end() || !found->second.contains(enKDB) || !found->second.contains(enSQLite)) continue;
    const TPhaseFigures& kdb = found->second.at(enKDB);
    const TPhaseFigures& sqlite = found->second.at(enSQLite);
    const bool same = kdb.Found.Rows == sqlite.Found.Rows && kdb.Found.DSSum == sqlite.Found.DSSum;
    std::printf("%s:\n", phase.Title.c_str());
    std::printf("  %-16s %10.1f ms %10.1f ms  ratio %.2f\n", "time", kdb.Ms, sqlite.Ms, Ratio(kdb.Ms, sqlite.Ms));
    std::printf("  %-16s %10.1f ms %10.1f ms  ratio %.2f\n", "processor time", kdb.CpuMs, sqlite.CpuMs,
                Ratio(kdb.CpuMs, sqlite.CpuMs));
    std::printf("  %-16s %10lld    %10lld     ratio %.2f\n", "pages read", static_cast<long long>(kdb.PageReads),
                static_cast<long long>(sqlite.PageReads),
                Ratio(static_cast<double>(kdb.PageReads), static_cast<double>(sqlite.PageReads)));
    std::printf("  %-16s %s; %s\n", "found", same ? "the same on both" : "DIFFERENT",
                Described(kdb.Found, phase.SumsDS).c_str());
    if (!same) std::printf("  %-16s %s\n", "SQLite found", Described(sqlite.Found, phase.SumsDS).c_str());
    std::printf("  %-16s %s\n  %-16s %s\n", "engine plan", kdb.Plan.c_str(), "SQLite plan", sqlite.Plan.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("%lld receipt rows (KDB_BENCH_ROWS), SQLite %s: default page cache\n",
              static_cast<long long>(RowCount()), sqlite3_libversion());
  const std::vector<TPhase> phases = Phases();
  TFilledFiles files;
  FilledFiles = &files;
  RegisterAll(phases);
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary(phases);
  benchmark::Shutdown();
  FilledFiles = nullptr;
  return 0;
}
