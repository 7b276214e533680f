/*
 * Parses the kdb field and index arguments into engine definitions and assembles a table's
 * metadata from them. Split cuts arguments at ':' (and index field lists at ';'), and CheckName
 * and ParseSize enforce name length and size range. ApplyIndexFlag sets the flags on an index
 * whose columns already exist. KdbBuildTableDefinition adds all fields (with NOT NULL constraints
 * for required ones) and recalculates offsets before it adds any index, so index columns can be
 * resolved against the finished field list.
 */
#include "tools/kdb/KdbFieldArguments.h"

#include <charconv>

#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBTableMetadata.h"
#include "platform/locale/AsciiCase.h"

namespace {

// A GUID is kept as its text in braces: 38 characters.
constexpr int32_t GuidTextSize = 38;
// Names are stored behind a length byte.
constexpr size_t MaxNameBytes = 255;

// The text is wrapped in single quotes as it stands, with no escaping of quotes inside it.
std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The text split at every Separator.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Empty pieces are kept. "A;;B" gives "A", "" and "B", "X:" gives "X" and "", and "" gives one
  // empty piece.
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool CheckName(std::string_view kind, std::string_view name, std::string& error) {
  if (name.empty()) {
    error = std::string(kind) + " has no name";
  } else if (name.size() > MaxNameBytes) {
    error = std::string(kind) + " name " + Quoted(name) + " is longer than 255 bytes";
  }
  // The answer is whether error is empty afterwards, so a caller must pass an error that is empty
  // on entry.
  return error.empty();
}

// The size in "(SIZE)"; nothing when the text is not a whole number in range in brackets.
std::optional<int32_t> ParseSize(std::string_view text) {
  // The shortest acceptable text is three characters, one digit in brackets, so "()" fails here.
  if (text.size() < 3 || text.front() != '(' || text.back() != ')') return std::nullopt;
  int32_t size = 0;
  const char* first = text.data() + 1;
  const char* last = text.data() + text.size() - 1;
  const auto [end, problem] = std::from_chars(first, last, size);
  // from_chars accepts a leading minus, so "(-1)" parses and then fails the lower bound. The end
  // check refuses "(4x)" and "( 4)", and a value above int32 range fails as a conversion error.
  if (problem != std::errc() || end != last || size < 1 || size > KdbMaxFieldSize) return std::nullopt;
  return size;
}

// Applies one ":flag" of an index argument; false for an unknown or repeated flag.
bool ApplyIndexFlag(std::string_view flag, TKDBIndexDef& index, std::vector<std::string_view>& seen) {
  // Repeats are compared ignoring case, so "ci" followed by "CI" is refused as repeated.
  for (std::string_view known : seen)
    if (SameTextIgnoringAsciiCase(known, flag)) return false;
  seen.push_back(flag);
  // The flag is set through a pointer to member on every existing column, so the columns must be
  // assigned before any flag is applied.
  auto eachColumn = [&](bool TKDBIndexColumn::*member) {
    for (auto& column : index.FIndexColumns) column.*member = true;
  };
  if (SameTextIgnoringAsciiCase(flag, "unique")) {
    index.FUnique = true;
  } else if (SameTextIgnoringAsciiCase(flag, "primary")) {
    // A primary index is always also unique.
    index.FPrimary = index.FUnique = true;
  } else if (SameTextIgnoringAsciiCase(flag, "ci")) {
    eachColumn(&TKDBIndexColumn::FCaseInsensitive);
  } else if (SameTextIgnoringAsciiCase(flag, "desc")) {
    eachColumn(&TKDBIndexColumn::FDescending);
  } else {
    return false;
  }
  return true;
}

bool AddFields(std::vector<TKdbFieldArgument>& fields, TKDBTableMetadata& table, std::string& error) {
  for (auto& field : fields) {
    // The name is copied because Def is moved into the table below.
    const std::string name = field.Def->FName;
    // The lookup treats "Id" and "ID" as the same name, as the tests expect, so names that differ
    // only in letter case count as repeats.
    if (table.FFieldDefs.GetDefByName(name)) {
      error = "field " + Quoted(name) + " is given twice";
      return false;
    }
    table.FFieldDefs.Add(std::move(field.Def));
    // Required fields get their NOT NULL constraints in the order of the fields.
    if (field.Required) table.FConstraintDefs.AddNotNull()->FColumnName = name;
  }
  // Offsets are laid out once, after the last field is added, so they follow the argument order.
  table.FFieldDefs.RecalcFieldOffsets();
  return true;
}

// On failure, the fields and indexes added before the bad one stay in the table.
bool AddIndexes(std::vector<std::unique_ptr<TKDBIndexDef>>& indexes, TKDBTableMetadata& table, std::string& error) {
  const TKDBIndexDef* primary = nullptr;
  for (auto& index : indexes) {
    if (table.FIndexDefs.GetDefByName(index->FName)) {
      error = "index " + Quoted(index->FName) + " is given twice";
      return false;
    }
    for (auto& column : index->FIndexColumns) {
      const auto* field = table.FFieldDefs.GetDefByName(column.FFieldName);
      if (!field) {
        error = "index " + Quoted(index->FName) + " names field " + Quoted(column.FFieldName) +
                ", which the table does not have";
        return false;
      }
      // The column takes the field's own spelling, so "ean" in an index becomes "EAN" when the
      // field is spelled that way.
      column.FFieldName = field->FName;  // as the field spells it
    }
    // Only the first primary index is remembered, so a second primary is the error, naming both
    // indexes.
    if (index->FPrimary && primary) {
      error = "indexes " + Quoted(primary->FName) + " and " + Quoted(index->FName) + " are both primary";
      return false;
    }
    if (index->FPrimary) primary = index.get();
    table.FIndexDefs.Add(std::move(index));
  }
  return true;
}

}  // namespace

bool KdbTypeTakesSize(TKDBAdvancedFieldType type) { return IsStringAdvancedType(type) || IsBytesAdvancedType(type); }

std::string KdbFieldTypeText(TKDBAdvancedFieldType type, int32_t size) {
  std::string text = AdvancedFieldTypeName(type);
  if (KdbTypeTakesSize(type)) text += "(" + std::to_string(size) + ")";
  return text;
}

std::optional<TKdbFieldType> KdbParseFieldType(std::string_view fieldName, std::string_view text, std::string& error) {
  // Without '(' the substring is the whole text. "STRING(40)" splits into the name "STRING" and
  // the size part "(40)".
  const size_t open = text.find('(');
  const std::string_view name = text.substr(0, open);
  TKdbFieldType field;
  // The type table maps aliases and any letter case, so "VARCHAR" gives aftString, "FLOAT" gives
  // aftDouble and "date" gives aftDate.
  field.Type = SqlNameToAdvancedFieldType(std::string(name));
  if (field.Type == aftUnknown) {
    error = "unknown field type " + Quoted(name) + " of field " + Quoted(fieldName);
    return std::nullopt;
  }
  if (!KdbTypeTakesSize(field.Type)) {
    if (open == std::string_view::npos) return field;
    error = "field " + Quoted(fieldName) + " of type " + std::string(name) + " takes no size";
    return std::nullopt;
  }
  if (open == std::string_view::npos) {
    // GUID is the only sized type that may leave the size out, and it gets 38. An explicit size
    // such as GUID(40) is still parsed below.
    if (field.Type == aftGuid) {
      field.Size = GuidTextSize;
      return field;
    }
    error = "field " + Quoted(fieldName) + " of type " + std::string(name) + " needs a size, as in " +
            std::string(name) + "(40)";
    return std::nullopt;
  }
  const auto size = ParseSize(text.substr(open));
  if (!size) {
    error = "the size of field " + Quoted(fieldName) + " must be a whole number from 1 to " +
            std::to_string(KdbMaxFieldSize) + " in brackets, not " + Quoted(text.substr(open));
    return std::nullopt;
  }
  field.Size = *size;
  return field;
}

std::optional<TKdbFieldArgument> KdbParseFieldArgument(std::string_view text, std::string& error) {
  const auto parts = Split(text, ':');
  // Two or three pieces are allowed. "X:INTEGER:required:required" has four pieces and fails here
  // with the general format message.
  if (parts.size() < 2 || parts.size() > 3) {
    error = "a field is NAME:TYPE[(SIZE)][:required], not " + Quoted(text);
    return std::nullopt;
  }
  if (!CheckName("a field", parts[0], error)) return std::nullopt;
  if (parts.size() == 3 && !SameTextIgnoringAsciiCase(parts[2], "required")) {
    error = "field " + Quoted(parts[0]) + ": unknown flag " + Quoted(parts[2]) + " (only :required is known)";
    return std::nullopt;
  }
  const auto type = KdbParseFieldType(parts[0], parts[1], error);
  if (!type) return std::nullopt;
  TKdbFieldArgument field;
  field.Def = std::make_unique<TKDBFieldDef>();
  field.Def->FName = parts[0];
  field.Def->SetFieldDefDataType(type->Type, type->Size);
  // Three pieces mean the third was "required", because the check above refused any other flag.
  field.Required = parts.size() == 3;
  return field;
}

std::unique_ptr<TKDBIndexDef> KdbParseIndexArgument(std::string_view text, std::string& error) {
  const auto parts = Split(text, ':');
  if (parts.size() < 2) {
    error = "an index is NAME:FIELD[;FIELD...][:unique][:ci][:desc], not " + Quoted(text);
    return nullptr;
  }
  if (!CheckName("an index", parts[0], error)) return nullptr;
  // An index needs at least NAME:FIELD. The field list is split on ';', and an empty piece
  // anywhere ("I:" or "A;;B") is refused.
  const auto fieldNames = Split(parts[1], ';');
  for (std::string_view fieldName : fieldNames) {
    if (fieldName.empty()) {
      error = "index " + Quoted(parts[0]) + " has an empty field name in " + Quoted(parts[1]);
      return nullptr;
    }
  }
  auto index = std::make_unique<TKDBIndexDef>();
  index->FName = parts[0];
  const TKDBStringList names(fieldNames.begin(), fieldNames.end());
  // Every column starts as "ASC" with "CASE". The flags below then change every column at once.
  index->AssignByNames(names, TKDBStringList(names.size(), "ASC"), TKDBStringList(names.size(), "CASE"));
  std::vector<std::string_view> seen;
  // The flags start at the third piece and may come in any order.
  for (size_t i = 2; i < parts.size(); ++i) {
    if (!ApplyIndexFlag(parts[i], *index, seen)) {
      error = "index " + Quoted(parts[0]) + ": unknown or repeated flag " + Quoted(parts[i]) +
              " (known: unique, ci, desc, primary)";
      return nullptr;
    }
  }
  return index;
}

bool KdbBuildTableDefinition(std::vector<TKdbFieldArgument> fields, std::vector<std::unique_ptr<TKDBIndexDef>> indexes,
                             TKDBTableMetadata& table, std::string& error) {
  if (fields.empty()) {
    error = "a table needs at least one --field";
    return false;
  }
  // Indexes are added only after every field has been accepted, because AddIndexes resolves each
  // column against the table's fields.
  return AddFields(fields, table, error) && AddIndexes(indexes, table, error);
}
