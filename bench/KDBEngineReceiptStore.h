#pragma once
// The receipt table in a database file of the engine: single-user, page size 4096, the
// engine's default page cache. The file is reached through a counting file system, whose read
// and write calls are the page transfers (almost all of them whole pages; the few others are
// header and page-state updates of the commits).

#include <mutex>
#include <string>

#include "KDBReceiptRows.h"
#include "KDBReceiptStore.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/tables/KDBDiskTableData.h"

class TEngineReceiptStore final : public TReceiptStore {
 public:
  // Creates the database file and the table "příjem" with its indexes, and opens it.
  explicit TEngineReceiptStore(const std::string& fileName);
  ~TEngineReceiptStore() override;

  void Insert(int64_t rowCount, int64_t commitEvery) override;
  TRowsRead ReadInIndexOrder(const char* fieldName) override;
  TRowsRead ReadByRecordNumbers(const std::vector<int64_t>& recordNumbers) override;
  TPageTransfers PageTransfers() override;
  int64_t FileBytes() override;
  int64_t PageSize() override;

 private:
  void CreateTable();
  // The cursor's record buffer takes the row.
  void PutRow(const TReceiptRow& row);
  // Counts the row in the cursor's record buffer.
  void CountRow(TRowsRead& read);

  std::string FFileName;
  TKDBFaultFileSystem FFileSystem;
  std::recursive_mutex FCSect;
  TKDBDiskDatabaseFiles FFiles;
  int32_t FSessionID = -1;
  TKDBTableCursor FCursor;
  TKDBDiskTableData FTable;
  TKDBVariant FValue;
};
