/*
 * Builds the session tests' database and drives one local session over its Rows table.
 * KDBCreateSessionTestTable writes the file with the empty table. A TSessionTestTable connects its
 * session in the constructor. Open then finds or creates the table data for its cursor and opens
 * it, and Insert and Keys go through that cursor. The destructor closes the table before
 * disconnecting, so the table is never left open on a gone session.
 */
#include "engine/sessions/KDBSessionTestTable.h"

#include "engine/metadata/KDBIndexDef.h"

void KDBCreateSessionTestTable(const std::string& path) {
  TTableTestDatabase::Create(path, 4096, 4);
  TTableTestDatabase db(path);
  TKDBFieldDefs fields;
  fields.AddFieldDef("Key", aftString, 20);
  fields.AddFieldDef("Writer", aftInteger);
  TKDBIndexDefs indexes;
  auto& key = *static_cast<TKDBIndexDef*>(indexes.AddCreated());
  key.FName = "Key";
  key.AssignByNames({"Key"}, {""}, TKDBStringList(1));
  key.FUnique = true;
  TTestCursor cursor(KDBSessionTestTableName, db.SessionID());
  TKDBDiskTableData(db.Files(), KDBSessionTestTableName).CreateTable(cursor, fields, indexes, {});
}

TSessionTestTable::TSessionTestTable(const std::string& path, bool multiUser, TKDBFileSystem* fileSystem) {
  Session.FDatabaseName = path;
  Session.FDatabaseFileName = path;
  Session.FMultiUser = multiUser;
  Session.FFileSystem = fileSystem;
  Session.SetConnected(true);
  // The cursor must carry the ID the session got on connecting, so this comes after SetConnected.
  Cursor.SessionID = Session.FSessionID;
}

TSessionTestTable::~TSessionTestTable() {
  Close();
  Session.SetConnected(false);
}

void TSessionTestTable::Open(bool exclusive) {
  Cursor.Exclusive = exclusive;
  Table = &Session.DatabaseData().FindOrCreateTableData(Cursor);
  try {
    Table->OpenTable(Cursor);
  } catch (...) {
    // Reset before rethrowing (for example 20208 or 20209), so Close and the destructor do nothing
    // for a table that never opened.
    Table = nullptr;
    throw;
  }
}

void TSessionTestTable::Close() {
  if (!Table) return;
  Table->CloseTable(Cursor);
  Table = nullptr;
}

TKDBPageItemID TSessionTestTable::Insert(const std::string& key, int32_t writer) {
  // Read on each insert, since StartTransaction may come after Open.
  Cursor.InTransaction = Session.FInTransaction;
  Cursor.NewRow(*Table);
  KDBSetText(Table->FieldDefs(), Cursor.RecordBuffer.data(), "Key", key);
  KDBSetText(Table->FieldDefs(), Cursor.RecordBuffer.data(), "Writer", std::to_string(writer));
  if (!Table->InsertRecord(Cursor)) throw std::runtime_error("the row store refused " + key);
  return Cursor.RecordID;
}

std::vector<std::string> TSessionTestTable::Keys() {
  std::vector<std::string> keys;
  // Index -1 with FirstPosition set starts a walk from the first row in physical order. Each
  // grmNext then moves on until it no longer answers grrOK.
  Cursor.IndexID = -1;
  Cursor.FirstPosition = true;
  Cursor.LastPosition = false;
  while (Table->GetRecordBuffer(Cursor, grmNext) == grrOK)
    keys.push_back(KDBGetText(Table->FieldDefs(), Cursor.RecordBuffer.data(), "Key"));
  return keys;
}
