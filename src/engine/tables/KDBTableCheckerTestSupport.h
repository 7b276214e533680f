#pragma once
// A database file holding one table with rows, two indexes and BLOB values, small and large,
// compressed and plain, some of its rows deleted again: what the table checker's tests and the
// command-line tests examine and damage.

#include <cstdint>
#include <string>

#include "engine/disk/KDBPageItemID.h"

struct TKDBCheckedTestTable {
  static constexpr int32_t PageSize = 1024;
  static constexpr int32_t FileOffsetOfPage0 = 380;
  static constexpr int32_t FieldCount = 5;
  std::string Name = "Zboží";
  int32_t TableID = -1;
  int32_t MostUpdatedPageNo = -1;
  int32_t Rows = 0;
  TKDBPageItemID SomeRow;    // a row in the middle of the table
  TKDBPageItemID LargeBlob;  // locator of a compressed value on pages of its own
  TKDBPageItemID LargeBlobRow;
  TKDBPageItemID SmallBlob;  // locator of a compressed value on a shared page
};

// Creates the file (replacing one that exists) with the table "Zboží": ID (integer, unique
// index "ID"), EAN, Název (index "Název", ignoring case), Foto (BLOB, zlib) and Pozn (memo).
TKDBCheckedTestTable KDBCreateCheckedTestTable(const std::string& path);

// Where page PageNo of such a file begins.
inline int64_t KDBCheckedTestPageOffset(int32_t pageNo) {
  return TKDBCheckedTestTable::FileOffsetOfPage0 + static_cast<int64_t>(pageNo) * TKDBCheckedTestTable::PageSize;
}
