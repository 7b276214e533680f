/*
 * Turns a table's metadata into a Fields section and an Indexes section. Field lines get a
 * "required" flag from not-null constraints, and temporary indexes are skipped. KdbSchemaText
 * measures the widest name and description across both sections in UTF-8 characters, so the two
 * sections share the same columns.
 */
#include "tools/kdb/KdbSchemaText.h"

#include <algorithm>
#include <vector>

#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBTableMetadata.h"
#include "platform/locale/TextCodec.h"
#include "tools/kdb/KdbFieldArguments.h"

namespace {

// One line of a section: name, what it is, flags.
struct TSchemaLine {
  std::string Name;
  std::string What;
  std::vector<std::string> Flags;
};

// The field is required when any not-null constraint names it.
bool IsRequired(const TKDBTableMetadata& table, const TKDBFieldDef& field) {
  const TKDBConstraintDefs& constraints = table.FConstraintDefs;
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TKDBConstraintDef& constraint = *constraints.GetConstraintDef(i);
    if (constraint.FConstraintType != ctNotNull) continue;
    const auto& notNull = static_cast<const TKDBConstraintDefNotNull&>(constraint);
    // A linked constraint names its field by object ID, a new one only by name.
    const bool linked = notNull.FColumnObjectID != -1;
    // An unlinked constraint's name is looked up and the result compared by address with this
    // field.
    if (linked ? notNull.FColumnObjectID == field.FObjectID
               : table.FFieldDefs.GetDefByName(notNull.FColumnName) == &field)
      return true;
  }
  return false;
}

std::vector<TSchemaLine> FieldLines(const TKDBTableMetadata& table) {
  std::vector<TSchemaLine> lines;
  for (int32_t i = 0; i < table.FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& field = *table.FFieldDefs.GetFieldDef(i);
    TSchemaLine line{field.FName, KdbFieldTypeText(field.FAdvancedFieldType, field.FFieldSize), {}};
    if (IsRequired(table, field)) line.Flags.push_back("required");
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ColumnFlags(const TKDBIndexColumn& column) {
  std::vector<std::string> flags;
  if (column.FCaseInsensitive) flags.push_back("ci");
  if (column.FDescending) flags.push_back("desc");
  return flags;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// The columns' fields; a column's own flags only when the columns do not all agree.
TSchemaLine IndexLine(const TKDBIndexDef& index) {
  TSchemaLine line{index.FName, "", {}};
  if (index.FPrimary) {
    line.Flags.push_back("primary");
  } else if (index.FUnique) {
    line.Flags.push_back("unique");
  }
  const auto& columns = index.FIndexColumns;
  // Each column's flags are compared with the first column's; with no columns all_of is true and
  // front() is never reached. EAN desc with Název ci differ, which gives "EAN(desc);Název(ci)".
  const bool sameFlags = std::all_of(columns.begin(), columns.end(), [&](const TKDBIndexColumn& column) {
    return ColumnFlags(column) == ColumnFlags(columns.front());
  });
  std::vector<std::string> fields;
  for (const auto& column : columns) {
    const auto flags = ColumnFlags(column);
    // When the flags differ, a column without flags still gets no parentheses.
    fields.push_back(column.FFieldName + (sameFlags || flags.empty() ? "" : "(" + Joined(flags, ",") + ")"));
  }
  line.What = Joined(fields, ";");
  // Shared flags move to the line's flags, for example "unique ci"; the emptiness check keeps
  // front() off an empty list.
  if (sameFlags && !columns.empty()) {
    for (const auto& flag : ColumnFlags(columns.front())) line.Flags.push_back(flag);
  }
  return line;
}

std::vector<TSchemaLine> IndexLines(const TKDBIndexDefs& indexes) {
  std::vector<TSchemaLine> lines;
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TKDBIndexDef& index = *indexes.GetIndexDef(i);
    if (!index.FTemporary) lines.push_back(IndexLine(index));
  }
  return lines;
}

// Width is counted in UTF-8 characters, and text already wider is not cut: "Název" in width 8 gets
// 3 spaces.
std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width - std::min(width, Utf8Length(text)), ' ');
}

void AppendSection(std::string& text, const char* title, const std::vector<TSchemaLine>& lines, size_t nameWidth,
                   size_t whatWidth) {
  text += title;
  // An empty section prints as one line, such as "Indexes: none".
  text += lines.empty() ? " none\n" : "\n";
  for (const auto& line : lines) {
    std::string row = "  " + Padded(line.Name, nameWidth) + "  ";
    // A line without flags leaves What unpadded, so it has no trailing spaces.
    row += line.Flags.empty() ? line.What : Padded(line.What, whatWidth) + "  " + Joined(line.Flags, " ");
    text += row + "\n";
  }
}

}  // namespace

std::string KdbSchemaText(const TKDBTableMetadata& table) {
  const auto fields = FieldLines(table);
  const auto indexes = IndexLines(table.FIndexDefs);
  size_t nameWidth = 0;
  size_t whatWidth = 0;
  // Both sections are measured together so that their columns line up.
  for (const auto* lines : {&fields, &indexes}) {
    for (const auto& line : *lines) {
      nameWidth = std::max(nameWidth, Utf8Length(line.Name));
      whatWidth = std::max(whatWidth, Utf8Length(line.What));
    }
  }
  std::string text;
  AppendSection(text, "Fields:", fields, nameWidth, whatWidth);
  AppendSection(text, "Indexes:", indexes, nameWidth, whatWidth);
  return text;
}
