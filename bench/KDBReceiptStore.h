#pragma once
// The receipt table in one database file of one engine, as the table benchmark drives it: the
// same rows, indexes and reads for the engine and for SQLite.

#include <cstdint>
#include <vector>

// Pages moved between the page cache and the database file since the store was opened.
struct TPageTransfers {
  int64_t Reads = 0;
  int64_t Writes = 0;
};

// What a read saw: the rows, and the sum of their use-by dates (day numbers), which shows that
// the rows were the right ones.
struct TRowsRead {
  int64_t Rows = 0;
  int64_t DSSum = 0;
};

class TReceiptStore {
 public:
  virtual ~TReceiptStore() = default;

  // Stores receipts 0 to rowCount - 1 (MakeReceiptRow) in one transaction, or with a commit
  // after every commitEvery rows when that is not 0.
  virtual void Insert(int64_t rowCount, int64_t commitEvery) = 0;
  // Reads every row, each with all its fields, in the order of the index on the field.
  virtual TRowsRead ReadInIndexOrder(const char* fieldName) = 0;
  // Reads the rows of the record numbers (1-based, in insertion order), each with all its
  // fields.
  virtual TRowsRead ReadByRecordNumbers(const std::vector<int64_t>& recordNumbers) = 0;

  virtual TPageTransfers PageTransfers() = 0;
  virtual int64_t FileBytes() = 0;
  virtual int64_t PageSize() = 0;
};
