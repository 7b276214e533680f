// The dataset's state machine as the receipt window drives it: the button paths, the ending
// of a pending insert or edit, the events in order, the errors and their texts.

#include <gtest/gtest.h>

#include <functional>

#include "platform/data/DataTestFixture.h"

namespace {

// One button sequence with what it must leave behind: the state after Run, the names stored after
// a final Cancel, the current name, and the events in order.
struct TButtonPath {
  const char* Name;
  std::function<void(TDataSet&)> Run;  // starts on the second record ("Chléb")
  TDataSetState State;
  std::vector<std::string> Names;
  std::string Current;
  std::vector<std::string> Events;
};

class TButtonPathTest : public TReceiptTest, public ::testing::WithParamInterface<TButtonPath> {};

TEST_P(TButtonPathTest, LeavesTheRecordsTheStateAndTheEventsItShould) {
  const TButtonPath& path = GetParam();
  // The test moves to the second record before logging starts, so the events of that move are not
  // in the log.
  Table.Next();
  LogEvents();
  path.Run(Table);
  EXPECT_EQ(Table.State(), path.State);
  EXPECT_EQ(Log, path.Events);
  EXPECT_EQ(Name(), path.Current);
  // Cancel throws away a pending insert, so Names shows only what was posted.
  Table.Cancel();
  EXPECT_EQ(Names(), path.Names);
}

void SetName(TDataSet& t, const char* name) { t.FieldByName("Název").SetAsString(name); }

// The order in which BeginInsertAppend and EndInsertAppend fire their events.
const std::vector<std::string> InsertEvents{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"};

// Appends b to a copy of a.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Cancelling an insert returns to the record that was current before it ("Chléb"). A pending
// insert shows an empty name. Delete while editing deletes the record without a post or cancel,
// while Delete while inserting only cancels. Deleting the last record moves to the one before it.
INSTANTIATE_TEST_SUITE_P(
    Buttons, TButtonPathTest,
    ::testing::Values(
        TButtonPath{"InsertThenPost", [](TDataSet& t) { t.Insert(); SetName(t, "Sýr"); t.Post(); }, dsBrowse,
                    {"Mléko", "Chléb", "Máslo", "Sýr"}, "Sýr", Join(InsertEvents, {"BeforePost", "AfterPost"})},
        TButtonPath{"InsertThenCancel", [](TDataSet& t) { t.Insert(); SetName(t, "Sýr"); t.Cancel(); }, dsBrowse,
                    {"Mléko", "Chléb", "Máslo"}, "Chléb", Join(InsertEvents, {"BeforeCancel", "AfterCancel"})},
        TButtonPath{"InsertPending", [](TDataSet& t) { t.Insert(); }, dsInsert, {"Mléko", "Chléb", "Máslo"}, "",
                    InsertEvents},
        TButtonPath{"AppendThenPost", [](TDataSet& t) { t.Append(); SetName(t, "Sýr"); t.Post(); }, dsBrowse,
                    {"Mléko", "Chléb", "Máslo", "Sýr"}, "Sýr", Join(InsertEvents, {"BeforePost", "AfterPost"})},
        TButtonPath{"EditThenPost", [](TDataSet& t) { t.Edit(); SetName(t, "Rohlík"); t.Post(); }, dsBrowse,
                    {"Mléko", "Rohlík", "Máslo"}, "Rohlík", {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
        TButtonPath{"EditThenCancel", [](TDataSet& t) { t.Edit(); SetName(t, "Rohlík"); t.Cancel(); }, dsBrowse,
                    {"Mléko", "Chléb", "Máslo"}, "Chléb", {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
        TButtonPath{"DeleteInBrowse", [](TDataSet& t) { t.Delete(); }, dsBrowse, {"Mléko", "Máslo"}, "Máslo",
                    {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        TButtonPath{"DeleteInEditDeletesTheRecord", [](TDataSet& t) { t.Edit(); SetName(t, "Rohlík"); t.Delete(); },
                    dsBrowse, {"Mléko", "Máslo"}, "Máslo",
                    {"BeforeEdit", "AfterEdit", "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        TButtonPath{"DeleteInInsertAbandonsTheInsert", [](TDataSet& t) { t.Insert(); SetName(t, "Sýr"); t.Delete(); },
                    dsBrowse, {"Mléko", "Chléb", "Máslo"}, "Chléb",
                    Join(InsertEvents, {"BeforeCancel", "AfterCancel"})},
        TButtonPath{"DeleteTheLastRecordMovesToThePriorOne", [](TDataSet& t) { t.Next(); t.Delete(); }, dsBrowse,
                    {"Mléko", "Chléb"}, "Chléb",
                    {"BeforeScroll", "AfterScroll", "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}}),
    [](const ::testing::TestParamInfo<TButtonPath>& info) { return std::string(info.param.Name); });

TEST_F(TReceiptTest, PostedInsertTakesTheNextAutoIncrementValue) {
  Table.Insert();
  SetName(Table, "Sýr");
  // The new record has no ID until it is posted; after posting it gets 4, the next number after
  // the three records.
  EXPECT_TRUE(Table.FieldByName("ID").IsNull());
  Table.Post();
  EXPECT_EQ(Table.FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(Table.RecordCount(), 4);
}

// A Locate or a filter change ends a pending insert or edit: posted when a field was
// modified, cancelled when not.
struct TEndingCase {
  const char* Name;
  bool Inserting;
  bool ModifyField;
  std::function<void(TDataSet&)> End;
  // The record count expected once End has run.
  int RecordCount;
  std::string StoredName;  // of the record the edit was on, or of the last record
};

class TEndingTest : public TReceiptTest, public ::testing::WithParamInterface<TEndingCase> {};

TEST_P(TEndingTest, PostsWhenModifiedAndCancelsOtherwise) {
  const TEndingCase& c = GetParam();
  if (c.Inserting) Table.Insert();
  else Table.Edit();
  if (c.ModifyField) SetName(Table, "Nový");
  c.End(Table);
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.RecordCount(), c.RecordCount);
  // The edit was on the first record, and the checked insert result is read from the last one.
  if (c.Inserting) Table.Last();
  else Table.First();
  EXPECT_EQ(Name(), c.StoredName);
}

// "chl" matches "Chléb" only because the search ignores case and takes the key as a prefix.
void LocateChleb(TDataSet& t) { EXPECT_TRUE(t.Locate("Název", "chl", loCaseInsensitive | loPartialKey)); }

// Each End calls CheckBrowseMode through Locate, SetFiltered or SetFilterData. An unmodified
// record is cancelled and a modified one is posted.
INSTANTIATE_TEST_SUITE_P(
    LocateAndFilter, TEndingTest,
    ::testing::Values(TEndingCase{"LocateAfterUntouchedInsert", true, false, LocateChleb, 3, "Máslo"},
                      TEndingCase{"LocateAfterModifiedInsert", true, true, LocateChleb, 4, "Nový"},
                      TEndingCase{"LocateAfterUntouchedEdit", false, false, LocateChleb, 3, "Mléko"},
                      TEndingCase{"LocateAfterModifiedEdit", false, true, LocateChleb, 3, "Nový"},
                      TEndingCase{"FilteredAfterUntouchedInsert", true, false,
                                  [](TDataSet& t) { t.SetFiltered(false); }, 3, "Máslo"},
                      TEndingCase{"FilteredAfterModifiedInsert", true, true,
                                  [](TDataSet& t) { t.SetFiltered(false); }, 4, "Nový"},
                      TEndingCase{"FilterTextAfterModifiedEdit", false, true,
                                  [](TDataSet& t) { t.SetFilter("EAN = '1'"); }, 3, "Nový"}),
    [](const ::testing::TestParamInfo<TEndingCase>& info) { return std::string(info.param.Name); });

TEST_F(TReceiptTest, DefaultsOfOnNewRecordDoNotCountAsModifications) {
  Table.OnNewRecord = [](TDataSet& t) {
    t.FieldByName("Počet Ks").SetAsInteger(1);
    t.FieldByName("Název").SetAsString("(nový)");
  };
  // EndInsertAppend clears the modified flag after OnNewRecord, so the defaults alone leave the
  // insert unmodified. CheckBrowseMode then cancels it and the count stays 3.
  Table.Insert();
  EXPECT_EQ(Table.FieldByName("Počet Ks").AsInteger(), 1);
  EXPECT_EQ(Name(), "(nový)");
  EXPECT_FALSE(Table.Modified());
  Table.CheckBrowseMode();
  EXPECT_EQ(Table.RecordCount(), 3);

  Table.Insert();
  // A user's change marks the record as modified, so this insert is posted together with the
  // default name.
  Table.FieldByName("EAN").SetAsString("123");
  EXPECT_TRUE(Table.Modified());
  Table.CheckBrowseMode();
  ASSERT_EQ(Table.RecordCount(), 4);
  EXPECT_EQ(Name(), "(nový)");
}

TEST_F(TReceiptTest, SettingFilteredMovesToTheFirstRecordEvenWhenItDoesNotChange) {
  Table.Last();
  // Filtered is already false here, yet the dataset still moves to the first record.
  Table.SetFiltered(false);
  EXPECT_EQ(Name(), "Mléko");
  EXPECT_TRUE(Table.Bof());
}

TEST_F(TReceiptTest, ErrorsOfTheFrameworkHaveTheirTexts) {
  // The first dataset is never opened, while the second is open with no records. Table is
  // browsing, so writing any field raises "not in edit or insert mode".
  TMemoryDataSet closed;
  closed.FieldDefs().Add("A", ftInteger);
  TMemoryDataSet empty;
  empty.FieldDefs().Add("A", ftInteger);
  empty.Open();
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { Table.FieldByName("Cena"); }, "Field 'Cena' not found"},
      {[&] { Table.FieldByName("Název").SetAsString("x"); }, "Dataset not in edit or insert mode"},
      {[&] { Table.FieldByName("DS").SetAsDateTime(1000); }, "Dataset not in edit or insert mode"},
      {[&] { Table.Post(); }, "Dataset not in edit or insert mode"},
      {[&] { closed.First(); }, "Cannot perform this operation on a closed dataset"},
      {[&] { closed.Locate("A", 1, 0); }, "Cannot perform this operation on a closed dataset"},
      {[&] { closed.Delete(); }, "Cannot perform this operation on a closed dataset"},
      {[&] { empty.Delete(); }, "Cannot perform this operation on an empty dataset"},
      {[&] { Table.FieldByName("DS").AsBoolean(); }, "Cannot access field 'DS' as type Boolean"},
      {[&] { Table.FieldDefs().Add("ean", ftString, 5); }, "Duplicate field name 'ean'"},
  };
  for (const auto& [call, text] : cases) EXPECT_EQ(DatabaseErrorOf(call), text);
}

TEST_F(TReceiptTest, RequiredFieldWithoutValueKeepsTheInsertWithTheUsersValues) {
  Table.Insert();
  Table.FieldByName("EAN").SetAsString("123");
  // The failed Post leaves the insert pending with the values already entered. Once the required
  // name is given, the same insert posts.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.Post(); }), "Field 'Název' must have a value");
  EXPECT_EQ(Table.State(), dsInsert);
  EXPECT_EQ(Table.FieldByName("EAN").AsString(), "123");
  SetName(Table, "Sýr");
  Table.Post();
  EXPECT_EQ(Table.RecordCount(), 4);
}

TEST_F(TReceiptTest, ReadOnlyDatasetRefusesEveryChange) {
  Table.SetReadOnly(true);
  // Each call fails in CheckCanModify before the state changes.
  for (auto call : std::vector<std::function<void()>>{[&] { Table.Insert(); }, [&] { Table.Append(); },
                                                       [&] { Table.Edit(); }, [&] { Table.Delete(); }})
    EXPECT_EQ(DatabaseErrorOf(call), "Cannot modify a read-only dataset");
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Table.RecordCount(), 3);
}

TEST_F(TReceiptTest, ReadOnlyFieldCannotBeWritten) {
  Table.FieldByName("EAN").SetReadOnly(true);
  Table.Edit();
  // In edit mode CheckFieldWrite refuses a read-only field by its display name.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.FieldByName("EAN").SetAsString("1"); }), "Field 'EAN' cannot be modified");
}

TEST_F(TReceiptTest, PostErrorActionsFailAbortOrRetry) {
  int calls = 0;
  // The name field is still empty, so each Post fails at first. The first handler call keeps
  // daFail, so the error is rethrown. The second uses daAbort, and Abort throws EAbort. The third
  // fills in the name and retries, and the repeated step then succeeds.
  Table.OnPostError = [&](TDataSet& t, EDatabaseError&, TDataAction& action) {
    ++calls;
    if (calls == 1) action = daFail;
    else if (calls == 2) action = daAbort;
    else {
      t.FieldByName("Název").SetAsString("Opraveno");
      action = daRetry;
    }
  };
  Table.Insert();
  EXPECT_THROW(Table.Post(), EDatabaseError);
  EXPECT_THROW(Table.Post(), EAbort);
  // FinishPost sets dsBrowse only after the step succeeds, so both failures leave the insert
  // pending.
  EXPECT_EQ(Table.State(), dsInsert);
  Table.Post();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Name(), "Opraveno");
  EXPECT_EQ(Table.RecordCount(), 4);
}

TEST_F(TReceiptTest, ClosingCancelsAPendingEditAndKeepsTheRows) {
  Table.Edit();
  SetName(Table, "Rohlík");
  // Closing with a pending edit does not store the new name, so after reopening the first record
  // is still "Mléko".
  Table.Close();
  EXPECT_EQ(Table.State(), dsInactive);
  Table.Open();
  EXPECT_EQ(Table.RecordCount(), 3);
  EXPECT_EQ(Name(), "Mléko");
}

TEST_F(TReceiptTest, AbortInBeforePostKeepsTheInsert) {
  // The abort comes before the post step runs, so the insert and its value stay.
  Table.BeforePost = [](TDataSet&) { Abort(); };
  Table.Insert();
  SetName(Table, "Sýr");
  EXPECT_THROW(Table.Post(), EAbort);
  EXPECT_EQ(Table.State(), dsInsert);
  EXPECT_EQ(Name(), "Sýr");
}

TEST_F(TReceiptTest, OpenAndCloseEventsAndClosedValues) {
  LogEvents();
  Table.BeforeOpen = [&](TDataSet&) { Log.push_back("BeforeOpen"); };
  Table.AfterOpen = [&](TDataSet&) { Log.push_back("AfterOpen"); };
  Table.BeforeClose = [&](TDataSet&) { Log.push_back("BeforeClose"); };
  Table.AfterClose = [&](TDataSet&) { Log.push_back("AfterClose"); };
  Table.Close();
  // A closed dataset reports no records and record number -1.
  EXPECT_EQ(Table.RecordCount(), 0);
  EXPECT_EQ(Table.RecNo(), -1);
  EXPECT_TRUE(Table.IsEmpty());
  Table.Open();
  // Opening moves to the first record, hence AfterScroll after AfterOpen.
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "AfterScroll"}));
  EXPECT_EQ(Table.State(), dsBrowse);
}

TEST_F(TReceiptTest, RefreshRereadsAroundTheCurrentRecord) {
  Table.Next();
  Table.Edit();
  SetName(Table, "Rohlík");
  LogEvents();
  Table.BeforeRefresh = [&](TDataSet&) { Log.push_back("BeforeRefresh"); };
  Table.AfterRefresh = [&](TDataSet&) { Log.push_back("AfterRefresh"); };
  // Refresh starts with CheckBrowseMode, which posts the modified edit before BeforeRefresh.
  Table.Refresh();  // the modified edit is posted first
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforePost", "AfterPost", "BeforeRefresh", "AfterRefresh"}));
  EXPECT_EQ(Name(), "Rohlík");
  EXPECT_EQ(Table.RecNo(), 2);
}

TEST_F(TReceiptTest, RecNoOfARecordBeingInsertedIsMinusOne) {
  Table.Next();
  EXPECT_EQ(Table.RecNo(), 2);
  Table.Insert();
  // A record that is not stored has no record number.
  EXPECT_EQ(Table.RecNo(), -1);
}

TEST_F(TReceiptTest, EditOnAnEmptyDatasetInserts) {
  Table.EmptyDataSet();
  EXPECT_TRUE(Table.IsEmpty());
  // Edit on a dataset with no records starts an insert.
  Table.Edit();
  EXPECT_EQ(Table.State(), dsInsert);
}

// A dataset whose records are locked by someone else for a number of attempts.
class TLockedDataSet : public TMemoryDataSet {
 public:
  // The number of following edit or delete calls that fail before the lock is gone.
  int FailuresLeft = 0;

 protected:
  void InternalEdit() override { Fail(); }
  // The failure comes before the real delete, so a failed attempt removes nothing.
  void InternalDelete() override {
    Fail();
    TMemoryDataSet::InternalDelete();
  }

 private:
  void Fail() {
    if (FailuresLeft > 0) {
      --FailuresLeft;
      throw EDatabaseError("Record locked by another user");
    }
  }
};

class TLockedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Table.FieldDefs().Add("A", ftInteger);
    Table.Open();
    // Each test starts with a single stored record.
    Table.AppendRecord({TVariant(1)});
  }
  TLockedDataSet Table;
};

TEST_F(TLockedTest, EditErrorRetriesUntilTheLockIsGone) {
  Table.FailuresLeft = 2;
  int calls = 0;
  Table.OnEditError = [&](TDataSet&, EDatabaseError& error, TDataAction& action) {
    EXPECT_STREQ(error.what(), "Record locked by another user");
    ++calls;
    // Each retry runs InternalEdit again. After two failures the third try passes, so the handler
    // is called twice.
    action = daRetry;
  };
  Table.Edit();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Table.State(), dsEdit);
}

TEST_F(TLockedTest, WithoutAnErrorHandlerTheErrorReachesTheCaller) {
  Table.FailuresLeft = 1;
  // Without a handler the action stays daFail and the error is rethrown. SetState is never
  // reached, so the dataset stays in browse mode.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.Edit(); }), "Record locked by another user");
  EXPECT_EQ(Table.State(), dsBrowse);
}

TEST_F(TLockedTest, DeleteErrorAbortLeavesTheRecordInPlace) {
  Table.FailuresLeft = 1;
  // daAbort turns the error into EAbort, and the record is not deleted.
  Table.OnDeleteError = [](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; };
  EXPECT_THROW(Table.Delete(), EAbort);
  EXPECT_EQ(Table.RecordCount(), 1);
  EXPECT_EQ(Table.State(), dsBrowse);
}

}  // namespace
