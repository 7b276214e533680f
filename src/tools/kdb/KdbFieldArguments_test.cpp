/*
 * Tests for the kdb field and index argument parsers and the table assembly, written as tables of
 * cases. Each case runs under SCOPED_TRACE of its argument. The error cases match an expected
 * fragment anywhere in the error text, so a case may give only the distinctive part of the
 * message. Build parses argument texts and passes them to KdbBuildTableDefinition, answering the
 * error text, which is empty on success.
 */
#include "tools/kdb/KdbFieldArguments.h"

#include <gtest/gtest.h>

#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBTableMetadata.h"

namespace {

// One accepted field argument with the name, type, declared size and required flag that it must
// produce.
struct TFieldCase {
  std::string Argument;
  std::string Name;
  TKDBAdvancedFieldType Type;
  int32_t Size;
  bool Required;
};

// The field's base type and memory size must agree with the engine's own functions for the parsed
// type. The cases show type aliases, lower-case flags, GUID with and without a size, and the
// largest size.
TEST(KdbFieldArguments, FieldArgumentsGiveDefinitionsWithTheirLayoutSizes) {
  const std::vector<TFieldCase> cases = {
      {"Název:STRING(40)", "Název", aftString, 40, false},
      {"Poslední příjem:date:required", "Poslední příjem", aftDate, 0, true},
      {"EAN:VARCHAR(20):REQUIRED", "EAN", aftString, 20, true},
      {"Pozn:WIDESTRING(10)", "Pozn", aftWideString, 10, false},
      {"Kód:BYTES(16)", "Kód", aftBytes, 16, false},
      {"Id:GUID", "Id", aftGuid, 38, false},
      {"Id:GUID(40)", "Id", aftGuid, 40, false},
      {"Cena:FLOAT", "Cena", aftDouble, 0, false},
      {"Malé:SHORTINT", "Malé", aftShortint, 0, false},
      {"Obrázek:GRAPHIC", "Obrázek", aftGraphic, 0, false},
      {"Max:STRING(65535)", "Max", aftString, 65535, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Argument);
    std::string error;
    const auto field = KdbParseFieldArgument(c.Argument, error);
    ASSERT_TRUE(field) << error;
    EXPECT_EQ(field->Def->FName, c.Name);
    EXPECT_EQ(field->Def->FAdvancedFieldType, c.Type);
    EXPECT_EQ(field->Def->FBaseFieldType, AdvancedToBaseFieldType(c.Type));
    EXPECT_EQ(field->Def->FFieldSize, c.Size);
    EXPECT_EQ(field->Def->FMemoryDataSize, GetBaseFieldDataSize(field->Def->FBaseFieldType, c.Size));
    EXPECT_EQ(field->Required, c.Required);
  }
}

// A rejected argument and a fragment that its error text must contain.
struct TBadCase {
  std::string Argument;
  std::string Error;
};

// The last case shows that a repeated :required is refused by the piece count, not as an unknown
// flag.
TEST(KdbFieldArguments, MalformedFieldArgumentsAreNamed) {
  const std::vector<TBadCase> cases = {
      {"Název", "a field is NAME:TYPE[(SIZE)][:required], not 'Název'"},
      {":INTEGER", "a field has no name"},
      {std::string(256, 'x') + ":INTEGER", "is longer than 255 bytes"},
      {"X:NUMBER", "unknown field type 'NUMBER' of field 'X'"},
      {"X:", "unknown field type '' of field 'X'"},
      {"X:STRING", "field 'X' of type STRING needs a size, as in STRING(40)"},
      {"X:INTEGER(4)", "field 'X' of type INTEGER takes no size"},
      {"X:STRING(0)", "the size of field 'X' must be a whole number from 1 to 65535 in brackets, not '(0)'"},
      {"X:STRING(65536)", "not '(65536)'"},
      {"X:STRING(-1)", "not '(-1)'"},
      {"X:STRING(4", "not '(4'"},
      {"X:STRING(4)x", "not '(4)x'"},
      {"X:STRING()", "not '()'"},
      {"X:INTEGER:notnull", "field 'X': unknown flag 'notnull' (only :required is known)"},
      {"X:INTEGER:required:required", "a field is NAME:TYPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Argument);
    std::string error;
    EXPECT_FALSE(KdbParseFieldArgument(c.Argument, error));
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
}

// One index argument with its expected column names and the flag values that every column and the
// index must carry.
struct TIndexCase {
  std::string Argument;
  std::vector<std::string> Fields;
  bool Unique, Primary, CaseInsensitive, Descending;
};

// The flags are given in mixed case and order. ci and desc must appear on every column, and
// primary must also set unique.
TEST(KdbFieldArguments, IndexFlagsApplyToEveryColumn) {
  const std::vector<TIndexCase> cases = {
      {"ByEAN:EAN", {"EAN"}, false, false, false, false},
      {"ByName:Název;Poslední příjem:unique:ci:desc", {"Název", "Poslední příjem"}, true, false, true, true},
      {"K:A;B:DESC", {"A", "B"}, false, false, false, true},
      {"PK:Id:primary", {"Id"}, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Argument);
    std::string error;
    const auto index = KdbParseIndexArgument(c.Argument, error);
    ASSERT_TRUE(index) << error;
    EXPECT_EQ(index->FUnique, c.Unique);
    EXPECT_EQ(index->FPrimary, c.Primary);
    ASSERT_EQ(index->ColumnCount(), static_cast<int32_t>(c.Fields.size()));
    for (int32_t i = 0; i < index->ColumnCount(); ++i) {
      EXPECT_EQ(index->Column(i).FFieldName, c.Fields[static_cast<size_t>(i)]);
      EXPECT_EQ(index->Column(i).FCaseInsensitive, c.CaseInsensitive);
      EXPECT_EQ(index->Column(i).FDescending, c.Descending);
    }
  }
}

// An empty field list and an empty piece inside the list are both refused, and so is a flag
// repeated in another letter case.
TEST(KdbFieldArguments, MalformedIndexArgumentsAreNamed) {
  const std::vector<TBadCase> cases = {
      {"ByEAN", "an index is NAME:FIELD[;FIELD...][:unique][:ci][:desc], not 'ByEAN'"},
      {":EAN", "an index has no name"},
      {"I:", "index 'I' has an empty field name in ''"},
      {"I:A;;B", "index 'I' has an empty field name in 'A;;B'"},
      {"I:A:upper", "index 'I': unknown or repeated flag 'upper'"},
      {"I:A:ci:CI", "index 'I': unknown or repeated flag 'CI'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Argument);
    std::string error;
    EXPECT_FALSE(KdbParseIndexArgument(c.Argument, error));
    EXPECT_NE(error.find(c.Error), std::string::npos) << error;
  }
}

// Builds a table from argument texts; the error, empty when it was built.
std::string Build(const std::vector<std::string>& fieldArgs, const std::vector<std::string>& indexArgs,
                  TKDBTableMetadata& table) {
  std::string error;
  std::vector<TKdbFieldArgument> fields;
  // Each text here must parse, because the result is dereferenced without a check.
  for (const auto& arg : fieldArgs) fields.push_back(std::move(*KdbParseFieldArgument(arg, error)));
  std::vector<std::unique_ptr<TKDBIndexDef>> indexes;
  for (const auto& arg : indexArgs) indexes.push_back(KdbParseIndexArgument(arg, error));
  if (!KdbBuildTableDefinition(std::move(fields), std::move(indexes), table, error)) return error;
  return {};
}

TEST(KdbFieldArguments, TableDefinitionHasTheFieldsLaidOutTheIndexesAndANotNullPerRequiredField) {
  TKDBTableMetadata table;
  // The index names "ean" in lower case, and the check below expects the field's spelling "EAN".
  ASSERT_EQ(Build({"EAN:STRING(20):required", "Název:STRING(60)", "DS:DATE:required"}, {"ByEAN:ean:unique:ci"}, table),
            "");
  ASSERT_EQ(table.FFieldDefs.GetCount(), 3);
  // The second field's offset and the buffer size are the sums that the engine's layout gives for
  // STRING(20), STRING(60) and DATE in that order.
  EXPECT_EQ(table.FFieldDefs.GetFieldDef(1)->FMemoryOffset, 1 + 21);
  EXPECT_EQ(table.FFieldDefs.GetMemoryRecordBufferSize(), 1 + 21 + 61 + 4);
  ASSERT_EQ(table.FIndexDefs.GetCount(), 1);
  EXPECT_EQ(table.FIndexDefs.GetIndexDef(0)->FName, "ByEAN");
  EXPECT_EQ(table.FIndexDefs.GetIndexDef(0)->Column(0).FFieldName, "EAN");
  ASSERT_EQ(table.FConstraintDefs.GetCount(), 2);
  std::vector<std::string> required;
  for (int32_t i = 0; i < 2; ++i) {
    const auto* constraint = table.FConstraintDefs.GetConstraintDef(i);
    ASSERT_EQ(constraint->FConstraintType, ctNotNull);
    required.push_back(static_cast<const TKDBConstraintDefNotNull*>(constraint)->FColumnName);
  }
  // The NOT NULL constraints follow the order of the required fields, skipping the optional one.
  EXPECT_EQ(required, (std::vector<std::string>{"EAN", "DS"}));
}

TEST(KdbFieldArguments, TableDefinitionRefusesWhatTheEngineCouldNotCreate) {
  // The repeats here differ only in letter case ("Id" and "ID", "I" and "i"), so name comparison
  // must ignore case.
  const std::vector<std::tuple<std::vector<std::string>, std::vector<std::string>, std::string>> cases = {
      {{}, {}, "a table needs at least one --field"},
      {{"Id:INTEGER", "ID:STRING(4)"}, {}, "field 'ID' is given twice"},
      {{"A:INTEGER"}, {"I:A", "i:A:desc"}, "index 'i' is given twice"},
      {{"A:INTEGER"}, {"I:A;B"}, "index 'I' names field 'B', which the table does not have"},
      {{"A:INTEGER", "B:INTEGER"}, {"P:A:primary", "Q:B:primary"}, "indexes 'P' and 'Q' are both primary"},
  };
  for (const auto& [fields, indexes, expected] : cases) {
    TKDBTableMetadata table;
    EXPECT_EQ(Build(fields, indexes, table), expected);
  }
}

}  // namespace
