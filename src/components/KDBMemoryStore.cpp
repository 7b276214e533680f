/*
 * Keeps each database file's tables in memory. KDBMemoryDatabaseData maps a canonical absolute
 * path to one data object, and OpenTable builds a table from its receipt definition on first use
 * and returns that same table afterwards. Rows are stored as images in ascending ID order, so ID
 * lookups use binary search; Append keeps the order because IDs only grow, and Delete only
 * removes.
 */
#include "components/KDBMemoryStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "components/KDBMain.h"
#include "engine/base/KDBException.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"

TKDBMemoryTableData::TKDBMemoryTableData(const TKDBReceiptTable& shape) : FTableName(shape.TableName) {
  for (const TKDBReceiptField& field : shape.Fields) {
    TKDBFieldDef* def = FFieldDefs.AddFieldDef(field.Name, field.Type, field.Size);
    // Each definition refers to its own position, so field numbers and definition numbers
    // coincide.
    def->FFieldNoReference = FFieldDefs.GetCount() - 1;
  }
  FFieldDefs.RecalcFieldOffsets();
}

int TKDBMemoryTableData::IndexOfId(int64_t id) const {
  // IndexAfter(id - 1) finds the first row whose ID is at least id; with IDs 1, 3, 4, id 3 gives
  // index 1, which matches, while id 2 also gives index 1 but ID 3, so -1.
  const int index = IndexAfter(id - 1);
  return index < Count() && RowId(index) == id ? index : -1;
}

int TKDBMemoryTableData::IndexAfter(int64_t id) const {
  const auto it = std::upper_bound(FRows.begin(), FRows.end(), id, [](int64_t v, const TRow& row) { return v < row.Id; });
  return static_cast<int>(it - FRows.begin());
}

int64_t TKDBMemoryTableData::Append(const uint8_t* image) {
  TRow& row = FRows.emplace_back(TRow{FNextId++, std::vector<uint8_t>(image, image + RowSize())});
  ClearStringFieldsGarbage(FFieldDefs, row.Image.data());
  return row.Id;
}

bool TKDBMemoryTableData::Update(int64_t id, const uint8_t* image) {
  const int index = IndexOfId(id);
  if (index < 0) return false;
  std::vector<uint8_t>& stored = FRows[static_cast<size_t>(index)].Image;
  // Copies exactly the stored row size, so the caller must pass at least RowSize() bytes.
  std::memcpy(stored.data(), image, stored.size());
  ClearStringFieldsGarbage(FFieldDefs, stored.data());
  return true;
}

bool TKDBMemoryTableData::Delete(int64_t id) {
  const int index = IndexOfId(id);
  if (index < 0) return false;
  FRows.erase(FRows.begin() + index);
  return true;
}

bool TKDBMemoryDatabaseData::TableExists(std::string_view tableName) { return FindKDBReceiptTable(tableName) != nullptr; }

TKDBMemoryTableData& TKDBMemoryDatabaseData::OpenTable(std::string_view tableName) {
  const TKDBReceiptTable* shape = FindKDBReceiptTable(tableName);
  if (!shape) throw EKDBException(KDBErrOpenTableNotExists, {tableName});
  for (const auto& table : FTables)
    if (table->TableName() == shape->TableName) return *table;
  return *FTables.emplace_back(std::make_unique<TKDBMemoryTableData>(*shape));
}

TKDBMemoryDatabaseData& KDBMemoryDatabaseData(const std::string& databaseFileName) {
  static std::mutex lock;
  static std::map<std::filesystem::path, std::unique_ptr<TKDBMemoryDatabaseData>> databases;
  // weakly_canonical resolves '.' and '..' even in paths that do not exist, so each spelling maps
  // to one key; the lock guards only the map, not the returned data.
  const std::filesystem::path key = std::filesystem::weakly_canonical(std::filesystem::absolute(databaseFileName));
  const std::lock_guard guard(lock);
  auto& data = databases[key];
  if (!data) data = std::make_unique<TKDBMemoryDatabaseData>();
  return *data;
}

void KDBSeedTable(const std::string& databaseFileName, const std::string& tableName,
                  const std::vector<std::vector<std::string>>& rows) {
  TKDBMemoryTableData& table = KDBMemoryDatabaseData(databaseFileName).OpenTable(tableName);
  const TKDBFieldDefs& defs = table.FieldDefs();
  std::vector<uint8_t> image(static_cast<size_t>(table.RowSize()));
  for (const std::vector<std::string>& row : rows) {
    // The buffer is reset for each row, and values are given as text in field order; a row with
    // fewer strings leaves the remaining fields as initialised.
    InitMemRecordBuffer(defs, image.data());
    for (size_t i = 0; i < row.size(); ++i) {
      TKDBVariant value;
      value.SetAsAnsiString(row[i]);
      SetFieldValue(value, defs, defs, static_cast<int32_t>(i), true, image.data());
    }
    table.Append(image.data());
  }
}
