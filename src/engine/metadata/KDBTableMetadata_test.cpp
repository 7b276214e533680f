/*
 * Checks the stored form of TKDBTableMetadata and the behaviour of CreateTableDefs. BuildRichTable
 * assembles a table with one field per declared type, several defaults, three indexes and four
 * constraints. The tests save it with SavedBytes, reload it with LoadBytes and compare the two,
 * check the exact bytes of a small table, and cut or damage the stream to show that loading ends
 * in engine exceptions. A fixture drives CreateTableDefs with a counter that hands out object IDs
 * 1, 2, 3 and so on.
 */
#include "engine/metadata/KDBTableMetadata.h"

#include <gtest/gtest.h>

#include <limits>

#include "KDBRaised.h"

#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBMetaTestSupport.h"

namespace {

// Strings get 10 characters, byte types 8 bytes and GUID 38; every other type takes no declared
// size.
int32_t DeclaredSize(TKDBAdvancedFieldType type) {
  if (type == aftGuid) return 38;
  if (IsStringAdvancedType(type)) return 10;
  if (IsBytesAdvancedType(type)) return 8;
  return 0;
}

// A table with a field of every declared type, defaults of several kinds, indexes with
// descending and case-insensitive columns, a temporary index and one constraint of each kind.
void BuildRichTable(TKDBTableMetadata& table) {
  table.FTableName = "příjem";
  // Field names and IDs follow the type number: type 7 becomes F7 with ID 1007, which is how the
  // check on F7 later links to column 1007.
  for (int t = aftChar; t < KDBAdvancedFieldTypeCount; ++t) {
    const auto type = static_cast<TKDBAdvancedFieldType>(t);
    TKDBFieldDef* def = table.FFieldDefs.AddFieldDef("F" + std::to_string(t), type, DeclaredSize(type));
    def->FObjectID = 1000 + t;
  }
  TKDBFieldDefs& fields = table.FFieldDefs;
  // A non-ASCII name exercises the stored text; the ByName index and the NOT NULL constraint refer
  // to this field.
  fields.GetFieldDef(0)->FName = "Název";
  // Defaults are set as narrow text, integer, extended and wide values, so each stored value form
  // gets written; the CURRENT_DATE text goes on the DATE field F25.
  TKDBVariant value(bftVarchar);
  value.SetAsAnsiString("CURRENT_DATE");
  fields.GetFieldDefByName("F25")->SetDefaultValue(value);  // DATE
  value.SetAsAnsiString("Šťovík");
  fields.GetFieldDef(0)->SetDefaultValue(value);
  TKDBVariant number(bftSignedInt32);
  number.SetAsInteger(-7);
  fields.GetFieldDefByName("F7")->SetDefaultValue(number);
  TKDBVariant real(bftExtended);
  real.SetAsExtended(2.5L);
  fields.GetFieldDefByName("F22")->SetDefaultValue(real);
  TKDBVariant wide(bftWideVarchar);
  wide.SetAsWideString(u"žluť");
  fields.GetFieldDefByName("F4")->SetDefaultValue(wide);
  // The autoinc settings sit at extremes, a negative step and the smallest int64 as minimum, so
  // the 64-bit values must survive the round trip unchanged.
  TKDBFieldDef* autoinc = fields.GetFieldDefByName("F16");
  autoinc->FAutoincIncrement = -2;
  autoinc->FAutoincInitialValue = 1000;
  autoinc->FAutoincMinValue = std::numeric_limits<int64_t>::min();
  autoinc->FAutoincMaxValue = 0;
  autoinc->FAutoincCycled = true;
  TKDBFieldDef* blob = fields.GetFieldDefByName("F31");
  blob->FBLOBCompressionAlgorithm = 2;
  blob->FBLOBCompressionMode = 9;
  blob->FBLOBBlockSize = 65536;
  // Offsets are laid out before indexes and constraints refer to the fields.
  fields.RecalcFieldOffsets();

  TKDBIndexDef* primary = table.FIndexDefs.AddCreated();
  primary->FName = "PK";
  primary->FObjectID = 2000;
  primary->FPrimary = primary->FUnique = true;
  primary->FRootPageNo = 12;
  primary->AssignByNames({"F7"}, {"ASC"}, {"CASE"});
  TKDBIndexDef* byName = table.FIndexDefs.AddCreated();
  byName->FName = "ByName";
  byName->FObjectID = 2001;
  byName->FRootPageNo = 13;
  byName->AssignByNames({"Název", "F25"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"});
  byName->Column(0).FMaxIndexedSize = 40;
  TKDBIndexDef* temporary = table.FIndexDefs.AddCreated();
  temporary->FName = "Temp";
  temporary->FTemporary = true;
  // The temporary index gets neither an object ID nor a root page; the round-trip test expects it
  // to be left out of the stored form.
  temporary->AssignByNames({"F2"}, {"ASC"}, {"CASE"});

  // The primary key constraint comes from the index, with object ID 3000, and arrives already
  // linked, which is why the loop below starts at 1.
  table.AddConstraintFromIndex(*primary, [] { return 3000; });
  table.FConstraintDefs.AddNotNull()->FColumnName = "Název";
  TKDBConstraintDefCheck* check = table.FConstraintDefs.AddCheck();
  check->FColumnName = "F7";
  check->FMinValue->SetAsInteger(-100);
  check->FMaxValue->SetAsInteger(100);
  TKDBConstraintDefUnique* unique = table.FConstraintDefs.AddUnique();
  unique->FName = "UQ";
  unique->FIndexName = "ByName";
  for (int32_t i = 1; i < table.FConstraintDefs.GetCount(); ++i) table.LinkObjectId(*table.FConstraintDefs.GetConstraintDef(i));
  // A fixed number source keeps the generated names the same from run to run.
  table.FillConstraintAutoNames([] { return 1; });
}

// Loading must consume exactly the stored length, and saving the loaded copy must give the same
// bytes again.
TEST(KDBTableMetadata, RoundTripOfEveryFieldTypeIndexAndConstraint) {
  TKDBTableMetadata table;
  BuildRichTable(table);
  const TBytes bytes = SavedBytes(table);

  TKDBTableMetadata loaded;
  EXPECT_EQ(LoadBytes(loaded, bytes), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(SavedBytes(loaded), bytes);

  ASSERT_EQ(loaded.FFieldDefs.GetCount(), table.FFieldDefs.GetCount());
  for (int32_t i = 0; i < table.FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& a = *table.FFieldDefs.GetFieldDef(i);
    const TKDBFieldDef& b = *loaded.FFieldDefs.GetFieldDef(i);
    EXPECT_EQ(b.FName, a.FName);
    EXPECT_EQ(b.FAdvancedFieldType, a.FAdvancedFieldType) << a.FName;
    EXPECT_EQ(b.FBaseFieldType, a.FBaseFieldType) << a.FName;
    // computed on load, never stored
    EXPECT_EQ(b.FMemoryDataSize, a.FMemoryDataSize) << a.FName;
    EXPECT_EQ(b.FDiskDataSize, a.FDiskDataSize) << a.FName;
    EXPECT_EQ(b.FMemoryOffset, a.FMemoryOffset) << a.FName;
    EXPECT_EQ(b.FDiskOffset, a.FDiskOffset) << a.FName;
    EXPECT_EQ(b.DefaultValue().AsAnsiString(), a.DefaultValue().AsAnsiString()) << a.FName;
  }
  const TKDBFieldDefs& fields = loaded.FFieldDefs;
  EXPECT_EQ(fields.GetFieldDefByName("F25")->DefaultValue().AsAnsiString(), "CURRENT_DATE");
  // The lookup for "název" finds "Název", so field lookup ignores case for non-ASCII letters too.
  EXPECT_EQ(fields.GetFieldDefByName("název")->DefaultValue().AsAnsiString(), "Šťovík");
  EXPECT_EQ(fields.GetFieldDefByName("F4")->DefaultValue().AsWideString(), u"žluť");
  EXPECT_EQ(fields.GetFieldDefByName("F7")->DefaultValue().AsInteger(), -7);
  EXPECT_EQ(fields.GetFieldDefByName("F22")->DefaultValue().AsExtended(), 2.5L);
  EXPECT_TRUE(fields.GetFieldDefByName("F8")->DefaultValue().IsNull());
  EXPECT_EQ(fields.GetFieldDefByName("F16")->FAutoincMinValue, std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(fields.GetFieldDefByName("F16")->FAutoincCycled);
  EXPECT_EQ(fields.GetFieldDefByName("F31")->FBLOBBlockSize, 65536);
  EXPECT_EQ(fields.GetMemoryRecordBufferSize(), table.FFieldDefs.GetMemoryRecordBufferSize());

  ASSERT_EQ(loaded.FIndexDefs.GetCount(), 2);  // the temporary index stays behind
  // "BYNAME" finds ByName, so index names also match without regard to case.
  const TKDBIndexDef& byName = *loaded.FIndexDefs.GetIndexDefByName("BYNAME");
  EXPECT_EQ(byName.Column(0).FFieldName, "Název");
  EXPECT_TRUE(byName.Column(0).FCaseInsensitive);
  EXPECT_TRUE(byName.Column(1).FDescending);
  EXPECT_EQ(byName.Column(0).FMaxIndexedSize, 40);

  ASSERT_EQ(loaded.FConstraintDefs.GetCount(), 4);
  // The primary key got C_PK$F7, and the NOT NULL constraint got a name built from the table and
  // column names.
  EXPECT_EQ(loaded.FConstraintDefs.GetDef(0)->FName, "C_PK$F7");
  EXPECT_EQ(loaded.FConstraintDefs.GetDef(1)->FName, "$C_NotNull$příjem$Název");
  const auto& check = dynamic_cast<const TKDBConstraintDefCheck&>(*loaded.FConstraintDefs.GetConstraintDef(2));
  EXPECT_EQ(check.FColumnObjectID, 1007);
  EXPECT_EQ(check.FMaxValue->AsInteger(), 100);
  const auto& unique = dynamic_cast<const TKDBConstraintDefUnique&>(*loaded.FConstraintDefs.GetConstraintDef(3));
  EXPECT_EQ(unique.FIndexObjectID, 2001);
  ASSERT_EQ(unique.Columns.size(), 2u);
  // Column 1 of the unique constraint is F25, the index's second field, hence ID 1025.
  EXPECT_EQ(unique.Columns[1].ColumnObjectID, 1025);
}

// The first differing offset, for a readable failure.
std::string FirstDifference(const TBytes& actual, const TBytes& expected) {
  for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    if (actual[i] != expected[i])
      return "offset " + std::to_string(i) + ": " + std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
  }
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

// A two-field table with one index and two constraints, checked byte for byte so that any change
// to the stored layout fails here.
TEST(KDBTableMetadata, StoredBytesOfASmallTable) {
  TKDBTableMetadata table;
  table.FTableName = "T";
  table.FFieldDefs.AddFieldDef("Id", aftInteger)->FObjectID = 5;
  TKDBFieldDef* name = table.FFieldDefs.AddFieldDef("Nm", aftString, 3);
  name->FObjectID = 6;
  TKDBVariant x(bftVarchar);
  x.SetAsAnsiString("x");
  name->SetDefaultValue(x);
  TKDBIndexDef* primary = table.FIndexDefs.AddCreated();
  primary->FName = "PK";
  primary->FObjectID = 7;
  primary->FPrimary = primary->FUnique = true;
  primary->FRootPageNo = 9;
  primary->AssignByNames({"Id"}, {"DESC"}, {"CASE"});
  TKDBConstraintDefNotNull* notNull = table.FConstraintDefs.AddNotNull();
  notNull->FName = "NN";
  notNull->FObjectID = 8;
  notNull->FTableName = "T";
  notNull->FColumnName = "Id";
  table.LinkObjectId(*notNull);
  table.AddConstraintFromIndex(*primary, [] { return 10; });

  constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
  // The first field is traced as follows: count at 0..3, name length at 4 and the name at 5..6, ID
  // at 7..10, base type at 11, declared type at 12 and size at 13..16. Then come the increment at
  // 17..24, two more 64-bit values at 25..40, the maximum at 41..48, the cycled flag at 49, and
  // the default's type and null flag at 50 and 51.
  TStoredBytes expected;
  expected.I32(2)                                                     // field count
      .ShortString("Id").I32(5)                                       // name, object ID
      .U8(bftSignedInt32).U8(aftInteger).I32(0)                       // types, size
      .I64(1).I64(0).I64(0).I64(max64).U8(0)                          // autoinc
      .U8(bftUnknown).U8(0xFF)                                        // default: NULL
      .ShortString("Nm").I32(6)
      .U8(bftVarchar).U8(aftString).I32(3)
      .I64(1).I64(0).I64(0).I64(max64).U8(0)
      .U8(bftVarchar).U8(0).I32(2).Text("x").U8(0)                    // default 'x'
      .I32(1)                                                         // index count
      .ShortString("PK").I32(7)
      .U8(itBTree).U8(1).U8(1).I32(1).I32(9)                          // type, unique, primary, columns, root
      .ShortString("Id").U8(1).U8(0).I32(20)                          // descending, case-sensitive
      .I32(2)                                                         // constraint count
      .U8(ctNotNull).ShortString("NN").I32(8)
      .I32(-1).I32(-1).I32(5)                                         // schema, table, column IDs
      .U8(1).U8(0)                                                    // schema name: L + 1, L
      .U8(2).U8(1).Text("T")                                          // table name
      .U8(3).U8(2).Text("Id")                                         // column name
      .U8(ctPK).ShortString("C_PK$Id").I32(10)
      .I32(-1).I32(-1).I32(7)                                         // schema, table, index IDs
      .I32(1).U8(0)                                                   // schema name: int32 L + 1, L
      .I32(2).U8(1).Text("T")
      .I32(3).U8(2).Text("PK")
      .I32(1).I32(5).I32(3).U8(2).Text("Id");                         // one column: ID, name
  const TBytes actual = SavedBytes(table);
  // FirstDifference names the first offset that differs, instead of printing two long byte lists.
  EXPECT_EQ(actual, expected.Bytes()) << FirstDifference(actual, expected.Bytes());

  // The offsets a reader of the file relies on.
  EXPECT_EQ(actual[4], 2);                                    // first field's name length
  EXPECT_EQ(KDBGetLE<int32_t>(&actual[7]), 5);                // its object ID
  EXPECT_EQ(actual[11], bftSignedInt32);
  EXPECT_EQ(KDBGetLE<int64_t>(&actual[17]), 1);               // autoinc increment
  EXPECT_EQ(KDBGetLE<int64_t>(&actual[41]), max64);           // autoinc maximum
  EXPECT_EQ(actual[50], bftUnknown);                          // default type
  EXPECT_EQ(actual[51], 0xFF);                                // default is NULL
}

// Every cut shorter than the full stream, including zero bytes, must raise EKDBException rather
// than load.
TEST(KDBTableMetadata, EveryTruncationFails) {
  TKDBTableMetadata table;
  BuildRichTable(table);
  const TBytes bytes = SavedBytes(table);
  for (size_t size = 0; size < bytes.size(); ++size) {
    TKDBTableMetadata loaded;
    try {
      LoadBytes(loaded, TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
      ADD_FAILURE() << "a stream cut to " << size << " bytes loaded";
    } catch (const EKDBException&) {
    }
  }
}

// Loading stops inside the third field. The list keeps the two definitions that were read in full,
// while LoadedItemCount still reports the count read from the stream.
TEST(KDBTableMetadata, AFailedLoadKeepsTheDefinitionsReadWhole) {
  TKDBTableMetadata table;
  BuildRichTable(table);
  TKDBFieldDefs& fields = table.FFieldDefs;
  const TBytes bytes = SavedBytes(fields);
  TKDBFieldDefs firstTwo;
  firstTwo.Assign(fields);
  while (firstTwo.GetCount() > 2) firstTwo.Delete(2);
  // Matches the full list's bytes up to the end of field 1, because both begin with a 4-byte count
  // followed by the same two fields.
  const size_t twoFieldsSize = SavedBytes(firstTwo).size();  // the count and two fields

  // Two bytes past twoFieldsSize, the stream holds the third name's length byte and one of its two
  // name bytes, so the read at twoFieldsSize + 1 gets 1 of 2 bytes.
  TKDBFieldDefs loaded;
  // cut inside the third field's name
  EXPECT_EQ(KDBRaisedBy([&] { LoadBytes(loaded, TBytes(bytes.begin(), bytes.begin() + twoFieldsSize + 2)); }), (TKDBRaised{10603, "Cannot read from stream. Position = " + std::to_string(twoFieldsSize + 1) +
                     ", Stream size = " + std::to_string(twoFieldsSize + 2) +
                     ", Block size = 2, Bytes Read = 1 - Native error: 10603"}));
  EXPECT_EQ(loaded.LoadedItemCount(), fields.GetCount());
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetFieldDef(1)->FName, fields.GetFieldDef(1)->FName);
}

// Each byte in turn is flipped, zeroed, set to 0x7F or incremented. A load that succeeds must also
// save, every failure must be an EKDBException, and any other std::exception fails the test.
TEST(KDBTableMetadata, DamagedStoredFormsEndInEngineErrors) {
  TKDBTableMetadata table;
  BuildRichTable(table);
  const TBytes bytes = SavedBytes(table);
  uint8_t (*const mutations[])(uint8_t) = {[](uint8_t b) { return static_cast<uint8_t>(b ^ 0xFF); },
                                           [](uint8_t) { return static_cast<uint8_t>(0x00); },
                                           [](uint8_t) { return static_cast<uint8_t>(0x7F); },
                                           [](uint8_t b) { return static_cast<uint8_t>(b + 1); }};
  int32_t refused = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (const auto& mutate : mutations) {
      TBytes damaged = bytes;
      damaged[at] = mutate(damaged[at]);
      // Zeroing a zero byte, for instance, changes nothing and would only load the original again.
      if (damaged == bytes) continue;
      TKDBTableMetadata loaded;
      try {
        LoadBytes(loaded, damaged);
        SavedBytes(loaded);  // whatever loaded can be stored again
      } catch (const EKDBException&) {
        ++refused;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "byte " << at << ": " << e.what();
      }
    }
  }
  // At least one of the damages must actually be caught.
  EXPECT_GT(refused, 0);
}

// The field list has the same layout as in StoredBytesOfASmallTable, except that its default is
// the integer 5.
TEST(KDBTableMetadata, ImpossibleStoredValuesAreRefused) {
  struct Case {
    size_t At;  // offset in the stored bytes of the small field list below
    uint8_t Value;
    int32_t Code;
    std::string Message;
  };
  TKDBFieldDefs fields;
  fields.AddFieldDef("Id", aftInteger)->FObjectID = 5;
  TKDBVariant five(bftSignedInt32);
  five.SetAsInteger(5);
  fields.GetFieldDef(0)->SetDefaultValue(five);
  const TBytes bytes = SavedBytes(fields);
  // Byte 3 is the high byte of the count 1, so 0x80 gives 0x80000001 = -2147483647. Byte 16 is the
  // high byte of the size 0, giving 0xFF000000 = -16777216. Bytes 11 and 12 are the two type bytes
  // and byte 50 is the default's type. Byte 52 starts the default's 4-byte length, which must
  // match the 4 bytes of its integer type.
  const Case cases[] = {
      {3, 0x80, 10701, "Invalid count -2147483647 in table metadata at position 0"},
      {11, 26, 10706, "Unknown field type 26 of field 'Id' in table metadata"},
      {11, 0, 30050, "Unknown DataType: 'Unknown'"},
      {12, 37, 10707, "Unknown declared type 37 of field 'Id' in table metadata"},
      {16, 0xFF, 10710, "Invalid size -16777216 of field 'Id' in table metadata"},
      {50, 40, 10708, "Invalid stored value in table metadata: type 40, size 4"},
      {52, 2, 10708, "Invalid stored value in table metadata: type 7, size 2"},
  };
  for (const Case& c : cases) {
    TBytes damaged = bytes;
    damaged[c.At] = c.Value;
    TKDBFieldDefs loaded;
    EXPECT_EQ(KDBRaisedBy([&] { LoadBytes(loaded, damaged); }), (TKDBRaised{c.Code, c.Message + " - Native error: " + std::to_string(c.Code)}));
  }
}

// The fixture's lists stay as given; CreateTableDefs copies them into Table.
class TCreateTableDefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fields.AddFieldDef("Id", aftAutoInc);
    Fields.AddFieldDef("EAN", aftString, 13);
    TKDBIndexDef* primary = Indexes.AddCreated();
    primary->FName = "PK";
    primary->FPrimary = true;
    primary->AssignByNames({"Id"}, {"ASC"}, {"CASE"});
    Indexes.AddCreated()->AssignByNames({"EAN"}, {"ASC"}, {"NO_CASE"});
    Indexes.GetIndexDef(1)->FName = "ByEAN";
    Constraints.AddPK()->FIndexName = "PK";
    Constraints.AddNotNull()->FColumnName = "EAN";
    TKDBConstraintDefCheck* check = Constraints.AddCheck();
    check->FName = "Positive";
    check->FColumnName = "Id";
    check->FMinValue->SetAsInteger(1);
    Table.FTableName = "Prijem";
  }

  // Each call of the returned function draws the next ID, so LastObjectId tells how many IDs were
  // drawn.
  TKDBNewObjectId Counter() {
    return [this] { return ++LastObjectId; };
  }

  TKDBFieldDefs Fields;
  TKDBIndexDefs Indexes;
  TKDBConstraintDefs Constraints;
  TKDBTableMetadata Table;
  int32_t LastObjectId = 0;
};

// IDs 1 and 2 go to the fields, 3 and 4 to the indexes and 5 to 7 to the constraints. EAN's memory
// offset of 5 is the 1-byte bitmap plus the 4-byte Id.
TEST_F(TCreateTableDefsTest, DefinitionsGetIdsInOrderAndConstraintsAreLinkedAndNamed) {
  Constraints.GetDef(0)->FName = "C_PK$Id";
  Table.CreateTableDefs(Fields, Indexes, Constraints, Counter(), KDBErrDiskTableConstraintNotImplemented);
  EXPECT_EQ(Table.FFieldDefs.GetDef(0)->FObjectID, 1);
  EXPECT_EQ(Table.FFieldDefs.GetDef(1)->FObjectID, 2);
  EXPECT_EQ(Table.FFieldDefs.GetFieldDef(1)->FMemoryOffset, 5);
  EXPECT_EQ(Table.FIndexDefs.GetDef(0)->FObjectID, 3);
  EXPECT_EQ(Table.FIndexDefs.GetDef(1)->FObjectID, 4);
  const auto& pk = dynamic_cast<const TKDBConstraintDefPrimary&>(*Table.FConstraintDefs.GetConstraintDef(0));
  EXPECT_EQ(pk.FObjectID, 5);
  EXPECT_EQ(pk.FTableName, "Prijem");
  EXPECT_EQ(pk.FIndexObjectID, 3);
  ASSERT_EQ(pk.Columns.size(), 1u);
  // The primary key is linked to field ID 1 through index ID 3.
  EXPECT_EQ(pk.Columns[0].ColumnObjectID, 1);
  const auto& notNull = dynamic_cast<const TKDBConstraintDefNotNull&>(*Table.FConstraintDefs.GetConstraintDef(1));
  EXPECT_EQ(notNull.FObjectID, 6);
  EXPECT_EQ(notNull.FName, "$C_NotNull$Prijem$EAN");
  EXPECT_EQ(notNull.FTableName, "Prijem");
  EXPECT_EQ(notNull.FColumnObjectID, 2);
  EXPECT_EQ(Table.FConstraintDefs.GetDef(2)->FName, "Positive");
  EXPECT_EQ(Table.FConstraintDefs.GetDef(2)->FObjectID, 7);
  EXPECT_EQ(Fields.GetDef(0)->FObjectID, -1);  // the given lists stay as they were
}

// The FK type is refused before any copy. The second failure happens after copying has begun, and
// all three lists still end up empty.
TEST_F(TCreateTableDefsTest, FailuresLeaveNoDefinitions) {
  Constraints.GetDef(0)->FName = "C_PK$Id";
  Constraints.Add(std::make_unique<TKDBConstraintDef>(ctFK));
  const TKDBErrorCode& onDisk = KDBErrDiskTableConstraintNotImplemented;
  const TKDBErrorCode& inMemory = KDBErrMemoryTableConstraintNotImplemented;
  EXPECT_EQ(KDBRaisedBy([&] { Table.CreateTableDefs(Fields, Indexes, Constraints, Counter(), onDisk); }),
            (TKDBRaised{30040, "Not implemented yet - Native error: 30040"}));
  EXPECT_EQ(LastObjectId, 0);  // refused before any ID was drawn

  Constraints.Delete(3);
  Constraints.GetDef(0)->FName = "";  // an unnamed PK cannot be named automatically
  EXPECT_EQ(KDBRaisedBy([&] { Table.CreateTableDefs(Fields, Indexes, Constraints, Counter(), inMemory); }),
            (TKDBRaised{30038, "Not implemented yet - Native error: 30038"}));
  EXPECT_EQ(Table.FFieldDefs.GetCount() + Table.FIndexDefs.GetCount() + Table.FConstraintDefs.GetCount(), 0);

  // "ean" collides with "EAN", so duplicate field names are detected without regard to case.
  Fields.AddFieldDef("ean", aftInteger);
  EXPECT_EQ(KDBRaisedBy([&] { Table.CreateTableDefs(Fields, Indexes, Constraints, Counter(), inMemory); }),
            (TKDBRaised{10424, "Duplicate field name ean - Native error: 10424"}));
}

}  // namespace
