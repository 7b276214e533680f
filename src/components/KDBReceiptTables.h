#pragma once
// The tables of the goods-receipt databases and their fields, in field order: the receipt
// table "příjem" of "zboží.dbpr" and the catalog tables "EAN" and "Registrační číslo" of
// "EAN.dbpr". String sizes are in bytes of UTF-8 text (what a field stores).

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/base/KDBTypes.h"

struct TKDBReceiptField {
  const char* Name;
  TKDBAdvancedFieldType Type;
  int32_t Size;  // declared length of strings, 0 otherwise
};

struct TKDBReceiptTable {
  const char* TableName;
  std::span<const TKDBReceiptField> Fields;
};

// Every table the receipt databases know.
std::span<const TKDBReceiptTable> KDBReceiptTables();
// The table of that name (letter case ignored, ASCII letters only, as table names compare);
// nil when there is none.
const TKDBReceiptTable* FindKDBReceiptTable(std::string_view tableName);
// Table names compare after upper-casing ASCII letters only; other characters must match.
bool SameKDBTableName(std::string_view a, std::string_view b);
