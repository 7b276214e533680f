// kdb_receipt_fill FOLDER ROWS [--per-transaction N] [--stock-on DATE]
//
// Puts ROWS made-up deliveries into FOLDER/zboží.dbpr, for trying the receipt window and the
// engine on a large table. The file is made with the receipt table's stored schema and indexes
// when it is missing; rows are added to the table of an existing one. The rows come from the
// benchmarks' row generator (Czech product names, EAN-13 codes, ten subcategories, ten years of
// dates) and go in through one cursor, N rows to a transaction (default 50 000). With
// --stock-on the deliveries are the stock of that day (a date in the regional form, 10.6.2031)
// instead of ten years of receipts: what lhutnik report on that day reads as a normal morning.
// Progress goes to the standard error; the time taken to the standard output. Exits 0, 1 on a
// failure, 2 on a wrong command line.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "KDBReceiptRows.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/sessions/KDBLocalSession.h"
#include "platform/locale/DateTimeText.h"
#include "receipt/ReceiptDatabases.h"

namespace {

constexpr int64_t DefaultRowsPerTransaction = 50000;

int Usage(const char* problem) {
  std::fprintf(stderr,
               "kdb_receipt_fill: %s\nusage: kdb_receipt_fill FOLDER ROWS [--per-transaction N] [--stock-on DATE]\n",
               problem);
  return 2;
}

bool ParseCount(const char* text, int64_t& count) {
  char* end = nullptr;
  count = std::strtoll(text, &end, 10);
  return *text != '\0' && *end == '\0' && count >= 0;
}

class TReceiptWriter {
 public:
  explicit TReceiptWriter(TKDBLocalCursor& cursor) : FCursor(cursor) {}

  void Insert(const TReceiptRow& row) {
    FCursor.InternalInitRecord(FCursor.RecordBuffer, true);
    PutReceiptFields(row, FValue,
                     [this](const TKDBVariant& value, int32_t fieldNo) { FCursor.SetFieldValue(value, fieldNo); });
    FCursor.InternalPost(true);
    if (FCursor.FErrorCode != 0) throw EKDBEngineError(FCursor.FErrorCode, FCursor.FErrorMessage);
  }

 private:
  TKDBLocalCursor& FCursor;
  TKDBVariant FValue;
};

// Fills the row of the given number.
using TRowMaker = std::function<void(int64_t rowNo, TReceiptRow& row)>;

void Fill(const std::filesystem::path& file, int64_t rowCount, int64_t rowsPerTransaction, const TRowMaker& makeRow) {
  TKDBLocalSession session;
  session.FDatabaseName = file.string();
  session.FDatabaseFileName = file.string();
  session.SetConnected(true);
  {
    TKDBLocalCursor cursor(session);
    cursor.TableName = std::string(KReceiptTableName);
    cursor.OpenTableByFieldDefs({}, {}, {});
    TReceiptWriter writer(cursor);
    TReceiptRow row;
    for (int64_t rowNo = 0; rowNo < rowCount;) {
      session.StartTransaction();
      const int64_t end = std::min(rowCount, rowNo + rowsPerTransaction);
      for (; rowNo < end; ++rowNo) {
        makeRow(rowNo, row);
        writer.Insert(row);
      }
      session.Commit(true);
      std::fprintf(stderr, "\r%lld of %lld rows", static_cast<long long>(rowNo), static_cast<long long>(rowCount));
    }
    if (rowCount > 0) std::fprintf(stderr, "\n");
  }
  session.SetConnected(false);
}

struct TFillArguments {
  int64_t RowCount = 0;
  int64_t RowsPerTransaction = DefaultRowsPerTransaction;
  std::optional<int32_t> StockDay;
};

// The options after FOLDER and ROWS; false, with the problem, when one is wrong.
bool ParseOptions(int argc, char** argv, TFillArguments& parsed, const char*& problem) {
  for (int i = 3; i < argc; i += 2) {
    const std::string_view option = argv[i];
    if (i + 1 == argc || (option != "--per-transaction" && option != "--stock-on")) {
      problem = "an option is unknown or lacks its value";
      return false;
    }
    if (option == "--per-transaction") {
      if (!ParseCount(argv[i + 1], parsed.RowsPerTransaction) || parsed.RowsPerTransaction == 0) {
        problem = "--per-transaction needs a whole number above 0";
        return false;
      }
      continue;
    }
    TDateTime day = 0;
    if (!TryStrToDate(argv[i + 1], day)) {
      problem = "--stock-on needs a date";
      return false;
    }
    parsed.StockDay = static_cast<int32_t>(day);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage("FOLDER and ROWS are expected");
  TFillArguments parsed;
  const char* problem = nullptr;
  if (!ParseCount(argv[2], parsed.RowCount)) return Usage("ROWS must be a whole number");
  if (!ParseOptions(argc, argv, parsed, problem)) return Usage(problem);
  const int64_t rowCount = parsed.RowCount;
  const TRowMaker makeRow = [rowCount, stockDay = parsed.StockDay](int64_t rowNo, TReceiptRow& row) {
    if (stockDay)
      MakeStockRow(rowNo, rowCount, *stockDay, row);
    else
      MakeReceiptRow(rowNo, rowCount, row);
  };
  const std::filesystem::path file = std::filesystem::path(argv[1]) / KReceiptDatabaseFileName;
  try {
    const auto start = std::chrono::steady_clock::now();
    std::printf("%s %s\n", CreateReceiptDatabase(file) ? "Created" : "Adding to", file.c_str());
    std::fflush(stdout);
    Fill(file, rowCount, parsed.RowsPerTransaction, makeRow);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%lld rows in %.1f s (%.0f rows/s)\n", static_cast<long long>(rowCount), seconds.count(),
                seconds.count() > 0 ? static_cast<double>(rowCount) / seconds.count() : 0.0);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kdb_receipt_fill: %s\n", error.what());
    return 1;
  }
}
