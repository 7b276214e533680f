/*
 * Exercises constraint definition lists end to end. A saved list of every kind must load back byte
 * for byte, names too long for their frame and unknown type bytes are refused, and Assign
 * recreates each kind while rejecting duplicate names. Linking resolves index and field object
 * IDs, key indexes yield primary and unique constraints with generated names, and unnamed column
 * constraints receive automatic names. The fixture supplies the fields and indexes that linking
 * and generation resolve against.
 */
#include "engine/metadata/KDBConstraintDef.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"

#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"
#include "engine/metadata/KDBMetaTestSupport.h"

namespace {

TEST(KDBConstraintDefs, EveryKindRoundTrips) {
  // 254 bytes is the largest name the refusal test below shows a one-byte frame accepts, so this
  // name sits exactly on that limit for the NotNull's own name and its table name.
  const std::string longName(254, 'n');
  TKDBConstraintDefs defs;
  TKDBConstraintDefNotNull* notNull = defs.AddNotNull();
  notNull->FName = longName;
  notNull->FObjectID = 21;
  notNull->FTableSchemaName = "dbo";
  notNull->FTableSchemaObjectID = 2;
  notNull->FTableName = longName;
  notNull->FTableObjectID = 3;
  // A column name with a non-ASCII letter must come back unchanged, byte for byte.
  notNull->FColumnName = "Název";
  notNull->FColumnObjectID = 4;
  TKDBConstraintDefCheck* check = defs.AddCheck();
  check->FName = "Kusy1";
  check->FColumnName = "Kusy";
  check->FMinValue->SetAsInteger(1);  // no maximum: NULL
  TKDBConstraintDefPrimary* primary = defs.AddPK();
  primary->FName = std::string(255, 'p');  // the int32 frame holds 256
  primary->FIndexName = "PK";
  primary->FIndexObjectID = 30;
  primary->Columns = {{"A", 5}, {"B", 6}};
  // Everything but the index name keeps its default, so the round trip also covers an almost empty
  // definition.
  defs.AddUnique()->FIndexName = "UQ";

  const TBytes bytes = SavedBytes(defs);
  TKDBConstraintDefs loaded;
  // LoadBytes reports how far the load read; it must consume exactly the saved bytes, no more and
  // no less.
  EXPECT_EQ(LoadBytes(loaded, bytes), static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(loaded.GetCount(), 4);
  // Saving the loaded list again must reproduce the same bytes, so no item was dropped, reordered
  // or altered on the way.
  EXPECT_EQ(SavedBytes(loaded), bytes);

  // A dynamic_cast to a reference throws std::bad_cast when the loaded entry is another class, so
  // the cast itself checks that the right kind was recreated.
  const auto& n = dynamic_cast<const TKDBConstraintDefNotNull&>(*loaded.GetConstraintDef(0));
  EXPECT_EQ(n.FConstraintType, ctNotNull);
  EXPECT_EQ(n.FName, longName);
  EXPECT_EQ(n.FTableName, longName);
  EXPECT_EQ(n.FTableSchemaName, "dbo");
  EXPECT_EQ(n.FColumnName, "Název");
  EXPECT_EQ(n.FTableSchemaObjectID, 2);
  EXPECT_EQ(n.FTableObjectID, 3);
  EXPECT_EQ(n.FColumnObjectID, 4);
  const auto& c = dynamic_cast<const TKDBConstraintDefCheck&>(*loaded.GetConstraintDef(1));
  EXPECT_EQ(c.FMinValue->AsInteger(), 1);
  EXPECT_TRUE(c.FMaxValue->IsNull());
  const auto& p = dynamic_cast<const TKDBConstraintDefPrimary&>(*loaded.GetConstraintDef(2));
  // The primary key's name kept all 255 bytes, which a one-byte frame would have refused.
  EXPECT_EQ(p.FName.size(), 255u);
  EXPECT_EQ(p.FIndexObjectID, 30);
  ASSERT_EQ(p.Columns.size(), 2u);
  EXPECT_EQ(p.Columns[1].ColumnName, "B");
  EXPECT_EQ(p.Columns[1].ColumnObjectID, 6);
  EXPECT_EQ(loaded.GetConstraintDef(3)->FConstraintType, ctUnique);
}

// A one-byte frame holds L + 1, so a 255-byte name of a NotNull or Check constraint does not
// fit; it is refused instead of being stored as a frame of 0.
TEST(KDBConstraintDefs, NamesTooLongForTheirFrameAreRefused) {
  // One byte over the 254 that a one-byte frame can carry.
  const std::string name255(255, 'x');
  TKDBConstraintDefs defs;
  defs.AddCheck()->FColumnName = name255;
  TKDBMemoryStream stream;
  // The Check's column name, not its constraint name, triggers the refusal; the message reports
  // both the length and the limit.
  EXPECT_EQ(KDBRaisedBy([&] { defs.SaveToStream(stream); }), (TKDBRaised{10700, "Name '" + name255 + "' is too long to store: 255 bytes, at most 254 - Native error: 10700"}));
  TKDBConstraintDefs unique;
  // The Unique's name frame allows up to 255 bytes, so 256 is the first length it refuses.
  unique.AddUnique()->FName = std::string(256, 'y');
  EXPECT_EQ(KDBRaisedBy([&] { unique.SaveToStream(stream); }), (TKDBRaised{10700, "Name '" + std::string(256, 'y') + "' is too long to store: 256 bytes, at most 255 - Native error: 10700"}));
}

TEST(KDBConstraintDefs, UnknownTypeByteFailsTheLoad) {
  TKDBConstraintDefs defs;
  defs.AddNotNull()->FName = "NN";
  TBytes bytes = SavedBytes(defs);
  // A foreign-key type byte is refused on loading, the same as a value that matches no kind at
  // all.
  bytes[4] = ctFK;  // the type byte after the count
  TKDBConstraintDefs loaded;
  EXPECT_EQ(KDBRaisedBy([&] { LoadBytes(loaded, bytes); }), (TKDBRaised{30316, "Unknown Constraint Type: '1' - Native error: 30316"}));
  // An arbitrary byte raises the same error code, and the message echoes the value that was read.
  bytes[4] = 9;
  EXPECT_EQ(KDBRaisedBy([&] { LoadBytes(loaded, bytes); }), (TKDBRaised{30316, "Unknown Constraint Type: '9' - Native error: 30316"}));
}

TEST(KDBConstraintDefs, AssignCreatesTheKindOfEachSource) {
  TKDBConstraintDefs source;
  source.AddPK()->FName = "P";
  source.AddUnique()->FName = "U";
  source.AddNotNull();  // unnamed constraints never clash
  TKDBConstraintDefCheck* check = source.AddCheck();
  check->FMaxValue->SetAsAnsiString("z");
  TKDBConstraintDefs copy;
  copy.Assign(source);
  ASSERT_EQ(copy.GetCount(), 4);
  EXPECT_NE(dynamic_cast<TKDBConstraintDefPrimary*>(copy.GetConstraintDef(0)), nullptr);
  EXPECT_EQ(copy.GetConstraintDef(1)->FConstraintType, ctUnique);
  EXPECT_EQ(copy.GetConstraintDef(2)->FConstraintType, ctNotNull);
  EXPECT_EQ(dynamic_cast<TKDBConstraintDefCheck&>(*copy.GetConstraintDef(3)).FMaxValue->AsAnsiString(), "z");

  // A plain base-class definition of the FK kind has no copy path in Assign, so the whole Assign
  // raises 30035.
  source.Add(std::make_unique<TKDBConstraintDef>(ctFK));
  EXPECT_EQ(KDBRaisedBy([&] { copy.Assign(source); }), (TKDBRaised{30035, "Not implemented yet - Native error: 30035"}));
  // Delete(4) removes the FK again, and a NotNull named "p" then clashes with the primary key "P"
  // ignoring case; the error names the later entry.
  source.Delete(4);
  source.AddNotNull()->FName = "p";
  EXPECT_EQ(KDBRaisedBy([&] { copy.Assign(source); }),
            (TKDBRaised{10427, "Duplicate constraint name p - Native error: 10427"}));
  // Index lists apply the same case-insensitive duplicate rule, with their own error code.
  TKDBIndexDefs indexes;
  indexes.AddCreated()->FName = "ByA";
  indexes.AddCreated()->FName = "BYA";
  TKDBIndexDefs indexCopy;
  EXPECT_EQ(KDBRaisedBy([&] { indexCopy.Assign(indexes); }),
            (TKDBRaised{10426, "Duplicate index name BYA - Native error: 10426"}));
}

// Fields A (ID 5) and B (ID 6); PK_AB over A and B (ID 40); UQ_B over "b", written in lower case;
// IX_C, a plain index over C, which is not a field. NewObjectId hands out 100, 101 and so on, in
// order.
class TConstraintLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fields.AddFieldDef("A", aftInteger)->FObjectID = 5;
    Fields.AddFieldDef("B", aftString, 10)->FObjectID = 6;
    TKDBIndexDef* primary = Indexes.AddCreated();
    primary->FName = "PK_AB";
    primary->FObjectID = 40;
    primary->FPrimary = true;
    primary->FUnique = true;
    primary->AssignByNames({"A", "B"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    TKDBIndexDef* unique = Indexes.AddCreated();
    unique->FName = "UQ_B";
    unique->FObjectID = 41;
    unique->FUnique = true;
    unique->AssignByNames({"b"}, {"ASC"}, {"CASE"});
    TKDBIndexDef* plain = Indexes.AddCreated();
    plain->FName = "IX_C";
    plain->FObjectID = 42;
    plain->AssignByNames({"C"}, {"ASC"}, {"CASE"});
  }

  int32_t NewObjectId() { return NextObjectId++; }

  TKDBFieldDefs Fields;
  TKDBIndexDefs Indexes;
  TKDBConstraintDefs Constraints;
  int32_t NextObjectId = 100;
};

TEST_F(TConstraintLinkTest, LinkingRecordsTheObjectIds) {
  TKDBConstraintDefPrimary* primary = Constraints.AddPK();
  // The lower-case index name still finds PK_AB, because the lookup ignores case.
  primary->FIndexName = "pk_ab";
  // Linking records the index ID and fills Columns from the index's columns, each with the object
  // ID of its field.
  TKDBConstraintDefs::LinkObjectId(*primary, Fields, Indexes);
  EXPECT_EQ(primary->FIndexObjectID, 40);
  ASSERT_EQ(primary->Columns.size(), 2u);
  EXPECT_EQ(primary->Columns[0].ColumnName, "A");
  EXPECT_EQ(primary->Columns[0].ColumnObjectID, 5);
  EXPECT_EQ(primary->Columns[1].ColumnObjectID, 6);

  TKDBConstraintDefCheck* check = Constraints.AddCheck();
  check->FColumnName = "b";
  TKDBConstraintDefs::LinkObjectId(*check, Fields, Indexes);
  // For a Check, linking resolves only the column's object ID, again ignoring case.
  EXPECT_EQ(check->FColumnObjectID, 6);
}

TEST_F(TConstraintLinkTest, LinkingErrors) {
  struct Case {
    std::function<void(TKDBConstraintDefs&)> Build;
    int32_t Code;
    std::string Message;
  };
  // Each key kind has its own codes for a missing index and for a missing field, NotNull and Check
  // share 30027, and FK raises its own not-implemented code.
  const Case cases[] = {
      {[](TKDBConstraintDefs& d) { d.AddPK()->FIndexName = "Missing"; }, 30325, "Index 'Missing' not found"},
      {[](TKDBConstraintDefs& d) { d.AddUnique()->FIndexName = "Missing"; }, 30326, "Index 'Missing' not found"},
      {[](TKDBConstraintDefs& d) { d.AddPK()->FIndexName = "IX_C"; }, 30331, "Field 'C' not found"},
      {[](TKDBConstraintDefs& d) { d.AddUnique()->FIndexName = "IX_C"; }, 30332, "Field 'C' not found"},
      {[](TKDBConstraintDefs& d) { d.AddNotNull()->FColumnName = "X"; }, 30027, "Field 'X' not found"},
      {[](TKDBConstraintDefs& d) { d.AddCheck()->FColumnName = "Y"; }, 30027, "Field 'Y' not found"},
      {[](TKDBConstraintDefs& d) { d.Add(std::make_unique<TKDBConstraintDef>(ctFK)); }, 30037, "Not implemented yet"},
  };
  for (const Case& c : cases) {
    TKDBConstraintDefs defs;
    c.Build(defs);
    // Every case builds a fresh list and links only its single entry, so one case cannot affect
    // another.
    EXPECT_EQ(KDBRaisedBy([&] { TKDBConstraintDefs::LinkObjectId(*defs.GetConstraintDef(0), Fields, Indexes); }), (TKDBRaised{c.Code, c.Message + " - Native error: " + std::to_string(c.Code)}));
  }
}

TEST_F(TConstraintLinkTest, IndexesYieldTheirKeyConstraints) {
  const TKDBConstraintDef* primary =
      Constraints.AddConstraintFromIndex(*Indexes.GetIndexDef(0), "T", Fields, Indexes, [this] { return NewObjectId(); });
  ASSERT_NE(primary, nullptr);
  const auto& pk = dynamic_cast<const TKDBConstraintDefPrimary&>(*primary);
  // The name is "C_PK" followed by "$" and each column name in index order: columns A, B give
  // "C_PK$A$B". The object ID 100 is the first one drawn.
  EXPECT_EQ(pk.FName, "C_PK$A$B");
  EXPECT_EQ(pk.FObjectID, 100);
  EXPECT_EQ(pk.FIndexName, "PK_AB");
  EXPECT_EQ(pk.FIndexObjectID, 40);
  EXPECT_EQ(pk.FTableName, "T");
  ASSERT_EQ(pk.Columns.size(), 2u);
  EXPECT_EQ(pk.Columns[1].ColumnObjectID, 6);

  const TKDBConstraintDef* unique =
      Constraints.AddConstraintFromIndex(*Indexes.GetIndexDef(1), "T", Fields, Indexes, [this] { return NewObjectId(); });
  ASSERT_NE(unique, nullptr);
  EXPECT_EQ(unique->FConstraintType, ctUnique);
  // The column name is taken as written in the index, so the lower-case "b" appears in the name.
  EXPECT_EQ(unique->FName, "C_Unique$b");
  // An index that is neither primary nor unique yields no constraint and returns nullptr.
  EXPECT_EQ(Constraints.AddConstraintFromIndex(*Indexes.GetIndexDef(2), "T", Fields, Indexes,
                                               [this] { return NewObjectId(); }),
            nullptr);
  EXPECT_EQ(NextObjectId, 102);  // the plain index drew no ID

  Constraints.AddNotNull()->FName = "NN";
  // The first call removes the Unique linked to index 41; the second finds nothing more to remove.
  EXPECT_TRUE(Constraints.DeleteConstraintForIndexID(41));
  EXPECT_FALSE(Constraints.DeleteConstraintForIndexID(41));
  EXPECT_FALSE(Constraints.DeleteConstraintForIndexID(-1));  // the NotNull has no index
  // The primary key and the NotNull remain, with the NotNull now at position 1.
  ASSERT_EQ(Constraints.GetCount(), 2);
  EXPECT_EQ(Constraints.GetDef(1)->FName, "NN");
}

TEST_F(TConstraintLinkTest, TwoUniqueIndexesOnOneColumnGetConstraintsOfTheirOwn) {
  for (const char* name : {"UQ_B2", "UQ_B3"}) {
    TKDBIndexDef* again = Indexes.AddCreated();
    again->FName = name;
    again->FUnique = true;
    again->AssignByNames({"B"}, {"ASC"}, {"CASE"});
  }
  // With three unique indexes on B, the second and third clash with "C_Unique$b" ignoring case. A
  // clash appends "@" and the index name, and when that form is also taken, as here for UQ_B3, a
  // "#2" suffix is added.
  Constraints.AddNotNull()->FName = "C_Unique$B@UQ_B3";  // even the index's alternative is taken
  // Positions 1, 3 and 4 are UQ_B, UQ_B2 and UQ_B3; the primary and the plain index are skipped.
  for (int32_t i : {1, 3, 4})
    Constraints.AddConstraintFromIndex(*Indexes.GetIndexDef(i), "T", Fields, Indexes, [this] { return NewObjectId(); });
  ASSERT_EQ(Constraints.GetCount(), 4);
  EXPECT_EQ(Constraints.GetDef(1)->FName, "C_Unique$b");
  EXPECT_EQ(Constraints.GetDef(2)->FName, "C_Unique$B@UQ_B2");
  EXPECT_EQ(Constraints.GetDef(3)->FName, "C_Unique$B@UQ_B3#2");
  TKDBConstraintDefs copy;
  // Assign accepts the copy, so the generated names are distinct even ignoring case.
  copy.Assign(Constraints);
  EXPECT_EQ(copy.GetCount(), 4);

  // A list stored when both took the column's name alone loads with names of their own.
  Constraints.Delete(0);
  Constraints.GetDef(1)->FName = "C_Unique$b";
  Constraints.GetDef(2)->FName = "C_UNIQUE$B";
  TKDBMemoryStream stream;
  Constraints.SaveToStream(stream);
  stream.SetPosition(0);
  TKDBConstraintDefs loaded;
  // Loading keeps the first name and gives each later clashing name its own current text plus "@"
  // and its index name.
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.GetCount(), 3);
  EXPECT_EQ(loaded.GetDef(0)->FName, "C_Unique$b");
  EXPECT_EQ(loaded.GetDef(1)->FName, "C_Unique$b@UQ_B2");
  EXPECT_EQ(loaded.GetDef(2)->FName, "C_UNIQUE$B@UQ_B3");
  // The repaired names pass Assign's duplicate check.
  copy.Assign(loaded);
  EXPECT_EQ(copy.GetCount(), 3);
}

TEST(KDBConstraintDefs, UnnamedColumnConstraintsAreNamedAutomatically) {
  TKDBConstraintDefs defs;
  defs.AddNotNull()->FColumnName = "EAN";
  defs.AddCheck()->FColumnName = "Kusy";
  defs.AddNotNull()->FName = "Kept";
  // "$C_NotNull$Prijem$ean" clashes with the first entry's generated name ignoring case, so a
  // number from the picker is appended.
  defs.AddNotNull()->FColumnName = "ean";  // its name is taken, ignoring case
  defs.AddNotNull()->FName = "$C_NotNull$Prijem$EAN7";  // so is the first random pick
  int32_t draws = 0;
  // The first 7 gives "...ean7", which clashes with the fourth entry, and the second 7 clashes
  // again; 31 is the first pick that is free. Entries 0 and 1 take their plain names and draw
  // nothing.
  const int32_t picks[] = {7, 7, 31};
  defs.FillConstraintAutoNames("Prijem", [&] { return picks[draws++]; });
  EXPECT_EQ(defs.GetDef(0)->FName, "$C_NotNull$Prijem$EAN");
  EXPECT_EQ(defs.GetDef(1)->FName, "$C_Check$Prijem$Kusy");
  // A constraint that already has a name keeps it.
  EXPECT_EQ(defs.GetDef(2)->FName, "Kept");
  EXPECT_EQ(defs.GetDef(3)->FName, "$C_NotNull$Prijem$ean31");
  EXPECT_EQ(draws, 3);

  defs.AddUnique();
  // An unnamed Unique cannot be named automatically; here the call runs without a picker.
  EXPECT_EQ(KDBRaisedBy([&] { defs.FillConstraintAutoNames("Prijem"); }), (TKDBRaised{30038, "Not implemented yet - Native error: 30038"}));
}

}  // namespace
