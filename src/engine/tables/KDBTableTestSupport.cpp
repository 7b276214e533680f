/*
 * Test-side support for working with real table files. TTableTestDatabase opens the database files
 * and connects one session for the test's lifetime, and TTestCursor gives tests a cursor whose row
 * buffer they can fill. Field values pass as text through a variant and the field value routines,
 * and BLOB values pass through the table's BLOB streams into the cursor's buffer. The dump
 * routines walk the cursor with grmNext from the first row and turn each row into a hex line,
 * masking bytes that do not come from the file so that two processes give equal text.
 */
#include "engine/tables/KDBTableTestSupport.h"

#include <stdexcept>

#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"

namespace {

TKDBDatabaseOpenOptions WithPassword(const std::string& password) {
  TKDBDatabaseOpenOptions options;
  options.Password = {password, 0};
  return options;
}

}  // namespace

// FCSect is declared before FFiles, so the mutex already exists when it is passed to FFiles here.
TTableTestDatabase::TTableTestDatabase(const std::string& path, bool multiUser, const std::string& password)
    : FFiles(FCSect, path, WithPassword(password)) {
  bool repairNeeded = false;
  FSessionID = FFiles.ConnectSession(multiUser, repairNeeded);
}

// Disconnect errors are swallowed because an exception leaving a destructor during unwinding would
// terminate the program.
TTableTestDatabase::~TTableTestDatabase() {
  try {
    FFiles.DisconnectSession(FSessionID);
  } catch (...) {
  }
}

void TTableTestDatabase::Create(const std::string& path, uint16_t pageSize, int32_t maxConnections,
                                const std::string& password) {
  TKDBDiskDatabaseFiles::CreateDatabase(path, {password, 0}, pageSize, KDBDefaultPageCountInExtent, maxConnections);
}

// Runs a full checker pass on every call.
int32_t TTableTestDatabase::UsedPages() { return TKDBDatabaseChecker(FFiles.PageManager()).Run().UsedPages; }

TTestCursor::TTestCursor(const std::string& tableName, int32_t sessionID) {
  TableName = tableName;
  SessionID = sessionID;
}

// BLOB data the old buffer still holds is cleared through the table before the buffer is replaced;
// an empty buffer or an inactive table skips this. The new buffer is zero-filled to the table's
// size and then initialised as an empty row.
void TTestCursor::NewRow(TKDBDiskTableData& table) {
  if (!RecordBuffer.empty() && table.Active()) table.ClearBLOBFieldsInRecordBuffer(RecordBuffer.data(), true);
  RecordBuffer.assign(static_cast<size_t>(table.RecordBufferSize()), 0);
  InitMemRecordBuffer(table.FieldDefs(), RecordBuffer.data());
}

namespace {

// An unknown name raises an error here instead of passing a negative field number on.
int32_t FieldNo(const TKDBFieldDefs& fields, const std::string& fieldName) {
  const int32_t fieldNo = fields.GetDefNumberByName(fieldName);
  if (fieldNo < 0) throw std::invalid_argument("no field " + fieldName);
  return fieldNo;
}

// Two lowercase digits per byte, high half first: 0x3A gives "3a".
std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

void KDBSetText(const TKDBFieldDefs& fields, uint8_t* row, const std::string& fieldName, const std::string& text) {
  // The value is always given as varchar text; integer fields such as Ks are set through this same
  // text path.
  TKDBVariant value(bftVarchar);
  value.SetAsAnsiString(text);
  SetFieldValue(value, fields, fields, FieldNo(fields, fieldName), true, row);
}

std::string KDBGetText(const TKDBFieldDefs& fields, const uint8_t* row, const std::string& fieldName) {
  TKDBVariant value;
  GetFieldValue(value, fields, fields, FieldNo(fields, fieldName), true, row);
  return value.IsNull() ? "<null>" : value.AsAnsiString();
}

void KDBSetBlob(TKDBDiskTableData& table, TKDBTableCursor& cursor, const std::string& fieldName,
                const std::string& value) {
  const int32_t fieldNo = FieldNo(table.FieldDefs(), fieldName);
  // The stream is written and then stored into the cursor's buffer; the row carries the value
  // until it is inserted or updated.
  auto stream = table.CreateBlobStream(cursor, false, false, fieldNo);
  stream->SetSize(0);  // written, even when empty
  stream->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
  table.WriteBLOBFieldToRecordBuffer(cursor, fieldNo, *stream);
}

std::string KDBGetBlob(TKDBDiskTableData& table, TKDBTableCursor& cursor, const std::string& fieldName) {
  auto stream = table.CreateBlobStream(cursor, false, true, FieldNo(table.FieldDefs(), fieldName));
  // The string is sized to the stream's whole size and filled from position 0.
  std::string value(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(value.data(), static_cast<int32_t>(value.size()));
  return value;
}

std::vector<std::string> KDBDumpRows(TKDBDiskTableData& table, TTestCursor& cursor) {
  const TKDBFieldDefs& fields = table.FieldDefs();
  std::vector<std::string> lines;
  cursor.NewRow(table);
  cursor.FirstPosition = true;
  cursor.LastPosition = false;
  // Starts before the first row of the cursor's current order, so every row in that order is
  // dumped once.
  while (table.GetRecordBuffer(cursor, grmNext) == grrOK) {
    std::vector<uint8_t> image = cursor.RecordBuffer;
    std::string blobs;
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
      const TKDBFieldDef& field = *fields.GetFieldDef(i);
      if (!IsBlobBaseType(field.FBaseFieldType)) continue;
      // The bytes of each BLOB field between its disk size and its memory size (the cache bytes)
      // are zeroed in the copy, so the line depends only on stored bytes and the BLOB's contents.
      std::fill(image.begin() + field.FMemoryOffset + field.FDiskDataSize,
                image.begin() + field.FMemoryOffset + field.FMemoryDataSize, 0);
      const std::string value = KDBGetBlob(table, cursor, field.FName);
      blobs += " " + Hex(reinterpret_cast<const uint8_t*>(value.data()), value.size());
    }
    // BLOB data in the cursor's own buffer is cleared before the next row is read.
    table.ClearBLOBFieldsInRecordBuffer(cursor.RecordBuffer.data(), true);
    lines.push_back(Hex(image.data(), image.size()) + blobs);
  }
  return lines;
}

std::string KDBDumpAllOrders(TKDBDiskTableData& table, TTestCursor& cursor) {
  std::vector<std::pair<std::string, int32_t>> orders = {{"physical", -1}};
  const TKDBIndexDefs& indexes = table.IndexDefs();
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const auto& def = *static_cast<const TKDBIndexDef*>(indexes.GetDef(i));
    // Temporary indexes are left out, so the dump covers only stored orders.
    if (!def.FTemporary) orders.emplace_back(def.FName, def.FObjectID);
  }
  std::string text;
  const int32_t savedOrder = cursor.IndexID;
  for (const auto& [name, indexID] : orders) {
    cursor.IndexID = indexID;
    text += "order " + name + "\n";
    for (const std::string& line : KDBDumpRows(table, cursor)) text += line + "\n";
  }
  // Only the order is restored; the cursor is left after the last row.
  cursor.IndexID = savedOrder;
  return text;
}
