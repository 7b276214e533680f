/*
 * Checks that KdbSchemaText renders a table's fields and indexes as aligned columns carrying the
 * flags that create-table accepts. FromArguments builds the definitions by parsing create-table
 * argument texts. Created copies them into a table the way a stored table has them. Both forms
 * must render the same text, so object IDs and linked constraints leave no trace in it.
 */
#include "tools/kdb/KdbSchemaText.h"

#include <gtest/gtest.h>

#include "engine/base/KDBErrorCodes.h"
#include "engine/metadata/KDBTableMetadata.h"
#include "tools/kdb/KdbFieldArguments.h"

namespace {

// The definitions create-table would make of the arguments.
void FromArguments(const std::vector<std::string>& fieldArgs, const std::vector<std::string>& indexArgs,
                   TKDBTableMetadata& table) {
  std::string error;
  std::vector<TKdbFieldArgument> fields;
  for (const auto& arg : fieldArgs) fields.push_back(std::move(*KdbParseFieldArgument(arg, error)));
  std::vector<std::unique_ptr<TKDBIndexDef>> indexes;
  for (const auto& arg : indexArgs) indexes.push_back(KdbParseIndexArgument(arg, error));
  // ASSERT_TRUE in a void helper only returns from the helper, not from the test; the parser's
  // error text is streamed with the failure.
  ASSERT_TRUE(KdbBuildTableDefinition(std::move(fields), std::move(indexes), table, error)) << error;
}

// As a stored table has them: object IDs given, constraints linked and named.
void Created(const TKDBTableMetadata& source, TKDBTableMetadata& table) {
  // The lambda hands out object IDs from 100 upward, one per call, so every created definition
  // gets its own ID.
  int32_t nextId = 100;
  // The expected text never shows the table name, so this name cannot change the output.
  table.FTableName = "příjem";
  table.CreateTableDefs(
      source.FFieldDefs, source.FIndexDefs, source.FConstraintDefs, [&] { return nextId++; },
      KDBErrDiskTableConstraintNotImplemented);
}

TEST(KdbSchemaText, FieldsAndIndexesInColumnsWithTheFlagsCreateTableTakes) {
  TKDBTableMetadata source;
  FromArguments({"EAN:STRING(20):required", "Název:STRING(60)", "Poslední příjem:DATE:required", "Cena:FLOAT",
                 "Id:GUID", "Foto:GRAPHIC"},
                {"ByEAN:EAN:unique:ci", "ByName:Název;Poslední příjem:desc", "PK:Id:primary"}, source);
  // Columns that differ, as another program may have made them, and a session's temporary index.
  auto* mixed = source.FIndexDefs.AddCreated();
  // The columns differ in direction and case, which a single set of index flags cannot state. Each
  // column therefore carries its own: DESC with CASE gives "EAN(desc)", and ASC with NO_CASE gives
  // "Název(ci)".
  mixed->FName = "Mixed";
  mixed->AssignByNames({"EAN", "Název"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"});
  auto* temporary = source.FIndexDefs.AddCreated();
  temporary->FName = "Temp";
  temporary->AssignByNames({"EAN"}, {"ASC"}, {"CASE"});
  // The expected text has no line for this index: a temporary index is not listed.
  temporary->FTemporary = true;

  // Each column is as wide as its longest entry plus two, counted in characters. "Poslední příjem"
  // (15) makes the name column 17 wide, and "Název;Poslední příjem" (21) makes the second column
  // 23. A GUID shows as GUID(38), and a row with no flags has no trailing spaces.
  const std::string expected =
      "Fields:\n"
      "  EAN              STRING(20)             required\n"
      "  Název            STRING(60)\n"
      "  Poslední příjem  DATE                   required\n"
      "  Cena             FLOAT\n"
      "  Id               GUID(38)\n"
      "  Foto             GRAPHIC\n"
      "Indexes:\n"
      "  ByEAN            EAN                    unique ci\n"
      "  ByName           Název;Poslední příjem  desc\n"
      "  PK               Id                     primary\n"
      "  Mixed            EAN(desc);Název(ci)\n";
  EXPECT_EQ(KdbSchemaText(source), expected);
  TKDBTableMetadata created;
  Created(source, created);
  EXPECT_EQ(KdbSchemaText(created), expected);
}

TEST(KdbSchemaText, ATableWithoutIndexesSaysSo) {
  TKDBTableMetadata table;
  FromArguments({"N:INTEGER"}, {}, table);
  // With one name of one character, the name column is 1 + 2 wide, so "N" is followed by two
  // spaces.
  EXPECT_EQ(KdbSchemaText(table), "Fields:\n  N  INTEGER\nIndexes: none\n");
}

}  // namespace
