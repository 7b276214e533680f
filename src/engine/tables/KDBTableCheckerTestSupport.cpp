/*
 * Builds the table checker's test file. It creates a database with the page size from
 * TKDBCheckedTestTable and defines five fields and two indexes. It then inserts 150 rows whose
 * values follow their number, and deletes each row whose number ends in 5. The surviving row
 * count, a chosen record, two BLOB locators, the table ID and the most-updated page are returned
 * so that tests can find the bytes to check or damage.
 */
#include "engine/tables/KDBTableCheckerTestSupport.h"

#include <random>
#include <stdexcept>

#include "engine/tables/KDBTableTestSupport.h"

namespace {

void DefineTable(TKDBFieldDefs& fields, TKDBIndexDefs& indexes) {
  fields.AddFieldDef("ID", aftInteger);
  fields.AddFieldDef("EAN", aftString, 13);
  fields.AddFieldDef("Název", aftString, 40);
  TKDBFieldDef* foto = fields.AddFieldDef("Foto", aftBlob);
  foto->FBLOBCompressionAlgorithm = acaZLIB;
  foto->FBLOBCompressionMode = 6;
  foto->FBLOBBlockSize = 2048;
  fields.AddFieldDef("Pozn", aftMemo);
  auto& byID = *static_cast<TKDBIndexDef*>(indexes.AddCreated());
  byID.FName = "ID";
  byID.AssignByNames({"ID"}, {""}, {""});
  byID.FUnique = true;
  auto& byName = *static_cast<TKDBIndexDef*>(indexes.AddCreated());
  byName.FName = "Název";
  byName.AssignByNames({"Název"}, {""}, {"NO_CASE"});
}

// Bytes that zlib cannot shrink, so that the value needs pages of its own.
std::string Noise(size_t size, uint32_t seed) {
  // A fixed seed gives the same bytes on every run, so the file and its locators repeat.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

TKDBPageItemID FotoLocator(TKDBDiskTableData& table, const TTestCursor& cursor) {
  // Field 3 is Foto, the fourth field that DefineTable adds.
  return TKDBDiskBlobManager::Locator(cursor.RecordBuffer.data(), *table.FieldDefs().GetFieldDef(3));
}

}  // namespace

TKDBCheckedTestTable KDBCreateCheckedTestTable(const std::string& path) {
  TKDBCheckedTestTable made;
  TTableTestDatabase::Create(path, TKDBCheckedTestTable::PageSize);
  TTableTestDatabase db(path);
  TKDBFieldDefs fields;
  TKDBIndexDefs indexes;
  DefineTable(fields, indexes);
  TTestCursor cursor(made.Name, db.SessionID());
  TKDBDiskTableData table(db.Files(), made.Name);
  table.CreateTable(cursor, fields, indexes, {});
  table.OpenTable(cursor);
  for (int32_t i = 1; i <= 150; ++i) {
    cursor.NewRow(table);
    uint8_t* row = cursor.RecordBuffer.data();
    KDBSetText(table.FieldDefs(), row, "ID", std::to_string(i));
    KDBSetText(table.FieldDefs(), row, "EAN", std::to_string(8590000000000 + i * 7));
    KDBSetText(table.FieldDefs(), row, "Název", (i % 2 ? "Mléko " : "máslo ") + std::to_string(i % 40));
    // Multiples of 14 get 3000 random bytes, which stay large. Other multiples of 7 get 300 equal
    // bytes, which compress small. Row 56 (14 × 4) and row 63 (7 × 9) supply the large and the
    // small locator.
    if (i % 14 == 0) KDBSetBlob(table, cursor, "Foto", Noise(3000, static_cast<uint32_t>(i)));
    else if (i % 7 == 0) KDBSetBlob(table, cursor, "Foto", std::string(300, static_cast<char>('a' + i % 26)));
    if (i % 3 == 0) KDBSetBlob(table, cursor, "Pozn", "poznámka " + std::to_string(i));
    if (!table.InsertRecord(cursor)) throw std::runtime_error("a test row was refused");
    // Rows 5, 15, …, 145 are inserted and deleted again: 15 of 150 rows, so Rows ends at 135. Rows
    // 56, 63 and 70 all survive.
    if (i % 10 == 5) {
      if (!table.DeleteRecord(cursor)) throw std::runtime_error("a test row was not deleted");
      continue;
    }
    ++made.Rows;
    if (i == 70) made.SomeRow = cursor.RecordID;
    if (i == 56) {
      made.LargeBlob = FotoLocator(table, cursor);
      made.LargeBlobRow = cursor.RecordID;
    }
    if (i == 63) made.SmallBlob = FotoLocator(table, cursor);
  }
  // Clears the BLOB fields left in the buffer by the last row before the table is closed.
  table.ClearBLOBFieldsInRecordBuffer(cursor.RecordBuffer.data(), true);
  table.CloseTable(cursor);
  int32_t locks = -1, metadata = -1;
  // Only the table ID and the most-updated page number are kept; the lock and metadata values are
  // discarded.
  db.Files().FindTableInList(db.SessionID(), made.Name, made.TableID, locks, made.MostUpdatedPageNo, metadata);
  return made;
}
