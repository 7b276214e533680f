/*
 * Declares both files' tables as constant schemas, turns each schema into the engine's field and
 * index definitions, and creates a file only through PlaceNewFile, so all tables are built in a
 * temporary file before anything appears at the path. Rows arrive as texts and go in through one
 * multi-user transaction. Each function that touches a file opens its own TKDBConnection for that
 * call, so no session is kept between calls.
 */
#include "receipt/ReceiptDatabases.h"

#include <stdexcept>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/metadata/KDBIndexDef.h"
#include "platform/locale/AsciiCase.h"
#include "receipt/NewFilePlacement.h"
#include "engine/api/KDBEngine.h"

namespace {

// The order here is the order of a row's texts in InsertReceiptRows and of the fields a reader
// sees, and it must match the header's table; sizes are bytes, so 200 holds 100 Czech letters.
constexpr TReceiptFieldSchema KReceiptFields[] = {
    {"EAN", aftString, 60},
    {"Název", aftString, 200},
    {"DS", aftDate, 0},
    {"DMT", aftDate, 0},
    {"Poslední příjem", aftDate, 0},
    {"EXDS", aftDateTime, 0},
    {"EXDMT", aftDateTime, 0},
    {"Dodavatel", aftString, 200},
    {"Číslo_faktury", aftString, 60},
    {"Podkategorie", aftString, 100},
    {"Počet Ks", aftString, 40},
};

// Keys keep enough of a name or subcategory to tell most of them apart without their rows.
constexpr TReceiptIndexSchema KReceiptIndexes[] = {
    {"ByEAN", "EAN", true, 20},
    {"ByNázev", "Název", true, 48},
    {"ByČísloFaktury", "Číslo_faktury", false, 24},
    {"ByPodkategorie", "Podkategorie", false, 32},
    {"ByDS", "DS", false, 20},
    {"ByDMT", "DMT", false, 20},
    {"ByEXDS", "EXDS", false, 20},
    {"ByEXDMT", "EXDMT", false, 20},
};

// Both catalog tables use this one field list and the one index list below, so they differ only by
// name.
constexpr TReceiptFieldSchema KCatalogFields[] = {
    {"EAN", aftString, 60},
    {"Název", aftString, 200},
    {"Podkategorie", aftString, 100},
};

constexpr TReceiptIndexSchema KCatalogIndexes[] = {
    {"ByEAN", "EAN", true, 20},
};

constexpr TReceiptTableSchema KReceiptTables[] = {
    {KReceiptTableName, KReceiptFields, KReceiptIndexes},
};

constexpr TReceiptTableSchema KCatalogTables[] = {
    {KEanCatalogTableName, KCatalogFields, KCatalogIndexes},
    {KRegistrationCatalogTableName, KCatalogFields, KCatalogIndexes},
};

// The temporary file PlaceNewFile hands in is fresh, so it is opened single-user with Create; each
// table gets its own cursor on the one session, in span order.
void CreateTables(const std::filesystem::path& file, std::span<const TReceiptTableSchema> tables) {
  TKDBConnection connection(file, {.MultiUser = false, .Create = true});
  for (const TReceiptTableSchema& table : tables) {
    TKDBFieldDefs fields;
    TKDBIndexDefs indexes;
    table.AddDefinitions(fields, indexes);
    TKDBLocalCursor cursor(connection.Session());
    cursor.TableName = std::string(table.Name);
    cursor.CreateTable(fields, indexes, {});
  }
}

// Skipping an empty text relies on InternalInitRecord having left every field NULL; the test reads
// such fields back as "<null>".
void SetFieldFromText(TKDBLocalCursor& cursor, int32_t fieldNo, const std::string& text) {
  if (text.empty()) return;  // a new row starts with every field NULL
  TKDBVariant value;
  value.SetAsAnsiString(text);
  cursor.SetFieldValue(value, fieldNo);
}

void InsertRow(TKDBLocalCursor& cursor, const TReceiptRowTexts& texts) {
  // A row must have exactly one text per visible field, e.g. the catalog's three; {"2", "Chléb"}
  // gives 2 and raises std::invalid_argument before anything of that row is written.
  const int32_t fieldCount = cursor.FVisibleFieldDefs.GetCount();
  if (static_cast<int32_t>(texts.size()) != fieldCount)
    throw std::invalid_argument("a row of table '" + cursor.TableName + "' has " + std::to_string(fieldCount) +
                                " fields, not " + std::to_string(texts.size()));
  // Resets the record buffer before any field is set, so fields skipped for empty text stay NULL
  // rather than keeping the previous row's values.
  cursor.InternalInitRecord(cursor.RecordBuffer, true);
  for (int32_t fieldNo = 0; fieldNo < fieldCount; ++fieldNo)
    SetFieldFromText(cursor, fieldNo, texts[static_cast<size_t>(fieldNo)]);
  // The post reports failure through FErrorCode rather than by raising, so the code is turned into
  // EKDBEngineError here; without this, InsertReceiptRows would commit around a refused row.
  cursor.InternalPost(true);
  if (cursor.FErrorCode != 0) throw EKDBEngineError(cursor.FErrorCode, cursor.FErrorMessage);
}

}  // namespace

// Each index covers a single column, ascending; CaseInsensitive becomes NO_CASE. FMaxIndexedSize
// caps the key, e.g. ByNázev keeps 48 of a name's up to 200 bytes and leaves longer names to be
// told apart by their rows.
void TReceiptTableSchema::AddDefinitions(TKDBFieldDefs& fields, TKDBIndexDefs& indexes) const {
  for (const TReceiptFieldSchema& field : Fields) fields.AddFieldDef(field.Name, field.Type, field.Size);
  for (const TReceiptIndexSchema& index : Indexes) {
    TKDBIndexDef& def = *indexes.AddCreated();
    def.FName = index.Name;
    def.AssignByNames({index.FieldName}, {"ASC"}, {index.CaseInsensitive ? "NO_CASE" : "CASE"});
    def.Column(0).FMaxIndexedSize = index.MaxIndexedSize;
  }
}

std::span<const TReceiptTableSchema> ReceiptDatabaseTables() { return KReceiptTables; }
std::span<const TReceiptTableSchema> CatalogDatabaseTables() { return KCatalogTables; }

// Looks in the receipt tables first, then the catalogs, comparing names with ASCII case ignored,
// so "ean" finds the EAN catalog. The pointer refers into the namespace-scope arrays and stays
// valid for the whole program.
const TReceiptTableSchema* FindReceiptTableSchema(std::string_view tableName) {
  for (const auto tables : {ReceiptDatabaseTables(), CatalogDatabaseTables()})
    for (const TReceiptTableSchema& table : tables)
      if (SameTextIgnoringAsciiCase(table.Name, tableName)) return &table;
  return nullptr;
}

bool CreateReceiptDatabase(const std::filesystem::path& path) {
  // The lambda is the Build step: false means the path already existed and nothing was touched.
  return PlaceNewFile(path, [](const std::filesystem::path& temporary) { CreateTables(temporary, KReceiptTables); });
}

bool CreateCatalogDatabase(const std::filesystem::path& path) {
  return PlaceNewFile(path, [](const std::filesystem::path& temporary) { CreateTables(temporary, KCatalogTables); });
}

void InsertReceiptRows(const std::filesystem::path& databaseFile, std::string_view tableName,
                       const std::vector<TReceiptRowTexts>& rows, const TKDBPassword& password) {
  // Multi-user, so the insert can run while other sessions have the file open; the password opens
  // an enciphered file.
  TKDBConnection connection(databaseFile, {.MultiUser = true, .Password = password});
  auto cursor = connection.OpenTable(tableName);
  TKDBLocalSession& session = connection.Session();
  // One transaction spans all rows, so the commit writes them together or not at all.
  session.StartTransaction();
  try {
    for (const TReceiptRowTexts& row : rows) InsertRow(*cursor, row);
    session.Commit(true);
  } catch (...) {
    try {
      session.Rollback();
    } catch (...) {
      // The failure that stopped the rows is the one to report.
    }
    // Rethrows the original failure, not anything raised by the rollback.
    throw;
  }
}

int64_t ReceiptTableRowCount(const std::filesystem::path& databaseFile, std::string_view tableName,
                             const TKDBPassword& password) {
  TKDBConnection connection(databaseFile, {.MultiUser = true, .Password = password});
  // Counts through a fresh multi-user connection, so rows committed by InsertReceiptRows are seen.
  return connection.OpenTable(tableName)->GetRecordCount();
}

std::string MissingTables(const std::filesystem::path& path, std::span<const TReceiptTableSchema> tables,
                          const TKDBPassword& password) {
  std::string missing;
  TKDBConnection connection(path, {.MultiUser = true, .Password = password});
  for (const TReceiptTableSchema& table : tables)
    if (!connection.Session().TableExists(std::string(table.Name)))
      missing += (missing.empty() ? "it has no table \"" : ", no table \"") + std::string(table.Name) + "\"";
  return missing;
}
