/*
 * Tests of the table component against a receipt table: the field shapes the framework sees, how
 * opening fails, and the record states through insert, edit, post, cancel, filter and delete. They
 * also cover how changes through one table reach a second table on the same rows, and how a
 * read-only table refuses changes. The TReceiptTableTest cases start with T1 open in browse state
 * on its first record, "Mléko", with five records. CurrentName and VisibleNames read the current
 * and the visible names.
 */
#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "components/KDBComponentsTestSupport.h"
#include "components/KDBMain.h"
#include "platform/locale/DateTime.h"

namespace {

// One field as the framework reports it. Defaulted equality lets a whole vector of shapes be
// compared at once, so order, type and size are checked together.
struct TFieldShape {
  std::string Name;
  TFieldType Type;
  int Size;
  bool operator==(const TFieldShape&) const = default;
};

// Lets gtest print the shapes when the comparison fails. The type is printed as its integer value.
std::ostream& operator<<(std::ostream& out, const TFieldShape& f) {
  return out << f.Name << ":" << static_cast<int>(f.Type) << ":" << f.Size;
}

using TTableTest = TComponentsTest;

// Opening resolves the database component by the name the table is given, then reads the table's
// field list.
TEST_F(TTableTest, TheFieldsReachTheFrameworkInTheTablesOrderWithTypesAndSizes) {
  // The expected fields in table order. Date and date-time fields report size 0, while string
  // fields report their declared length.
  const std::vector<TFieldShape> receipt = {
      {"EAN", ftString, 30},        {"Název", ftString, 100},         {"DS", ftDate, 0},
      {"DMT", ftDate, 0},           {"Poslední příjem", ftDate, 0},   {"EXDS", ftDateTime, 0},
      {"EXDMT", ftDateTime, 0},     {"Dodavatel", ftString, 100},     {"Číslo_faktury", ftString, 30},
      {"Podkategorie", ftString, 50}, {"Počet Ks", ftString, 20}};
  TKDBDatabase database;
  // The database component is set up under the name "zboží.dbpr", which the table then uses as its
  // DatabaseName.
  SetUpDatabase(database, "DB1", "zboží.dbpr", ReceiptFile());
  TKDBTable table;
  table.SetDatabaseName("zboží.dbpr");
  table.SetTableName("příjem");
  table.Open();
  std::vector<TFieldShape> shapes;
  // The fields are collected by index, so a change in their order fails the comparison.
  for (int i = 0; i < table.FieldCount(); ++i)
    shapes.push_back({table.Fields(i).FieldName(), table.Fields(i).DataType(), table.Fields(i).Size()});
  EXPECT_EQ(shapes, receipt);
}

// The checks run in this order: a blank database name, then a blank table name, then a table the
// database lacks, then a database name no component has.
TEST_F(TTableTest, OpeningErrorsLeaveTheTableClosed) {
  TKDBDatabase database;
  SetUpDatabase(database, "DB1", "zboží.dbpr", ReceiptFile());
  TKDBTable table;
  EXPECT_EQ(DatabaseErrorOf([&] { table.Open(); }), "DatabaseName property is blank");
  table.SetDatabaseName("zboží.dbpr");
  table.SetTableName("  ");
  // A table name of only spaces counts as missing. This check fails before any connection is made,
  // so the database is still unconnected.
  EXPECT_EQ(DatabaseErrorOf([&] { table.Open(); }), "Missing TableName property");
  EXPECT_FALSE(database.Connected());
  table.SetTableName("sklad");
  // A table the database lacks raises an engine error. The failed open leaves the table inactive
  // and registers no dataset with the database.
  EXPECT_EQ(KDBRaisedBy([&] { table.Open(); }).Code, 10028);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(database.DataSetCount(), 0);
  EXPECT_FALSE(table.Exists());
  // A name no database component has: the session makes a temporary database without a file.
  table.SetDatabaseName("jiná.dbpr");
  // The temporary database made for the unknown name does not outlive the failed open:
  // FindDatabase cannot find it afterwards.
  EXPECT_EQ(KDBRaisedBy([&] { table.Open(); }).Code, 30364);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(TKDBDatabase::FindDatabase("jiná.dbpr"), nullptr);
}

TEST_F(TReceiptTableTest, OpeningShowsTheFirstRecordAndOpeningAgainChangesNothing) {
  EXPECT_EQ(T1.State(), dsBrowse);
  EXPECT_EQ(CurrentName(), "Mléko");
  EXPECT_EQ(T1.RecordCount(), 5);
  T1.Next();
  // Opening a table that is already open keeps the current record: after Next it stays on "abc".
  T1.Open();
  EXPECT_EQ(CurrentName(), "abc");
  // The version text is compared exactly, trailing space included.
  EXPECT_EQ(T1.CurrentVersion(), "6.05 ");
  T1.Close();
  EXPECT_EQ(T1.State(), dsInactive);
  // A closed table reports zero records, not the count it had while open.
  EXPECT_EQ(T1.RecordCount(), 0);
}

TEST_F(TReceiptTableTest, FieldsReadAndWriteTextsAndDates) {
  EXPECT_EQ(T1.FieldByName("EAN").AsString(), "8594001234567");
  EXPECT_EQ(T1.FieldByName("DS").AsDateTime(), EncodeDate(2013, 2, 15));
  // Dates read as text show day and month without leading zeros.
  EXPECT_EQ(T1.FieldByName("DS").AsString(), "15.2.2013");
  EXPECT_TRUE(T1.FieldByName("EXDS").IsNull());
  EXPECT_EQ(T1.FieldByName("Počet Ks").AsString(), "10");

  T1.Edit();
  // Date values take whole-day arithmetic: 10 June minus 4 is 6 June, which the check after
  // reopening expects.
  T1.FieldByName("EXDS").SetAsDateTime(EncodeDate(2013, 6, 10) - 4);
  // The milliseconds of a date-time survive the round trip through storage.
  T1.FieldByName("EXDMT").SetAsDateTime(EncodeDate(2013, 6, 20) + EncodeTime(13, 45, 10, 500));
  T1.FieldByName("Dodavatel").SetAsString("Pekárna Šťastný");
  // An empty text written to a string field reads back as NULL.
  T1.FieldByName("Číslo_faktury").SetAsString("");
  T1.Post();
  // Closing and reopening reads the values from storage again rather than from the edit buffer.
  T1.Close();
  T1.Open();
  EXPECT_EQ(T1.FieldByName("EXDS").AsDateTime(), EncodeDate(2013, 6, 6));
  EXPECT_EQ(T1.FieldByName("EXDMT").AsDateTime(), EncodeDate(2013, 6, 20) + EncodeTime(13, 45, 10, 500));
  EXPECT_EQ(T1.FieldByName("Dodavatel").AsString(), "Pekárna Šťastný");
  EXPECT_TRUE(T1.FieldByName("Číslo_faktury").IsNull());
}

TEST_F(TReceiptTableTest, WritingInBrowseStateIsRefusedAndChangesNothing) {
  // Both text and date setters refuse in browse state with the same error, and the record keeps
  // its values.
  EXPECT_EQ(KDBRaisedBy([&] { T1.FieldByName("Název").SetAsString("Sýr"); }), (TKDBRaised{10007, "Dataset not in edit or insert mode - Native error: 10007"}));
  EXPECT_EQ(KDBRaisedBy([&] { T1.FieldByName("DS").SetAsDateTime(EncodeDate(2014, 1, 1)); }), (TKDBRaised{10007, "Dataset not in edit or insert mode - Native error: 10007"}));
  EXPECT_EQ(CurrentName(), "Mléko");
  EXPECT_EQ(T1.FieldByName("DS").AsDateTime(), EncodeDate(2013, 2, 15));
}

// The states the window shows, numbered as the framework numbers them.
TEST_F(TReceiptTableTest, StatesFollowInsertEditPostAndCancel) {
  // State 1 is browse, the state T1 starts in.
  EXPECT_EQ(static_cast<int>(T1.State()), 1);
  T1.Insert();
  EXPECT_EQ(static_cast<int>(T1.State()), 3);
  EXPECT_TRUE(T1.FieldByName("Název").IsNull());
  // A record being inserted has no record number yet, so RecNo gives -1.
  EXPECT_EQ(T1.RecNo(), -1);
  T1.FieldByName("Název").SetAsString("Sýr");
  T1.Post();
  EXPECT_EQ(static_cast<int>(T1.State()), 1);
  EXPECT_EQ(CurrentName(), "Sýr");
  // Posting the insert adds a sixth record to the five the table started with.
  EXPECT_EQ(T1.RecordCount(), 6);

  T1.Edit();
  EXPECT_EQ(static_cast<int>(T1.State()), 2);
  T1.FieldByName("Název").SetAsString("Tvaroh");
  // Cancel drops the edit, so the name goes back to the posted "Sýr".
  T1.Cancel();
  EXPECT_EQ(static_cast<int>(T1.State()), 1);
  EXPECT_EQ(CurrentName(), "Sýr");

  std::vector<int> statesWhileFiltering;
  // The handler records the dataset state on each call. Turning filtering on must call it at least
  // once, which the ASSERT requires before comparing.
  T1.SetOnFilterRecord([&](TDataSet& t, bool&) { statesWhileFiltering.push_back(static_cast<int>(t.State())); });
  T1.SetFiltered(true);
  ASSERT_FALSE(statesWhileFiltering.empty());
  // Every call runs in state 6, and once filtering is done the table is back in browse.
  EXPECT_EQ(statesWhileFiltering, std::vector<int>(statesWhileFiltering.size(), 6));
  EXPECT_EQ(static_cast<int>(T1.State()), 1);
  T1.Close();
  EXPECT_EQ(static_cast<int>(T1.State()), 0);
}

TEST_F(TReceiptTableTest, DeleteRemovesTheCurrentRecordOrAbandonsAnInsert) {
  T1.Next();
  // Deleting the second record, "abc", makes the next record, "ABC", current and leaves four
  // records.
  T1.Delete();
  EXPECT_EQ(CurrentName(), "ABC");
  EXPECT_EQ(T1.RecordCount(), 4);

  T1.Edit();
  // Delete in edit state removes the record being edited and returns to browse.
  T1.Delete();
  EXPECT_EQ(CurrentName(), "O'Brien");
  EXPECT_EQ(T1.State(), dsBrowse);

  T1.Insert();
  T1.FieldByName("Název").SetAsString("Sýr");
  // Delete in insert state only abandons the insert. The visible names stay the three that are
  // left.
  T1.Delete();
  EXPECT_EQ(T1.State(), dsBrowse);
  EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Mléko", "O'Brien", "abcd"}));

  T1.Last();
  // Deleting the last record makes the one before it current.
  T1.Delete();
  EXPECT_EQ(CurrentName(), "O'Brien");
  while (!T1.IsEmpty()) T1.Delete();
  // With no records left, Delete raises a database error instead of doing nothing.
  EXPECT_EQ(DatabaseErrorOf([&] { T1.Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST_F(TReceiptTableTest, ChangesThroughOneTableReachAnotherOnTheSameRows) {
  TKDBTable other;
  other.SetDatabaseName("zboží.dbpr");
  other.SetTableName("příjem");
  other.Open();
  other.Next();
  T1.Next();
  T1.Delete();  // "abc", the other table's current record
  // After the refresh, the other table sits on the record that followed the deleted one.
  other.Refresh();
  EXPECT_EQ(other.FieldByName("Název").AsString(), "ABC");

  other.Edit();
  T1.Delete();  // "ABC" again, now being edited by the other table
  other.FieldByName("Název").SetAsString("XYZ");
  // Posting an edit of a record another table deleted raises an engine error. The table stays in
  // edit state, so the caller must cancel.
  EXPECT_THROW(other.Post(), EKDBEngineError);
  EXPECT_EQ(other.State(), dsEdit);
  other.Cancel();
  // Five records less the two deletions leaves three.
  EXPECT_EQ(other.RecordCount(), 3);
}

TEST_F(TReceiptTableTest, AReadOnlyTableRefusesChanges) {
  T1.Close();
  // ReadOnly is set while the table is closed and takes effect on the next Open.
  T1.SetReadOnly(true);
  T1.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { T1.Insert(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(DatabaseErrorOf([&] { T1.Edit(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(DatabaseErrorOf([&] { T1.Delete(); }), "Cannot modify a read-only dataset");
  // Each refusal leaves the table in browse state.
  EXPECT_EQ(T1.State(), dsBrowse);
}

}  // namespace
