/*
 * Creates a new database file through a counting file system, creates the receipt table with one
 * single-field index per name in KReceiptIndexedFields, and opens one table cursor on it. Members
 * start in declaration order, so the file system and the mutex exist before FFiles, and the file
 * is created before FFiles opens it. Insert fills the cursor's record buffer row by row and
 * commits with ApplyChanges. Both reads move the cursor and decode only the DS field of each row
 * into a count and a day sum.
 */
#include "KDBEngineReceiptStore.h"

#include <filesystem>
#include <stdexcept>

#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"

namespace {

constexpr const char* TableName = "příjem";
// The table's fields are those of KReceiptColumns, in that order: a column's index is its
// field number.
constexpr int32_t DSFieldNo = 2;

// Answers the name it was given, so that the file can be created inside the member initializer of
// FFiles, just before FFiles opens it.
const std::string& CreatedDatabase(const std::string& fileName, TKDBFileSystem& fileSystem) {
  TKDBDiskDatabaseFiles::CreateDatabase(fileName, {}, KDBDefaultPageSize, KDBDefaultPageCountInExtent,
                                        KDBDefaultMaxConnections, fileSystem);
  return fileName;
}

// FFiles gets the counting file system here, so every page it reads or writes is counted.
TKDBDatabaseOpenOptions OptionsWith(TKDBFileSystem& fileSystem) {
  TKDBDatabaseOpenOptions options;
  options.FileSystem = &fileSystem;
  return options;
}

}  // namespace

TEngineReceiptStore::TEngineReceiptStore(const std::string& fileName)
    : FFileName(fileName),
      FFiles(FCSect, CreatedDatabase(fileName, FFileSystem), OptionsWith(FFileSystem)),
      FTable(FFiles, TableName) {
  bool multiUser = false;
  bool repairNeeded = false;
  FSessionID = FFiles.ConnectSession(multiUser, repairNeeded);
  FCursor.TableName = TableName;
  FCursor.SessionID = FSessionID;
  // The table must exist before OpenTable. The buffer is sized only after opening, from the open
  // table, and PutRow and CountRow work inside it.
  CreateTable();
  FTable.OpenTable(FCursor);
  FCursor.RecordBuffer.resize(static_cast<size_t>(FTable.RecordBufferSize()));
}

TEngineReceiptStore::~TEngineReceiptStore() {
  // Any exception is swallowed, because one leaving a destructor, which is noexcept by default,
  // would end the program.
  try {
    if (FTable.Active()) FTable.CloseTable(FCursor);
    FFiles.DisconnectSession(FSessionID);
  } catch (...) {
  }
}

// Fields are added in the order of KReceiptColumns, which DSFieldNo relies on. Each index is named
// after its field, so ReadInIndexOrder can find it by field name.
void TEngineReceiptStore::CreateTable() {
  TKDBFieldDefs fields;
  for (const TReceiptColumn& column : KReceiptColumns) fields.AddFieldDef(column.Name, column.Type, column.Size);
  TKDBIndexDefs indexes;
  for (const char* field : KReceiptIndexedFields) {
    TKDBIndexDef& index = *indexes.AddCreated();
    index.FName = field;
    index.AssignByNames({field}, {""}, {""});
  }
  FTable.CreateTable(FCursor, fields, indexes, {});
}

// A commitEvery of 0 or less commits only at the end. With 10 rows and commitEvery 4, commits
// follow rows 4 and 8, and the final one covers rows 9 and 10.
void TEngineReceiptStore::Insert(int64_t rowCount, int64_t commitEvery) {
  FCursor.InTransaction = true;
  FCursor.InBatchUpdate = false;
  TReceiptRow row;
  for (int64_t rowNo = 0; rowNo < rowCount; ++rowNo) {
    MakeReceiptRow(rowNo, rowCount, row);
    PutRow(row);
    if (!FTable.InsertRecord(FCursor)) throw std::runtime_error("the table refused row " + std::to_string(rowNo));
    if (commitEvery > 0 && (rowNo + 1) % commitEvery == 0) FTable.ApplyChanges(FSessionID, false);
  }
  FTable.ApplyChanges(FSessionID, false);
  FCursor.InTransaction = false;
}

void TEngineReceiptStore::PutRow(const TReceiptRow& row) {
  // Starts each row from an initialized buffer, so no value of the previous row is carried over.
  InitMemRecordBuffer(FTable.FieldDefs(), FCursor.RecordBuffer.data());
  PutReceiptFields(row, FValue, [this](const TKDBVariant& value, int32_t fieldNo) {
    SetFieldValue(value, FTable.FieldDefs(), FTable.FieldDefs(), fieldNo, true, FCursor.RecordBuffer.data());
  });
}

void TEngineReceiptStore::CountRow(TRowsRead& read) {
  GetFieldValue(FValue, FTable.FieldDefs(), FTable.FieldDefs(), DSFieldNo, true, FCursor.RecordBuffer.data());
  ++read.Rows;
  read.DSSum += static_cast<int64_t>(FValue.AsTDate());
}

TRowsRead TEngineReceiptStore::ReadInIndexOrder(const char* fieldName) {
  const TKDBIndexDef* index = FTable.IndexDefs().GetIndexDefByName(fieldName);
  if (!index) throw std::invalid_argument(std::string("no index on ") + fieldName);
  FCursor.IndexID = index->FObjectID;
  // Puts the cursor before the first key, so the first grmNext returns the lowest key of the
  // index.
  FCursor.FirstPosition = true;
  FCursor.LastPosition = false;
  TRowsRead read;
  while (FTable.GetRecordBuffer(FCursor, grmNext) == grrOK) CountRow(read);
  // Clears the index choice, so later reads do not move along this index.
  FCursor.IndexID = -1;
  return read;
}

TRowsRead TEngineReceiptStore::ReadByRecordNumbers(const std::vector<int64_t>& recordNumbers) {
  FCursor.IndexID = -1;
  TRowsRead read;
  for (const int64_t recNo : recordNumbers) {
    FTable.SetRecNo(FCursor, recNo);
    CountRow(read);
  }
  return read;
}

TPageTransfers TEngineReceiptStore::PageTransfers() {
  return {FFileSystem.Count(fcRead), FFileSystem.Count(fcWrite)};
}

int64_t TEngineReceiptStore::FileBytes() { return static_cast<int64_t>(std::filesystem::file_size(FFileName)); }

int64_t TEngineReceiptStore::PageSize() { return FFiles.PageManager().GetPageSize(); }
