// The in-memory dataset: moving, bookmarks across deletions, Locate and Lookup, filters.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/DataTestFixture.h"
#include "platform/data/ExceptionReporter.h"
#include "platform/locale/Collation.h"

namespace {

// Counts how many times EqualityFilter turns text into a predicate, so tests can check when
// parsing happens. SetUp resets it because the variable outlives each test.
int FilterParses = 0;

// Reads "<field> = '<text>'" only, as a stand-in for the expression layer.
TMemoryDataSet::TFilterPredicate EqualityFilter(TDataSet&, const std::string& text, TFilterOptions options) {
  ++FilterParses;
  // Example: for "Název = 'Máslo'" (17 bytes), eq is 6, the value starts at byte 10, and its
  // length is 17 - 6 - 5 = 6, which gives Máslo.
  const size_t eq = text.find(" = '");
  // The text needs " = '" and a closing quote. Other forms, such as "Název like 'x'", throw.
  if (eq == std::string::npos || text.back() != '\'') throw EDatabaseError("Cannot read filter " + text);
  const std::string field = text.substr(0, eq);
  const std::string value = text.substr(eq + 4, text.size() - eq - 5);
  const bool ignoreCase = options & foCaseInsensitive;
  // The lambda copies field, value and the case flag, so it keeps working after the text and
  // options are gone.
  return [=](TDataSet& dataSet) {
    const std::string actual = dataSet.FieldByName(field).AsString();
    // Case-insensitive mode upper-cases both sides before comparing.
    return ignoreCase ? AnsiUpperCase(actual) == AnsiUpperCase(value) : actual == value;
  };
}

class TMemoryDataSetTest : public TReceiptTest {
 protected:
  void SetUp() override {
    TReceiptTest::SetUp();
    FilterParses = 0;
    // SetUp adds a fourth row after the base fixture's three. The rows are, in order, Mléko,
    // Chléb, Máslo, Mléko polotučné.
    AddReceipt("8591111111110", "Mléko polotučné", 4);
  }
};

TEST_F(TMemoryDataSetTest, MovesThroughTheRecords) {
  Table.First();
  EXPECT_TRUE(Table.Bof());
  EXPECT_EQ(Table.RecNo(), 1);
  // MoveBy returns how far it actually moved. From the first row, +2 reaches Máslo.
  EXPECT_EQ(Table.MoveBy(2), 2);
  EXPECT_EQ(Name(), "Máslo");
  // Only one row remains after Máslo, so a move of 5 stops at 1 and sets Eof. A further move at
  // Eof gives 0.
  EXPECT_EQ(Table.MoveBy(5), 1);
  EXPECT_TRUE(Table.Eof());
  EXPECT_EQ(Table.MoveBy(1), 0);
  // From the last row, -10 can only go back 3 rows, to the first, and sets Bof.
  EXPECT_EQ(Table.MoveBy(-10), -3);
  EXPECT_TRUE(Table.Bof());
  Table.Last();
  EXPECT_EQ(Name(), "Mléko polotučné");
  EXPECT_EQ(Table.RecNo(), 4);
  Table.SetRecNo(2);
  EXPECT_EQ(Name(), "Chléb");
  Table.SetRecNo(99);  // beyond the count: the last record
  EXPECT_EQ(Name(), "Mléko polotučné");
  EXPECT_EQ(Table.RecordCount(), 4);
}

TEST_F(TMemoryDataSetTest, BookmarksSurviveOtherRecordsDeletion) {
  Table.Locate("Název", "Máslo", 0);
  const TBookmark maslo = Table.GetBookmark();
  Table.First();
  const TBookmark mleko = Table.GetBookmark();
  // Bookmarks order by row id, so Mléko, added first, compares below Máslo.
  EXPECT_EQ(Table.CompareBookmarks(mleko, maslo), -1);
  EXPECT_EQ(Table.CompareBookmarks(maslo, Table.GetBookmark()), 1);
  // An empty bookmark goes to the base comparison: it sorts below a real one and equals another
  // empty one.
  EXPECT_EQ(Table.CompareBookmarks(TBookmark{}, maslo), -1);
  EXPECT_EQ(Table.CompareBookmarks(maslo, TBookmark{}), 1);
  EXPECT_EQ(Table.CompareBookmarks(TBookmark{}, TBookmark{}), 0);

  // Deleting the current row makes the next row, Chléb, current.
  Table.Delete();  // Mléko
  EXPECT_EQ(Name(), "Chléb");
  Table.Last();
  Table.GotoBookmark(maslo);
  EXPECT_EQ(Name(), "Máslo");
  EXPECT_TRUE(Table.BookmarkValid(maslo));
  EXPECT_FALSE(Table.BookmarkValid(mleko));
  // Going to a deleted row's bookmark raises "Record not found" and leaves the cursor on Máslo.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.GotoBookmark(mleko); }), "Record not found");
  EXPECT_EQ(Name(), "Máslo");

  Table.Insert();
  Table.FieldByName("Název").SetAsString("Sýr");
  Table.Post();
  Table.First();
  Table.Delete();  // Chléb
  // After an insert and another deletion, the Máslo bookmark still resolves, because it goes by id
  // rather than position.
  Table.GotoBookmark(maslo);
  EXPECT_EQ(Name(), "Máslo");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Máslo", "Mléko polotučné", "Sýr"}));
}

struct TLocateCase {
  const char* Key;
  TLocateOptions Options;
  // nullptr means the Locate is expected to fail.
  const char* Found;  // nullptr: not found
};

class TLocateTest : public TMemoryDataSetTest, public ::testing::WithParamInterface<TLocateCase> {};

TEST_P(TLocateTest, FindsTheFirstMatchingRecordOrStaysPut) {
  const TLocateCase& c = GetParam();
  // Starting on the last row shows that a failed Locate leaves the cursor there. LogEvents is
  // called afterwards, so the events of this move are not expected in Log.
  Table.Last();
  LogEvents();
  const bool found = Table.Locate("Název", c.Key, c.Options);
  EXPECT_EQ(found, c.Found != nullptr);
  EXPECT_EQ(Name(), c.Found ? c.Found : "Mléko polotučné");
  // BeforeScroll is logged on every call and AfterScroll only on success.
  const std::vector<std::string> events = found ? std::vector<std::string>{"BeforeScroll", "AfterScroll"}
                                                : std::vector<std::string>{"BeforeScroll"};
  EXPECT_EQ(Log, events);
}

constexpr TLocateOptions Both = loCaseInsensitive | loPartialKey;

// Without loPartialKey, "Mlé" fails, while "Mléko" stops at Mléko rather than Mléko polotučné. A
// partial key is a prefix, so "léb" misses Chléb. An empty partial key matches the first row, and
// a key longer than the value matches nothing.
INSTANTIATE_TEST_SUITE_P(Options, TLocateTest,
                         ::testing::Values(TLocateCase{"Máslo", 0, "Máslo"}, TLocateCase{"máslo", 0, nullptr},
                                           TLocateCase{"MÁSLO", loCaseInsensitive, "Máslo"},
                                           TLocateCase{"Mléko", 0, "Mléko"}, TLocateCase{"Mlé", 0, nullptr},
                                           TLocateCase{"Mléko p", loPartialKey, "Mléko polotučné"},
                                           TLocateCase{"mléko P", loPartialKey, nullptr},
                                           TLocateCase{"mléko P", Both, "Mléko polotučné"},
                                           TLocateCase{"CHL", Both, "Chléb"}, TLocateCase{"léb", Both, nullptr},
                                           TLocateCase{"", Both, "Mléko"}, TLocateCase{"Mléko polotučné tučné", Both, nullptr}));

TEST_F(TMemoryDataSetTest, LocatesOnCodesNumbersAndSeveralFields) {
  // A partial key works on the code field as well.
  EXPECT_TRUE(Table.Locate("EAN", "859000000003", loCaseInsensitive | loPartialKey));
  EXPECT_EQ(Name(), "Máslo");
  // A numeric field matches a number or numeric text. Text that cannot convert throws
  // EConvertError.
  EXPECT_TRUE(Table.Locate("Počet Ks", 2, 0));
  EXPECT_EQ(Name(), "Chléb");
  EXPECT_TRUE(Table.Locate("Počet Ks", "4", 0));
  EXPECT_EQ(Name(), "Mléko polotučné");
  // Several fields take ";"-separated names and an array of values, and all of them must match:
  // Mléko has 1 piece, so 3 fails.
  EXPECT_TRUE(Table.Locate("Název;Počet Ks", TVariant::Array({TVariant("mléko"), TVariant(1)}), Both));
  EXPECT_EQ(Name(), "Mléko");
  EXPECT_FALSE(Table.Locate("Název;Počet Ks", TVariant::Array({TVariant("mléko"), TVariant(3)}), Both));
  // A Null key matches the first row where DS has no value.
  EXPECT_TRUE(Table.Locate("DS", TVariant::Null(), 0));  // no DS anywhere
  EXPECT_EQ(DatabaseErrorOf([&] { Table.Locate("Název;Počet Ks", "Mléko", 0); }),
            "Number of key fields (2) differs from number of key values (1)");
  EXPECT_EQ(DatabaseErrorOf([&] { Table.Locate("Cena", 1, 0); }), "Field 'Cena' not found");
  EXPECT_THROW(Table.Locate("Počet Ks", "mnoho", 0), EConvertError);
}

TEST_F(TMemoryDataSetTest, LookupReadsWithoutMoving) {
  Table.Last();
  LogEvents();
  // Lookup leaves the cursor on the last row and logs no events. One result field gives a value,
  // and two give an array.
  EXPECT_EQ(Table.Lookup("EAN", "8590000000028", "Název"), TVariant("Chléb"));
  EXPECT_EQ(Table.Lookup("EAN", "8590000000028", "Název;Počet Ks"),
            TVariant::Array({TVariant("Chléb"), TVariant(2)}));
  EXPECT_TRUE(Table.Lookup("EAN", "859", "Název").IsNull());  // exact, no partial key
  EXPECT_EQ(Name(), "Mléko polotučné");
  EXPECT_TRUE(Log.empty());
}

TEST_F(TMemoryDataSetTest, FilterTextNeedsAnEvaluator) {
  // Without a factory, the text is only stored and the count stays at 4.
  Table.SetFilter("Název = 'Máslo'");  // not filtered: only stored
  EXPECT_EQ(Table.RecordCount(), 4);
  // Switching filtering on raises the error and leaves Filtered false.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.SetFiltered(true); }),
            "Filter 'Název = 'Máslo'' cannot be applied: no filter evaluator is installed");
  EXPECT_FALSE(Table.Filtered());
  EXPECT_EQ(Table.RecordCount(), 4);
}

TEST_F(TMemoryDataSetTest, FilterTextShowsOnlyTheAcceptedRecords) {
  Table.SetFilterFactory(EqualityFilter);
  Table.SetFilter("EAN = '8590000000028'");
  // SetFilter does not call the factory while filtering is off.
  EXPECT_EQ(FilterParses, 0);
  Table.Last();
  Table.SetFiltered(true);
  Table.SetFiltered(true);  // parsed once, but moves to the first record both times
  EXPECT_EQ(FilterParses, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"Chléb"});
  EXPECT_EQ(Table.RecordCount(), 1);
  EXPECT_EQ(Table.RecNo(), 1);
  // Locate skips rows the filter rejects, and the cursor stays on Chléb.
  EXPECT_FALSE(Table.Locate("Název", "Máslo", 0));  // hidden by the filter
  EXPECT_EQ(Name(), "Chléb");

  // Changing the text while filtered applies it at once. The case-sensitive "mléko" matches no
  // row.
  Table.SetFilter("Název = 'mléko'");
  EXPECT_TRUE(Table.IsEmpty());
  // Case-insensitive matching finds Mléko but not Mléko polotučné, because the filter compares
  // whole values.
  Table.SetFilterOptions(foCaseInsensitive);
  EXPECT_EQ(Names(), std::vector<std::string>{"Mléko"});

  // While filtered, unreadable text throws from SetFilter itself.
  EXPECT_THROW(Table.SetFilter("Název like 'x'"), EDatabaseError);
  Table.SetFiltered(false);
  EXPECT_EQ(Table.RecordCount(), 4);
}

TEST_F(TMemoryDataSetTest, FilteredRecordIsLeftAfterAnEditHidesIt) {
  Table.SetFilterFactory(EqualityFilter);
  Table.SetFilter("EAN = '8590000000011'");
  Table.SetFiltered(true);
  Table.Edit();
  Table.FieldByName("EAN").SetAsString("1");
  // The post keeps the change even though the row no longer passes the filter and disappears.
  Table.Post();
  EXPECT_TRUE(Table.IsEmpty());
  Table.SetFiltered(false);
  EXPECT_EQ(Table.Lookup("Název", "Mléko", "EAN"), TVariant("1"));
}

TEST_F(TMemoryDataSetTest, OnFilterRecordDecidesWithTheFilterText) {
  Table.SetFilterFactory(EqualityFilter);
  int asked = 0;
  // The handler runs in dsFilter state and keeps rows with an even Počet Ks.
  Table.SetOnFilterRecord([&](TDataSet& t, bool& accept) {
    ++asked;
    EXPECT_EQ(t.State(), dsFilter);
    accept = t.FieldByName("Počet Ks").AsInteger() % 2 == 0;
  });
  EXPECT_EQ(Table.RecordCount(), 4);  // not filtered: not asked
  EXPECT_EQ(asked, 0);
  Table.SetFiltered(true);
  // Only the handler decides here: Chléb has 2 and Mléko polotučné has 4.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Chléb", "Mléko polotučné"}));
  EXPECT_GT(asked, 0);
  // With text set, a row must pass both the text and the handler.
  Table.SetFilter("Název = 'Chléb'");
  EXPECT_EQ(Names(), std::vector<std::string>{"Chléb"});
  Table.SetOnFilterRecord(nullptr);
  EXPECT_EQ(Names(), std::vector<std::string>{"Chléb"});
  // No handler and empty text show all four rows.
  Table.SetFilter("");
  EXPECT_EQ(Table.RecordCount(), 4);
}

// Holds the messages of the exceptions passed to the reporter.
std::vector<std::string> Reported;

void RecordReported() {
  try {
    // The bare throw rethrows the exception being handled, so this may only run inside a catch
    // handler. Only std::exception messages are recorded.
    throw;
  } catch (const std::exception& error) {
    Reported.push_back(error.what());
  }
}

// Puts a reporter in force for the life of the object.
class TReporterScope {
 public:
  // Installs the reporter, keeps the previous one and clears old messages.
  explicit TReporterScope(TExceptionReporter reporter) : FPrevious(SetExceptionReporter(reporter)) {
    Reported.clear();
  }
  // Restoring the previous reporter keeps other tests from seeing this one.
  ~TReporterScope() { SetExceptionReporter(FPrevious); }

 private:
  TExceptionReporter FPrevious;
};

// Fails for "Mléko" before deciding and for "Máslo" after hiding it; accepts even pieces.
void FailingFilter(TDataSet& t, bool& accept) {
  const std::string name = t.FieldByName("Název").AsString();
  // Mléko throws before accept is set.
  if (name == "Mléko") throw EDatabaseError("Cannot judge " + name);
  accept = t.FieldByName("Počet Ks").AsInteger() % 2 == 0;
  // Máslo's 3 pieces set accept to false before the throw, so the row is hidden anyway.
  if (name == "Máslo") throw EDatabaseError("Cannot judge " + name);
}

TEST_F(TMemoryDataSetTest, ErrorInOnFilterRecordIsReportedAndTheFetchGoesOn) {
  TReporterScope scope(RecordReported);
  Table.SetOnFilterRecord(FailingFilter);
  Table.SetFiltered(true);
  // The error is reported and fetching goes on, with the dataset back in browse state.
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Name(), "Mléko");  // the error came before the record was refused
  EXPECT_EQ(Reported, (std::vector<std::string>{"Cannot judge Mléko"}));
  // Mléko stays because its error came first, Máslo is hidden, and Chléb and Mléko polotučné pass
  // with even counts.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mléko", "Chléb", "Mléko polotučné"}));
  EXPECT_EQ(Table.RecordCount(), 3);
  // Locate runs the handler again and reports Máslo's error once more.
  EXPECT_TRUE(Table.Locate("Název", TVariant("Mléko polotučné"), 0));
  EXPECT_NE(std::count(Reported.begin(), Reported.end(), "Cannot judge Máslo"), 0);
}

TEST_F(TMemoryDataSetTest, WithoutAReporterTheErrorGoesToStandardError) {
  TReporterScope scope(nullptr);
  Table.SetOnFilterRecord(FailingFilter);
  ::testing::internal::CaptureStderr();
  Table.SetFiltered(true);
  const std::string written = ::testing::internal::GetCapturedStderr();
  // With no reporter, the message and a newline go to standard error.
  EXPECT_NE(written.find("Cannot judge Mléko\n"), std::string::npos) << written;
  EXPECT_EQ(Table.RecordCount(), 3);
}

// The filter hides the bookmarked record: the move fails and the record the user sees stays
// the one that is edited and posted.
TEST_F(TMemoryDataSetTest, BookmarkOfAHiddenRecordMovesNothing) {
  Table.Locate("Název", TVariant("Máslo"), 0);
  const TBookmark hidden = Table.GetBookmark();
  Table.SetFilterFactory(EqualityFilter);
  Table.SetFilter("EAN = '8590000000028'");
  Table.SetFiltered(true);
  // The hidden row's bookmark raises "Record not found" and leaves Chléb current.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.GotoBookmark(hidden); }), "Record not found");
  EXPECT_EQ(Name(), "Chléb");
  Table.Edit();
  Table.FieldByName("Počet Ks").SetAsInteger(20);
  Table.Post();
  Table.SetFiltered(false);
  // The edit went to Chléb, the row still shown, and Máslo kept its 3.
  EXPECT_EQ(Table.Lookup("Název", TVariant("Chléb"), "Počet Ks"), TVariant(20));
  EXPECT_EQ(Table.Lookup("Název", TVariant("Máslo"), "Počet Ks"), TVariant(3));
}

TEST_F(TMemoryDataSetTest, FindStepsThroughTheFilterTextAlsoWhileNotFiltered) {
  Table.SetFilterFactory(EqualityFilter);
  Table.SetFilter("Název = 'Máslo'");
  // FindFirst and the other Find calls step through rows accepted by the filter text even while
  // Filtered is false.
  EXPECT_TRUE(Table.FindFirst());
  EXPECT_EQ(Name(), "Máslo");
  // A failed FindNext sets Found to false and leaves the cursor on Máslo.
  EXPECT_FALSE(Table.FindNext());
  EXPECT_FALSE(Table.Found());
  EXPECT_EQ(Name(), "Máslo");
  EXPECT_TRUE(Table.FindLast());
  EXPECT_FALSE(Table.FindPrior());
  // The Find calls leave the filter text out of force, so all four rows are still counted.
  EXPECT_EQ(Table.RecordCount(), 4);  // the filter is not in force afterwards
  // With empty text, the Find calls step over every row.
  Table.SetFilter("");
  EXPECT_TRUE(Table.FindLast());
  EXPECT_EQ(Name(), "Mléko polotučné");
  EXPECT_TRUE(Table.FindPrior());
  EXPECT_EQ(Name(), "Máslo");
}

TEST_F(TMemoryDataSetTest, WholeRecordsAreAddedInOneStep) {
  TMemoryDataSet table;
  table.FieldDefs().Add("ID", ftAutoInc);
  table.FieldDefs().Add("Kód", ftString, 10, true);
  table.Open();
  // Values are given in field order. An empty TVariant leaves the auto-increment field to be
  // filled.
  table.AppendRecord({TVariant(), TVariant("A")});
  table.InsertRecord({TVariant(10), TVariant("B")});
  table.AppendRecord({TVariant(), TVariant("C")});
  // After B is given 10, C receives 11.
  EXPECT_EQ(table.FieldByName("ID").AsInteger(), 11);
  // The missing required Kód raises an error, adds no row and returns the dataset to browse state.
  EXPECT_EQ(DatabaseErrorOf([&] { table.AppendRecord({TVariant()}); }), "Field 'Kód' must have a value");
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(TMemoryDataSetTest, RowsStayUntilTheShapeOfTheDefinitionsChanges) {
  Table.Close();
  // Reopening with unchanged definitions keeps the rows.
  Table.Open();
  EXPECT_EQ(Table.RecordCount(), 4);
  Table.Close();
  Table.FieldDefs().Add("Dodavatel", ftString, 30);
  // A new field changes the record shape, so the rows are gone.
  Table.Open();
  EXPECT_TRUE(Table.IsEmpty());
}

}  // namespace
