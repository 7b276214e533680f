// lhutnik_report_bench FILE DATE [DAYS]
//
// The report of what expires soon, read as lhutnik report reads it (a session of its own for
// every run), on the receipt database FILE on the day DATE (in the regional form, 10.6.2031)
// with DAYS days ahead (default 0). Fill FILE with kdb_receipt_fill --stock-on DATE for a
// normal morning. The report is read five times in each of three states of the file: with its
// four date indexes; as a file made before EXDS and EXDMT had indexes; with no date index. Prints
// the fastest and the median run (and the median processor time), the deliveries per group and
// how the table was read. The file gets its indexes back at the end (rebuilding them takes a
// while on a large table).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"
#include "platform/locale/DateTimeText.h"
#include "receipt/ExpiryReport.h"
#include "receipt/ReceiptDatabases.h"
#include "engine/api/KDBEngine.h"

namespace {

constexpr int KRuns = 5;
constexpr const char* KWarningIndexes[] = {"ByEXDS", "ByEXDMT"};
constexpr const char* KDateIndexes[] = {"ByDS", "ByDMT"};

using TClock = std::chrono::steady_clock;

struct TRuns {
  std::vector<double> Seconds;           // elapsed, in order
  std::vector<double> ProcessorSeconds;  // in order
  TExpiryReport Report;
};

TRuns ReadRepeatedly(const std::string& file, int32_t day, int32_t withinDays) {
  TRuns runs;
  for (int run = 0; run < KRuns; ++run) {
    const auto start = TClock::now();
    const std::clock_t processorStart = std::clock();
    runs.Report = ReadExpiryReport(file, day, withinDays);
    runs.ProcessorSeconds.push_back(static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC);
    runs.Seconds.push_back(std::chrono::duration<double>(TClock::now() - start).count());
  }
  std::sort(runs.Seconds.begin(), runs.Seconds.end());
  std::sort(runs.ProcessorSeconds.begin(), runs.ProcessorSeconds.end());
  return runs;
}

void PrintRuns(const char* state, const TRuns& runs) {
  int64_t counts[3] = {};
  for (const TExpiringDelivery& delivery : runs.Report.Deliveries) ++counts[static_cast<int>(delivery.Place.Group)];
  std::printf("%-22s %8.3f s %8.3f s %8.3f s  %6zu (%lld / %lld / %lld)\n", state, runs.Seconds.front(),
              runs.Seconds[KRuns / 2], runs.ProcessorSeconds[KRuns / 2], runs.Report.Deliveries.size(),
              static_cast<long long>(counts[0]),
              static_cast<long long>(counts[1]), static_cast<long long>(counts[2]));
  for (const std::string& plan : runs.Report.SearchPlans) std::printf("%24s%s\n", "", plan.c_str());
}

void DropIndexes(const std::string& file, std::span<const char* const> names) {
  TKDBConnection connection(file, {.MultiUser = false});
  const auto cursor = connection.OpenTable(KReceiptTableName);
  for (const char* name : names) cursor->DeleteIndex(name);
}

// Puts back the indexes of new files that the table lacks.
void RestoreIndexes(const std::string& file) {
  TKDBFieldDefs fields;
  TKDBIndexDefs indexes;
  ReceiptDatabaseTables().front().AddDefinitions(fields, indexes);
  TKDBConnection connection(file, {.MultiUser = false});
  const auto cursor = connection.OpenTable(KReceiptTableName);
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TKDBIndexDef& def = *indexes.GetIndexDef(i);
    if (!cursor->GetIndexDefs().GetIndexDefByName(def.FName)) cursor->AddIndex(def);
  }
}

}  // namespace

int main(int argc, char** argv) {
  TDateTime day = 0;
  const int32_t withinDays = argc == 4 ? std::atoi(argv[3]) : 0;
  if ((argc != 3 && argc != 4) || !TryStrToDate(argv[2], day) || withinDays < 0) {
    std::fprintf(stderr, "usage: lhutnik_report_bench FILE DATE [DAYS]\n");
    return 2;
  }
  const std::string file = argv[1];
  try {
    std::printf("%lld deliveries; report day %s, %d days ahead\n",
                static_cast<long long>(ReceiptTableRowCount(file, KReceiptTableName)), DateToStr(day).c_str(),
                withinDays);
    std::printf("%-22s %10s %10s %10s  %s\n", "file", "fastest", "median", "processor",
                "listed (expired / warning / within)");
    PrintRuns("four date indexes", ReadRepeatedly(file, static_cast<int32_t>(day), withinDays));
    DropIndexes(file, KWarningIndexes);
    PrintRuns("no ByEXDS, ByEXDMT", ReadRepeatedly(file, static_cast<int32_t>(day), withinDays));
    DropIndexes(file, KDateIndexes);
    PrintRuns("no date index", ReadRepeatedly(file, static_cast<int32_t>(day), withinDays));
    const auto start = TClock::now();
    RestoreIndexes(file);
    std::printf("the four date indexes rebuilt in %.1f s\n", std::chrono::duration<double>(TClock::now() - start).count());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lhutnik_report_bench: %s\n", error.what());
    return 1;
  }
}
