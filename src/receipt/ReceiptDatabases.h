#pragma once
// The two database files of the receipt window as they are stored, how they come into being,
// and rows put into them. Engine only: no component, no Qt.
//
// "zboží.dbpr" holds the receipt table "příjem"; "EAN.dbpr" holds the catalog tables "EAN" and
// "Registrační číslo". Fields, in this order (string sizes are bytes of UTF-8; a Czech letter
// takes two, so each size is twice the letters the field is meant to hold):
//
//   příjem             type        size  letters
//   EAN                STRING        60       30  product code: EAN-13 or registration number
//   Název              STRING       200      100
//   DS                 DATE                        use-by date
//   DMT                DATE                        best-before date
//   Poslední příjem    DATE                        date received
//   EXDS               DATETIME                    warning date of DS
//   EXDMT              DATETIME                    warning date of DMT
//   Dodavatel          STRING       200      100
//   Číslo_faktury      STRING        60       30
//   Podkategorie       STRING       100       50
//   Počet Ks           STRING        40       20  kept as typed: the window edits it as text
//
//   EAN, Registrační číslo: EAN STRING(60), Název STRING(200), Podkategorie STRING(100)
//
// Indexes serve what the window asks of the tables, and none is unique: two windows may stock
// in the same new product at once, and neither may fail on it.
//
//   příjem  ByEAN           EAN, letter case ignored   Locate of a code; search by its beginning
//           ByNázev         Název, letter case ignored search by the beginning of a name
//           ByČísloFaktury  Číslo_faktury              filter Číslo_faktury = '...'
//           ByPodkategorie  Podkategorie               filter Podkategorie = '...'
//           ByDS, ByDMT     DS, DMT                    filter DS >= '...' AND DS <= '...'
//           ByEXDS, ByEXDMT EXDS, EXDMT                the report of what expires: EXDS < '...'
//   catalogs ByEAN          EAN, letter case ignored   Locate of a code
//
// A filter's comparison uses an index only when the two agree on letter case: the filters of
// the invoice, subcategory and dates keep case, the Locates and the searches by a beginning
// (UPPER(EAN) >= '...') ignore it. Files made before ByEXDS and
// ByEXDMT came lack them; whatever reads the warning dates works without them, only slower.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/KDBTypes.h"
#include "engine/disk/KDBDiskPageManager.h"

class TKDBFieldDefs;
class TKDBIndexDefs;

inline constexpr std::string_view KReceiptDatabaseFileName = "zboží.dbpr";
inline constexpr std::string_view KCatalogDatabaseFileName = "EAN.dbpr";
inline constexpr std::string_view KReceiptTableName = "příjem";
inline constexpr std::string_view KEanCatalogTableName = "EAN";
inline constexpr std::string_view KRegistrationCatalogTableName = "Registrační číslo";

struct TReceiptFieldSchema {
  const char* Name;
  TKDBAdvancedFieldType Type;
  int32_t Size;  // bytes of a STRING, 0 otherwise
};

struct TReceiptIndexSchema {
  const char* Name;
  const char* FieldName;
  bool CaseInsensitive;
  int32_t MaxIndexedSize;  // bytes of the value kept in a key; longer ones are told apart by their rows
};

struct TReceiptTableSchema {
  std::string_view Name;
  std::span<const TReceiptFieldSchema> Fields;
  std::span<const TReceiptIndexSchema> Indexes;

  // The engine's definitions of the fields and indexes, appended to the lists.
  void AddDefinitions(TKDBFieldDefs& fields, TKDBIndexDefs& indexes) const;
};

// The tables of each file, in the order they are created.
std::span<const TReceiptTableSchema> ReceiptDatabaseTables();
std::span<const TReceiptTableSchema> CatalogDatabaseTables();
// The schema of a table of either file; nil when neither has it.
const TReceiptTableSchema* FindReceiptTableSchema(std::string_view tableName);

// Creates the database file at Path with its tables, only when nothing is there: answers false,
// touching nothing, when Path exists (whatever it is). The file is built under a temporary name
// in the same folder and moved into place without replacing anything, so a failure, or a
// process stopped on the way, leaves no half-made file at Path. Raises std::system_error for a
// folder that cannot be written, the engine's error for a failure inside the engine.
bool CreateReceiptDatabase(const std::filesystem::path& path);
bool CreateCatalogDatabase(const std::filesystem::path& path);

// One row as texts in the table's field order. Each text is read as its field's type by the
// engine's value rules (dates in the regional form, 10.06.2013, or the ISO form, 2013-06-10);
// an empty text leaves the field NULL.
using TReceiptRowTexts = std::vector<std::string>;

// Inserts the rows into the table of the database file, in one transaction of a multi-user
// session: all of them or, when one fails, none. A row with another number of texts than the
// table has fields raises std::invalid_argument; a value the field refuses, the engine's error.
// The password opens an enciphered file (as below).
void InsertReceiptRows(const std::filesystem::path& databaseFile, std::string_view tableName,
                       const std::vector<TReceiptRowTexts>& rows, const TKDBPassword& password = {});

// The number of rows of the table, read through a multi-user session.
int64_t ReceiptTableRowCount(const std::filesystem::path& databaseFile, std::string_view tableName,
                             const TKDBPassword& password = {});

// The tables of these the file at Path lacks, as a sentence; empty when it has them all. The
// engine's error when it is no database file or the password does not open it. Reads only:
// the file stays as it was, byte for byte.
std::string MissingTables(const std::filesystem::path& path, std::span<const TReceiptTableSchema> tables,
                          const TKDBPassword& password = {});
