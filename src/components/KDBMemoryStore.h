#pragma once
// Where this build's components keep their rows until the engine's table files take over: per
// database file (known by its canonical path) one object holding its tables, per table the
// engine's field definitions and the rows as memory row images (the null bitmap, then every
// field's slot, as the engine lays a row out in memory), in the order they were added.
// Nothing is read from or written to the database file; the rows live until the process ends.
//
// A row is known by its ID (1, 2, ... in the order of adding, never reused). A cursor keeps
// the ID of its row, so rows added or deleted through another component move no cursor.
//
// The components run on the window thread; only finding a database's data takes a lock.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/KDBReceiptTables.h"
#include "engine/metadata/KDBFieldDef.h"

class TKDBMemoryTableData {
 public:
  explicit TKDBMemoryTableData(const TKDBReceiptTable& shape);

  const std::string& TableName() const { return FTableName; }
  // Laid out, each definition's FFieldNoReference its own number (every field is visible).
  const TKDBFieldDefs& FieldDefs() const { return FFieldDefs; }
  int32_t RowSize() const { return FFieldDefs.GetMemoryRecordBufferSize(); }

  int Count() const { return static_cast<int>(FRows.size()); }
  int64_t RowId(int index) const { return FRows[static_cast<size_t>(index)].Id; }
  const uint8_t* RowImage(int index) const { return FRows[static_cast<size_t>(index)].Image.data(); }
  int IndexOfId(int64_t id) const;  // -1 when there is no such row (any more)
  int IndexAfter(int64_t id) const;  // the first row with a greater ID; Count() when none

  // Image is RowSize() bytes. Append answers the new row's ID; Update and Delete answer
  // false when the row is gone.
  int64_t Append(const uint8_t* image);
  bool Update(int64_t id, const uint8_t* image);
  bool Delete(int64_t id);

 private:
  struct TRow {
    int64_t Id;
    std::vector<uint8_t> Image;
  };

  std::string FTableName;
  TKDBFieldDefs FFieldDefs;
  std::vector<TRow> FRows;  // by ascending ID
  int64_t FNextId = 1;
};

class TKDBMemoryDatabaseData {
 public:
  // Every table of the receipt databases exists in every database file (the stand-in cannot
  // read which tables a file holds); a table is made, empty, on first use.
  static bool TableExists(std::string_view tableName);
  // Raises 30396 "Table '%s' not exists." for a name no receipt table has.
  TKDBMemoryTableData& OpenTable(std::string_view tableName);

 private:
  std::vector<std::unique_ptr<TKDBMemoryTableData>> FTables;
};

// The data of the database file at that path, made on first use; the path is made absolute
// and canonical, so every spelling of one file finds the same data.
TKDBMemoryDatabaseData& KDBMemoryDatabaseData(const std::string& databaseFileName);
