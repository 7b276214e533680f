/*
 * Tests a table component's filters, Locate and Lookup on the receipt fixture's five seeded
 * records. The tests cover which records a filter text shows under each option, what a rejected
 * filter text leaves behind, and where the cursor lands after filter changes. They also check how
 * Locate and filter changes end a pending insert or edit, and Locate's options, its use of
 * OnFilterRecord and its errors. Results are checked through the visible names, RecordCount and
 * the current record.
 */
#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "components/KDBComponentsTestSupport.h"
#include "components/KDBMain.h"

namespace {

using TNames = std::vector<std::string>;

// The seed, by "Název": Mléko (DS 15.02.2013, F-17), abc (DS 01.03.2013, F-170), ABC (no DS,
// F-17), O'Brien (DS 28.02.2013, F-18), abcd (DS 01.02.2013, no invoice).
TEST_F(TReceiptTableTest, FilterTextsAreEvaluatedWithTheEnginesRules) {
  // Each case gives a filter text, its options and the names expected from the first visible
  // record onward.
  struct TCase {
    std::string Filter;
    TFilterOptions Options;
    TNames Visible;
  };
  // By default 'abc' matches only abc, and foCaseInsensitive adds ABC. A trailing * compares a
  // prefix unless foNoPartialCompare is set, which leaves nothing visible. A doubled quote stands
  // for one quote.
  const TCase cases[] = {
      {"DS >= '01.02.2013' AND DS <= '28.02.2013'", 0, {"Mléko", "O'Brien", "abcd"}},
      {"DS >= '15.02.2013' AND DS <= '15.02.2013'", 0, {"Mléko"}},
      {"DS <= '28.02.2013'", 0, {"Mléko", "ABC", "O'Brien", "abcd"}},  // NULL sorts first
      {"DMT >= '01.03.2013' AND DMT <= '31.03.2013'", 0, {"Mléko"}},
      {"Název = 'abc'", 0, {"abc"}},
      {"Název = 'abc'", foCaseInsensitive, {"abc", "ABC"}},
      {"Název = 'abc*'", 0, {"abc", "abcd"}},
      {"Název = 'abc*'", foNoPartialCompare, {}},
      {"Číslo_faktury = 'F-17'", 0, {"Mléko", "ABC"}},
      {"Název = 'O''Brien'", 0, {"O'Brien"}},
      {"Podkategorie = 'Pečivo'", 0, {"abc", "O'Brien"}},
      {"Podkategorie = ''", 0, {"ABC"}},  // an empty text is NULL
      {"Název = 'Mléko'", 0, {"Mléko"}},
      {"Název = 'mléko'", foCaseInsensitive, {"Mléko"}},
  };
  for (const TCase& c : cases) {
    // Filtering is turned off before the options and text change, so each case applies fresh
    // rather than on top of the previous one.
    T1.SetFiltered(false);
    T1.SetFilterOptions(c.Options);
    T1.SetFilter(c.Filter);
    T1.SetFiltered(true);
    EXPECT_EQ(NamesFromHere(), c.Visible) << c.Filter;
    // RecordCount counts only the records the filter lets through.
    EXPECT_EQ(T1.RecordCount(), static_cast<int>(c.Visible.size())) << c.Filter;
  }
}

// The previous filter is gone in both cases: the table shows every record.
TEST_F(TReceiptTableTest, ARejectedFilterTextLeavesTheTableUnfiltered) {
  // The helper expects the unterminated text 'O to fail with native error 30061.
  const auto expectUnterminated = [](auto action) {
    try {
      action();
      ADD_FAILURE() << "the filter text was accepted";
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), 30061) << e.what();
    }
  };
  T1.SetFilter("Název = 'O");
  // Refused when switched on, Filtered stays false and all five records remain visible.
  expectUnterminated([&] { T1.SetFiltered(true); });
  EXPECT_FALSE(T1.Filtered());
  EXPECT_EQ(T1.RecordCount(), 5);

  T1.SetFilter("Název = 'abc'");
  T1.SetFiltered(true);
  // Refused while already filtered, the previous filter is dropped too and all five records show
  // in stored order.
  expectUnterminated([&] { T1.SetFilter("Název = 'O"); });
  EXPECT_EQ(VisibleNames(), (TNames{"Mléko", "abc", "ABC", "O'Brien", "abcd"}));
}

TEST_F(TReceiptTableTest, FilterChangesMoveToTheFirstVisibleRecord) {
  T1.Last();
  // Setting Filtered to false when it already is false still moves to the first record.
  T1.SetFiltered(false);  // not filtered before either
  EXPECT_EQ(CurrentName(), "Mléko");

  T1.Last();
  // With filtering off, a new text is only stored and the cursor stays on the last record.
  T1.SetFilter("Podkategorie = 'Pečivo'");  // stored only
  EXPECT_EQ(CurrentName(), "abcd");
  T1.SetFiltered(true);
  EXPECT_EQ(CurrentName(), "abc");
  T1.Next();
  // Setting Filtered to true again, unchanged, still returns to the first visible record.
  T1.SetFiltered(true);  // unchanged flag, still back to the first
  EXPECT_EQ(CurrentName(), "abc");
  T1.SetFilter("Podkategorie = 'Mléčné'");
  T1.Next();
  EXPECT_EQ(CurrentName(), "abcd");
  // While filtered, a new text applies at once and lands on the first visible record, so RecNo is
  // 1.
  T1.SetFilter("Číslo_faktury = 'F-18'");
  EXPECT_EQ(CurrentName(), "O'Brien");
  EXPECT_EQ(T1.RecNo(), 1);
}

// A Locate or a filter change ends a pending insert or edit: posted when a field was
// modified, abandoned otherwise.
TEST_F(TReceiptTableTest, LocateAndFilterChangesEndAPendingInsertOrEdit) {
  struct TCase {
    const char* Name;
    std::function<void(TKDBTable&)> Change;
  };
  const TCase changes[] = {
      {"Locate", [](TKDBTable& t) { t.Locate("EAN", TVariant("859"), loCaseInsensitive | loPartialKey); }},
      {"Filtered off", [](TKDBTable& t) { t.SetFiltered(false); }},
      {"Filtered on", [](TKDBTable& t) { t.SetFiltered(true); }},
      {"Filter", [](TKDBTable& t) { t.SetFilter("Název = 'Sýr'"); }},
  };
  // Starts at the five seeded records and grows by one for each insert that was modified and
  // therefore posted.
  int expectedCount = 5;
  for (const TCase& c : changes) {
    for (const bool modified : {false, true}) {
      // Each round starts unfiltered with an empty text, so the count covers every record.
      T1.SetFiltered(false);
      T1.SetFilter("");
      T1.Insert();
      if (modified) T1.FieldByName("Název").SetAsString("Sýr");
      // The change ends the pending insert: it is posted when a field was set and abandoned
      // otherwise.
      c.Change(T1);
      EXPECT_EQ(T1.State(), dsBrowse) << c.Name;
      if (modified) ++expectedCount;
      T1.SetFiltered(false);
      EXPECT_EQ(T1.RecordCount(), expectedCount) << c.Name << " modified " << modified;
    }
  }
  T1.Locate("Název", TVariant("abc"), 0);
  T1.Edit();
  T1.FieldByName("Podkategorie").SetAsString("Sýry");
  // The pending edit is posted by SetFilter, so the changed Podkategorie is what the new filter
  // sees.
  T1.SetFilter("Podkategorie = 'Sýry'");
  EXPECT_EQ(T1.State(), dsBrowse);
  T1.SetFiltered(true);
  EXPECT_EQ(NamesFromHere(), (TNames{"abc"}));
}

TEST_F(TReceiptTableTest, LocateWithBothOptionsFindsAVisiblePrefixIgnoringCase) {
  constexpr TLocateOptions Both = loCaseInsensitive | loPartialKey;
  struct TCase {
    std::string Filter;
    std::string Key;
    TLocateOptions Options;
    std::string Found;  // empty: not found
  };
  // "AB1" matches ABC only when case is ignored, and "ab123" matches whole only when case is
  // ignored. "ab12" without a partial key matches nothing. An empty key with a partial key matches
  // the first visible record. A filter limits the search to visible records.
  const TCase cases[] = {
      {"", "859", Both, "Mléko"},
      {"", "8590", Both, "abcd"},
      {"", "AB1", Both, "ABC"},
      {"", "AB1", loPartialKey, ""},
      {"", "ab123", loCaseInsensitive, "ABC"},
      {"", "ab12", loCaseInsensitive, ""},
      {"", "4001", Both, ""},  // only in the middle of codes
      {"", "", Both, "Mléko"},
      {"Podkategorie = 'Pečivo'", "859", Both, "abc"},
      {"Podkategorie = 'Pečivo'", "8590", Both, ""},
      {"Podkategorie = 'Pečivo'", "", Both, "abc"},
  };
  for (const TCase& c : cases) {
    T1.SetFiltered(false);
    T1.SetFilter(c.Filter);
    T1.SetFiltered(!c.Filter.empty());
    // The search starts from the last record, so a failed Locate can be seen leaving the current
    // record in place.
    T1.Last();
    const std::string before = CurrentName();
    EXPECT_EQ(T1.Locate("EAN", TVariant(c.Key), c.Options), !c.Found.empty()) << c.Filter << " / " << c.Key;
    EXPECT_EQ(CurrentName(), c.Found.empty() ? before : c.Found) << c.Filter << " / " << c.Key;
    EXPECT_EQ(T1.State(), dsBrowse);
  }
}

TEST_F(TReceiptTableTest, LocateRunsInTheFilterStateAndAsksOnFilterRecord) {
  std::vector<int> states;
  // The handler records the dataset state of each call and rejects Mléko, on top of the filter
  // text.
  T1.SetOnFilterRecord([&](TDataSet& t, bool& accept) {
    states.push_back(static_cast<int>(t.State()));
    accept = t.FieldByName("Název").AsString() != "Mléko";
  });
  T1.SetFilter("Číslo_faktury = 'F-17'");
  T1.SetFiltered(true);
  // A record must pass both the filter text and the handler, so of the two F-17 records only ABC
  // is visible.
  EXPECT_EQ(NamesFromHere(), (TNames{"ABC"}));
  states.clear();
  // Mléko's EAN exists, but the handler hides that record, so Locate fails.
  EXPECT_FALSE(T1.Locate("EAN", TVariant("8594001234567"), 0));
  EXPECT_TRUE(T1.Locate("EAN", TVariant("AB"), loCaseInsensitive | loPartialKey));
  EXPECT_EQ(CurrentName(), "ABC");
  ASSERT_FALSE(states.empty());
  // Every handler call made during the two Locates saw the same state value, 6.
  EXPECT_EQ(states, std::vector<int>(states.size(), 6));
}

TEST_F(TReceiptTableTest, LocateErrors) {
  // Field names are split at ';', so two names against one key value are refused with both counts
  // in the message.
  EXPECT_EQ(KDBRaisedBy([&] { T1.Locate("EAN;Název", TVariant("859"), 0); }), (TKDBRaised{30112, "Count of FieldNames (2) not equal counts of KeyValues (1) - Native error: 30112"}));
  // A field that does not exist is refused also for the empty prefix, which every value has.
  const int unknownField = KDBRaisedBy([&] { T1.Locate("Nic", TVariant("859"), 0); }).Code;
  EXPECT_NE(unknownField, 0);
  // An unknown field is refused with the same code even for an empty partial key, which any value
  // would match.
  EXPECT_EQ(KDBRaisedBy([&] { T1.Locate("Nic", TVariant(""), loCaseInsensitive | loPartialKey); }).Code, unknownField);
  T1.Close();
  // Locate on a closed dataset is refused with its own code.
  EXPECT_EQ(KDBRaisedBy([&] { T1.Locate("EAN", TVariant("859"), 0); }), (TKDBRaised{10271, "Cannot perform LOCATE on a closed dataset - Native error: 10271"}));
}

TEST_F(TReceiptTableTest, LookupReadsTheFoundRecordWithoutMoving) {
  // Lookup returns an array holding the requested ';'-separated fields of the found record.
  EXPECT_EQ(T1.Lookup("EAN", TVariant("12378"), "Název;Číslo_faktury"),
            TVariant::Array({TVariant("O'Brien"), TVariant("F-18")}));
  // Lookup compares whole values, so "1237", a prefix of "12378", finds nothing and gives null.
  EXPECT_TRUE(T1.Lookup("EAN", TVariant("1237"), "Název").IsNull());
  // After both lookups the current record is still the first one.
  EXPECT_EQ(CurrentName(), "Mléko");
}

}  // namespace
