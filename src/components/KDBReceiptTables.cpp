#include "components/KDBReceiptTables.h"

#include <algorithm>

#include "platform/locale/AsciiCase.h"

namespace {

// A delivery: its code (EAN-13 or registration number), name, dates, supplier, invoice,
// subcategory and pieces. The pieces are kept as the text the user typed.
constexpr TKDBReceiptField KReceiptFields[] = {
    {"EAN", aftString, 30},
    {"Název", aftString, 100},
    {"DS", aftDate, 0},
    {"DMT", aftDate, 0},
    {"Poslední příjem", aftDate, 0},
    {"EXDS", aftDateTime, 0},
    {"EXDMT", aftDateTime, 0},
    {"Dodavatel", aftString, 100},
    {"Číslo_faktury", aftString, 30},
    {"Podkategorie", aftString, 50},
    {"Počet Ks", aftString, 20},
};

// A product of the catalog: its code, name and last subcategory.
constexpr TKDBReceiptField KCatalogFields[] = {
    {"EAN", aftString, 30},
    {"Název", aftString, 100},
    {"Podkategorie", aftString, 50},
};

constexpr TKDBReceiptTable KTables[] = {
    {"příjem", KReceiptFields},
    {"EAN", KCatalogFields},
    {"Registrační číslo", KCatalogFields},
};

}  // namespace

std::span<const TKDBReceiptTable> KDBReceiptTables() { return KTables; }

bool SameKDBTableName(std::string_view a, std::string_view b) {
  return SameTextIgnoringAsciiCase(a, b);
}

const TKDBReceiptTable* FindKDBReceiptTable(std::string_view tableName) {
  for (const TKDBReceiptTable& table : KTables)
    if (SameKDBTableName(table.TableName, tableName)) return &table;
  return nullptr;
}
