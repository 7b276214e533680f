#pragma once
// The table arguments of the kdb commands: fields as NAME:TYPE[(SIZE)][:required] and indexes
// as NAME:FIELD[;FIELD...][:unique][:ci][:desc][:primary], turned into the engine's definitions.
//
// Every parser answers nothing and sets Error to a text for a person when the argument is
// malformed; the command then prints its usage.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/KDBTypes.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"

class TKDBTableMetadata;

// A declared type with its size (0 for the types that take none).
struct TKdbFieldType {
  TKDBAdvancedFieldType Type = aftUnknown;
  int32_t Size = 0;
};

// The largest size a text or byte-string field may declare.
inline constexpr int32_t KdbMaxFieldSize = 65535;

// Whether the declared type has a length: the texts, GUID and the byte strings.
bool KdbTypeTakesSize(TKDBAdvancedFieldType type);
// The type as create-table takes it: "STRING(40)", "DATE".
std::string KdbFieldTypeText(TKDBAdvancedFieldType type, int32_t size);

// "TYPE[(SIZE)]" of the field FieldName: a type name of the type table (any letter case) and,
// for the types with a length, the size from 1 to KdbMaxFieldSize. GUID may leave it out (38).
std::optional<TKdbFieldType> KdbParseFieldType(std::string_view fieldName, std::string_view text, std::string& error);

struct TKdbFieldArgument {
  std::unique_ptr<TKDBFieldDef> Def;  // name, types and sizes set; ready for a TKDBFieldDefs
  bool Required = false;              // NOT NULL
};

// "NAME:TYPE[(SIZE)][:required]".
std::optional<TKdbFieldArgument> KdbParseFieldArgument(std::string_view text, std::string& error);

// "NAME:FIELD[;FIELD...][:unique][:ci][:desc][:primary]": :ci and :desc apply to every column,
// :primary makes the index the primary key (and unique).
std::unique_ptr<TKDBIndexDef> KdbParseIndexArgument(std::string_view text, std::string& error);

// The definitions of a new table from parsed arguments: the fields in order, the indexes in
// order, a NOT NULL constraint per required field. False with Error set when a field name
// repeats, an index name repeats, an index names a field the table does not have, or more
// than one index is primary.
bool KdbBuildTableDefinition(std::vector<TKdbFieldArgument> fields, std::vector<std::unique_ptr<TKDBIndexDef>> indexes,
                             TKDBTableMetadata& table, std::string& error);
