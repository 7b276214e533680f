/*
 * Checks index definitions: FindIndex against a table of requests over seven indexes, the refusal
 * of nil and uneven lists, column building in AssignByNames and SetColumnCount, a save and load
 * round trip that leaves out temporary indexes, and list copying and replacement.
 */
#include "engine/metadata/KDBIndexDef.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"

#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBMetaTestSupport.h"

namespace {

// Adds the definition through the list, then sets its name, object ID and columns; the returned
// pointer lets a test set further fields.
TKDBIndexDef* AddIndex(TKDBIndexDefs& defs, const std::string& name, int32_t objectId, const TKDBStringList& fields,
                       const TKDBStringList& orders, const TKDBStringList& cases) {
  TKDBIndexDef* def = defs.AddCreated();
  def->FName = name;
  def->FObjectID = objectId;
  def->AssignByNames(fields, orders, cases);
  return def;
}

class TFindIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fields.AddFieldDef("Id", aftInteger);
    Fields.AddFieldDef("Name", aftString, 20);
    Fields.AddFieldDef("Code", aftString, 13);
    // List order matters because FindIndex answers the first serving index: IdDescCI comes before
    // IdAsc, and IdAgain repeats IdAsc later under another ID.
    AddIndex(Indexes, "IdDescCI", 8, {"Id"}, {"DESC"}, {"NO_CASE"});
    AddIndex(Indexes, "IdAsc", 1, {"Id"}, {"ASC"}, {"CASE"});
    AddIndex(Indexes, "NameCI", 2, {"Name"}, {"ASC"}, {"NO_CASE"});
    AddIndex(Indexes, "NameDesc", 3, {"Name"}, {"DESC"}, {"CASE"});
    AddIndex(Indexes, "NameId", 4, {"Name", "Id"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    // Temp is the only index on Code and belongs to session 7.
    TKDBIndexDef* temporary = AddIndex(Indexes, "Temp", 5, {"Code"}, {"ASC"}, {"CASE"});
    temporary->FTemporary = true;
    temporary->FSessionID = 7;
    AddIndex(Indexes, "IdAgain", 6, {"Id"}, {"ASC"}, {"CASE"});
  }

  TKDBFieldDefs Fields;
  TKDBIndexDefs Indexes;
};

TEST_F(TFindIndexTest, AnswersTheFirstIndexThatServesTheKey) {
  struct Case {
    TKDBStringList Names, Orders, Cases;
    int32_t SessionID;
    int32_t Expected;
  };
  // Worked case Name/ASC/CASE: NameCI fails because CASE refuses a case-insensitive text column,
  // NameDesc fails on order, and NameId serves through its first column, giving 4. Id/DESC/CASE:
  // IdDescCI is case-insensitive, but Id is an integer, so it serves with 8. Three names outnumber
  // every index's columns.
  const Case cases[] = {
      {{"ID"}, {"ASC"}, {"CASE"}, 1, 1},             // names ignore case; IdAgain is listed later
      {{"Id"}, {"DESC"}, {"CASE"}, 1, 8},            // CASE asks nothing of a number column
      {{"Id"}, {"ASC"}, {"NO_CASE"}, 1, -1},         // NO_CASE asks it of any column
      {{"Id"}, {"DESC"}, {"NO_CASE"}, 1, 8},
      {{"name"}, {"ASC"}, {"NO_CASE"}, 1, 2},
      {{"Name"}, {"ASC"}, {"CASE"}, 1, 4},           // NameCI ignores case; a prefix of NameId serves
      {{"Name"}, {"DESC"}, {"CASE"}, 1, 3},
      {{"Name"}, {""}, {""}, 1, 2},                  // no keyword, no requirement
      {{"Name", "Id"}, {"ASC", "ASC"}, {"CASE", "CASE"}, 1, 4},
      {{"Name", "Id"}, {"ASC", "DESC"}, {"CASE", "CASE"}, 1, -1},
      {{"Id", "Name"}, {"ASC", "ASC"}, {"CASE", "CASE"}, 1, -1},
      {{"Name", "Id", "Code"}, {"ASC", "ASC", "ASC"}, {"CASE", "CASE", "CASE"}, 1, -1},
      {{"Code"}, {"ASC"}, {"CASE"}, 7, 5},           // a temporary index serves its own session
      {{"Code"}, {"ASC"}, {"CASE"}, 3, -1},
  };
  for (const Case& c : cases) {
    // The label names the request's first column and its column count, to tell failing cases
    // apart.
    const std::string label = c.Names[0] + "/" + c.Orders[0] + "/" + c.Cases[0] + " #" + std::to_string(c.Names.size());
    EXPECT_EQ(Indexes.FindIndex(&c.Names, &c.Orders, &c.Cases, c.SessionID, Fields), c.Expected) << label;
    // IsIndexExists must agree with FindIndex in every case.
    EXPECT_EQ(Indexes.IsIndexExists(&c.Names, &c.Orders, &c.Cases, c.SessionID, Fields), c.Expected != -1) << label;
  }
}

TEST_F(TFindIndexTest, NilAndUnevenListsAreRefused) {
  const TKDBStringList one{"Id"};
  const TKDBStringList two{"ASC", "ASC"};
  // Each list raises its own code when nil.
  EXPECT_EQ(KDBRaisedBy([&] { Indexes.FindIndex(nullptr, &one, &one, 1, Fields); }), (TKDBRaised{10389, "Nil pointer occured - Native error: 10389"}));
  EXPECT_EQ(KDBRaisedBy([&] { Indexes.FindIndex(&one, nullptr, &one, 1, Fields); }), (TKDBRaised{10390, "Nil pointer occured - Native error: 10390"}));
  EXPECT_EQ(KDBRaisedBy([&] { Indexes.FindIndex(&one, &one, nullptr, 1, Fields); }), (TKDBRaised{10391, "Nil pointer occured - Native error: 10391"}));
  // The names list is always L1; the order list is compared before the case list.
  EXPECT_EQ(KDBRaisedBy([&] { Indexes.FindIndex(&one, &two, &one, 1, Fields); }), (TKDBRaised{10276, "Error - different list lengths. L1 = 1, L2 = 2 - Native error: 10276"}));
  EXPECT_EQ(KDBRaisedBy([&] { Indexes.FindIndex(&one, &one, &two, 1, Fields); }), (TKDBRaised{10277, "Error - different list lengths. L1 = 1, L2 = 2 - Native error: 10277"}));
}

TEST(KDBIndexDef, AssignByNamesBuildsOneColumnPerName) {
  TKDBIndexDef def;
  def.AssignByNames({"EAN", "DS"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"});
  ASSERT_EQ(def.ColumnCount(), 2);
  EXPECT_EQ(def.Column(0).FFieldName, "EAN");
  EXPECT_FALSE(def.Column(0).FDescending);
  EXPECT_TRUE(def.Column(0).FCaseInsensitive);
  EXPECT_TRUE(def.Column(1).FDescending);
  EXPECT_FALSE(def.Column(1).FCaseInsensitive);
  EXPECT_EQ(def.Column(1).FMaxIndexedSize, 20);

  // A mismatch is refused before any column is cleared, so the two columns built above remain for
  // the checks below.
  EXPECT_EQ(KDBRaisedBy([&] { def.AssignByNames({"A", "B"}, {"ASC"}, {"CASE", "CASE"}); }), (TKDBRaised{10278, "Error - different list lengths. L1 = 2, L2 = 1 - Native error: 10278"}));
  EXPECT_EQ(KDBRaisedBy([&] { def.AssignByNames({"A"}, {"ASC"}, {}); }), (TKDBRaised{10279, "Error - different list lengths. L1 = 1, L2 = 0 - Native error: 10279"}));

  // Growing adds default columns with empty names; shrinking keeps the leading ones.
  def.SetColumnCount(3);
  EXPECT_EQ(def.Column(2).FFieldName, "");
  def.SetColumnCount(1);
  EXPECT_EQ(def.ColumnCount(), 1);
  EXPECT_EQ(def.Column(0).FFieldName, "EAN");
}

TEST(KDBIndexDefs, TemporaryIndexesAreNeitherStoredNorCounted) {
  TKDBIndexDefs defs;
  TKDBIndexDef* stored = AddIndex(defs, "ByEAN", 11, {"EAN", "Nazev"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"});
  stored->FUnique = true;
  stored->FRootPageNo = 42;
  // A non-default indexed size checks that the per-column int32 makes the round trip.
  stored->Column(1).FMaxIndexedSize = 60;
  TKDBIndexDef* temporary = AddIndex(defs, "Temp", 12, {"DS"}, {"ASC"}, {"CASE"});
  temporary->FTemporary = true;
  temporary->FSessionID = 3;
  // ByDS is stored but carries run-time state that the load must reset.
  AddIndex(defs, "ByDS", 13, {"DS"}, {"ASC"}, {"CASE"})->FNeedRebuild = true;

  const TBytes bytes = SavedBytes(defs);
  // The saved stream starts with the count of stored definitions: two of three, with Temp left
  // out.
  EXPECT_EQ(KDBGetLE<int32_t>(bytes.data()), 2);
  TKDBIndexDefs loaded;
  // LoadBytes must consume exactly what was saved, so every stored item is read back.
  EXPECT_EQ(LoadBytes(loaded, bytes), static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.LoadedItemCount(), 2);
  const TKDBIndexDef& first = *loaded.GetIndexDef(0);
  EXPECT_EQ(first.FName, "ByEAN");
  EXPECT_EQ(first.FObjectID, 11);
  EXPECT_TRUE(first.FUnique);
  EXPECT_FALSE(first.FPrimary);
  EXPECT_EQ(first.FRootPageNo, 42);
  EXPECT_TRUE(first.Column(0).FDescending);
  EXPECT_TRUE(first.Column(1).FCaseInsensitive);
  EXPECT_EQ(first.Column(1).FMaxIndexedSize, 60);
  // Names are looked up ignoring case.
  EXPECT_EQ(loaded.GetIndexDefByName("BYDS")->FObjectID, 13);
  EXPECT_FALSE(loaded.GetIndexDef(1)->FNeedRebuild);  // run-time state is not stored
}

TEST(KDBIndexDefs, AssignCopiesEveryFieldAndSetReplaces) {
  TKDBIndexDefs source;
  TKDBIndexDef* def = AddIndex(source, "T", 9, {"Code"}, {"DESC"}, {"NO_CASE"});
  def->FIndexType = itAnotherOne;
  def->FPrimary = true;
  def->FRootPageNo = 17;
  // Run-time fields get non-default values so the copy shows each one was carried over.
  def->FTemporary = true;
  def->FSessionID = 4;
  def->FTableState = 99;
  def->FNeedRebuild = true;
  TKDBIndexDefs copy;
  // Copying the list keeps the temporary definition with all its run-time state, unlike a save.
  copy.Assign(source);
  const TKDBIndexDef& c = *copy.GetIndexDef(0);
  EXPECT_EQ(c.FIndexType, itAnotherOne);
  EXPECT_TRUE(c.FPrimary);
  EXPECT_EQ(c.FRootPageNo, 17);
  EXPECT_TRUE(c.FTemporary);
  EXPECT_EQ(c.FSessionID, 4);
  EXPECT_EQ(c.FTableState, 99);
  EXPECT_TRUE(c.FNeedRebuild);
  EXPECT_TRUE(c.Column(0).FDescending && c.Column(0).FCaseInsensitive);

  auto replacement = std::make_unique<TKDBIndexDef>();
  replacement->FName = "R";
  // Replacing slot 0 swaps the definition without changing the count.
  copy.SetIndexDef(0, std::move(replacement));
  EXPECT_EQ(copy.GetIndexDef(0)->FName, "R");
  EXPECT_EQ(copy.GetCount(), 1);
}

}  // namespace
