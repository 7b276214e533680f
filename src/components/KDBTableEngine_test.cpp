// The table component on what the engine adds: memo fields through streams, key searches and
// ranges in an index, bookmarks of rows the filter hides, constraints, and two components on
// one file.

#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "components/KDBComponentsTestSupport.h"
#include "components/KDBMain.h"
#include "engine/base/KDBException.h"

namespace {

class TNotesTest : public TComponentsTest {
 protected:
  void SetUp() override {
    TComponentsTest::SetUp();
    {
      TCursorTestDatabase database(NotesFile());
      database.CreateTable("poznámky", {"Kód:INTEGER", "Text:MEMO"}, {"ByKod:Kód:unique"});
    }
    InsertRows(NotesFile(), "poznámky", {{"3", ""}, {"1", ""}, {"2", ""}});
    Database.SetDatabaseName("notes");
    Database.SetDatabaseFileName(NotesFile());
    Notes.SetDatabaseName("notes");
    Notes.SetTableName("poznámky");
    Notes.Open();
  }

  std::string NotesFile() const { return TestFolder.File("poznámky.dbpr"); }
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (Notes.First(); !Notes.Eof(); Notes.Next()) codes.push_back(Notes.FieldByName("Kód").AsString());
    return codes;
  }

  TKDBDatabase Database;
  TKDBTable Notes;
};

TEST_F(TNotesTest, AMemoIsWrittenAndReadThroughStreamsAndKeptByPost) {
  TField& text = Notes.FieldByName("Text");
  EXPECT_EQ(KDBRaisedBy([&] { Notes.CreateBlobStream(text, bmReadWrite); }).Code, 10111);
  Notes.Edit();
  text.SetAsString("Dodávka přijata bez závad.");
  EXPECT_TRUE(Notes.Modified());
  Notes.Post();
  Notes.Next();
  Notes.Prior();
  EXPECT_EQ(text.AsString(), "Dodávka přijata bez závad.");
  Notes.Edit();
  {
    auto stream = Notes.CreateBlobStream(text, bmReadWrite);
    stream->Write("", 0);  // nothing written: the field stays unmodified
  }
  Notes.Cancel();
  Notes.Edit();
  Notes.CreateBlobStream(text, bmWrite);  // opening for writing empties the contents
  Notes.Post();
  EXPECT_EQ(text.AsString(), "");
}

TEST_F(TNotesTest, KeySearchesAndRangesFollowTheCurrentIndex) {
  EXPECT_EQ(Codes(), (std::vector<std::string>{"3", "1", "2"}));
  Notes.SetIndexName("ByKod");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(Notes.FindKey({TVariant(2)}));
  EXPECT_EQ(Notes.FieldByName("Kód").AsString(), "2");
  EXPECT_FALSE(Notes.FindKey({TVariant(7)}));
  EXPECT_EQ(Notes.FieldByName("Kód").AsString(), "2");  // a failed search moves nothing
  Notes.FindNearest({TVariant(0)});
  EXPECT_EQ(Notes.FieldByName("Kód").AsString(), "1");
  Notes.SetRange({TVariant(2)}, {TVariant(3)});
  EXPECT_EQ(Codes(), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(Notes.RecordCount(), 2);
  Notes.CancelRange();
  EXPECT_EQ(Notes.RecordCount(), 3);
  EXPECT_EQ(KDBRaisedBy([&] { Notes.SetIndexName("ByText"); }).Code, 10325);
}

TEST_F(TNotesTest, AUniqueKeyRefusesADuplicateAndThePostCanBeCorrected) {
  Notes.Insert();
  Notes.FieldByName("Kód").SetAsString("2");
  try {
    Notes.Post();
    ADD_FAILURE() << "a duplicate key was posted";
  } catch (const EKDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), -8);
  }
  EXPECT_EQ(Notes.State(), dsInsert);
  Notes.FieldByName("Kód").SetAsString("4");
  Notes.Post();
  EXPECT_EQ(Notes.RecordCount(), 4);
}

TEST_F(TNotesTest, BookmarksCompareByTheRowsOrderAndRecordNumbersCountVisibleRows) {
  Notes.SetIndexName("ByKod");
  Notes.First();
  const TBookmark first = Notes.GetBookmark();
  Notes.Last();
  const TBookmark last = Notes.GetBookmark();
  EXPECT_EQ(Notes.CompareBookmarks(first, last), -1);
  EXPECT_EQ(Notes.CompareBookmarks(last, last), 0);
  EXPECT_EQ(Notes.CompareBookmarks({}, last), -1);
  EXPECT_EQ(Notes.RecNo(), 3);
  Notes.SetRecNo(2);
  EXPECT_EQ(Notes.FieldByName("Kód").AsString(), "2");
  EXPECT_TRUE(Notes.BookmarkValid(first));
  EXPECT_TRUE(Notes.IsSequenced());  // the stored count: a grid may place its scroll bar by it
  Notes.SetFilter("Kód <> 1");
  Notes.SetFiltered(true);
  EXPECT_FALSE(Notes.IsSequenced());
  EXPECT_EQ(Notes.RecNo(), 1);
  EXPECT_EQ(KDBRaisedBy([&] { Notes.GotoBookmark(first); }).Code, 10026);  // hidden by the filter
  Notes.Insert();
  EXPECT_EQ(Notes.RecNo(), -1);
  Notes.Cancel();
}

// Two multi-user components of one process on one file see each other's changes at once; a
// second single-user one is refused (it would share the first one's uncommitted changes).
TEST_F(TReceiptTableTest, AnotherComponentOnTheFileSeesPostsAndDeletes) {
  TKDBDatabase other;
  other.SetDatabaseName("druhá");
  other.SetDatabaseFileName(ReceiptFile());
  EXPECT_EQ(KDBRaisedBy([&] { other.Open(); }).Code, 30751);
  T1.Close();
  DB1.Close();
  DB1.SetMultiUser(true);
  T1.Open();
  other.SetMultiUser(true);
  TKDBTable second;
  second.SetDatabaseName("druhá");
  second.SetTableName("příjem");
  second.Open();
  T1.Insert();
  T1.FieldByName("Název").SetAsString("Jogurt");
  T1.Post();
  EXPECT_EQ(second.RecordCount(), 6);
  EXPECT_TRUE(second.Locate("Název", TVariant("Jogurt"), 0));
  second.Delete();
  T1.Refresh();
  EXPECT_EQ(T1.RecordCount(), 5);
  EXPECT_FALSE(T1.Locate("Název", TVariant("Jogurt"), 0));
}

}  // namespace
