// Data sources and links: what a bound control is told, in which order, and how its pending
// text reaches the field before a post.

#include <gtest/gtest.h>

#include <functional>

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataTestFixture.h"

namespace {

// Each notification is logged under its own name, including DataSetScrolled and LayoutChanged,
// which would otherwise chain to DataSetChanged, so tests can check the exact order.
class TLoggingLink : public TDataLink {
 public:
  std::vector<std::string> Log;

 protected:
  void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
  void CheckBrowseMode() override { Log.push_back("check browse mode"); }
  void DataSetChanged() override { Log.push_back("dataset changed"); }
  void DataSetScrolled(int distance) override { Log.push_back("scrolled " + std::to_string(distance)); }
  void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
  void LayoutChanged() override { Log.push_back("layout changed"); }
  // A whole-record change logs with a trailing space, as the expected logs spell it.
  void RecordChanged(TField* field) override { Log.push_back("record changed " + (field ? field->FieldName() : "")); }
  void UpdateData() override { Log.push_back("update data"); }
};

// An edit box bound to one field, as a person uses it.
struct TEditBox {
  explicit TEditBox(TDataSource& source, const char* fieldName) {
    Link.OnDataChange = [this] { Text = Link.Field() ? Link.Field()->Text() : ""; ++Shown; };
    // TFieldDataLink::UpdateData calls this only when the link has a field, so Field() is set
    // here.
    Link.OnUpdateData = [this] { Link.Field()->SetText(Text); };
    Link.SetFieldName(fieldName);
    // The source has no dataset yet in these tests; the field is resolved when the dataset arrives
    // and the link becomes active.
    Link.SetDataSource(&source);
  }
  // Typing: the control asks for edit mode first and keeps the text only when it got it.
  bool Type(const std::string& text) {
    // Edit is false when the source did not enter an editing state, as with AutoEdit off.
    if (!Link.Edit()) return false;
    Text = text;
    // Modified makes the link write Text into the field at the next post.
    Link.Modified();
    return true;
  }
  TFieldDataLink Link;
  std::string Text;
  int Shown = 0;
};

class TDataLinkTest : public TReceiptTest {
 protected:
  // The names of the records in the link's window, top down; the current record stays current.
  std::vector<std::string> WindowNames(TDataLink& link) {
    std::vector<std::string> names;
    const int active = link.ActiveRecord();
    for (int i = 0; i < link.RecordCount(); ++i) {
      // SetActiveRecord makes another row the dataset's active record, so Name() reads that row.
      link.SetActiveRecord(i);
      names.push_back(Name());
    }
    link.SetActiveRecord(active);
    return names;
  }

  TDataSource Source;
};

TEST_F(TDataLinkTest, LinkIsToldEveryStepOfAnEditInOrder) {
  TLoggingLink link;
  link.SetDataSource(&Source);
  // The link was attached before the source had a dataset, so its first entry, "active", comes
  // from here.
  Source.SetDataSet(&Table);
  Table.Next();
  Table.Edit();
  Table.FieldByName("Název").SetAsString("Rohlík");
  // Post asks for pending text ("update data") before the dataset leaves editing; the link then
  // hears "not editing" and a whole-dataset change.
  Table.Post();
  Table.Close();
  // Every move and the start of the edit first let the controls finish what they hold.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"active", "check browse mode", "scrolled 1", "check browse mode",
                                                "editing", "record changed ",
                                                "record changed Název", "update data", "check browse mode",
                                                "not editing", "dataset changed", "inactive"}));
}

TEST_F(TDataLinkTest, BoundEditShowsTheRecordAndWritesItsTextBeforeThePost) {
  TEditBox name(Source, "Název");
  TEditBox ean(Source, "EAN");
  Source.SetDataSet(&Table);
  // Both boxes were filled when activation resolved their fields and called OnDataChange.
  EXPECT_EQ(name.Text, "Mléko");
  Table.Next();
  EXPECT_EQ(name.Text, "Chléb");

  Source.AutoEdit = false;  // typing alone does not start editing
  EXPECT_FALSE(name.Type("Rohlík"));
  EXPECT_EQ(Table.State(), dsBrowse);
  Table.Edit();
  const int shownBefore = name.Shown;
  ASSERT_TRUE(name.Type("Rohlík"));
  // The name box's link sees this as a change of another field and ignores it, so Shown stays the
  // same.
  Table.FieldByName("EAN").SetAsString("1");  // another field's change leaves this box alone
  EXPECT_EQ(name.Shown, shownBefore);
  EXPECT_EQ(name.Text, "Rohlík");
  Table.Post();
  EXPECT_EQ(Name(), "Rohlík");
  EXPECT_EQ(ean.Text, "1");

  Source.AutoEdit = true;
  EXPECT_TRUE(name.Type("Houska"));
  EXPECT_EQ(Table.State(), dsEdit);
  // Cancel's notification reaches RecordChanged with no field, which clears Modified and reloads
  // the text from the record.
  Table.Cancel();
  EXPECT_EQ(name.Text, "Rohlík");  // the cancelled text is replaced by the record's
}

TEST_F(TDataLinkTest, DataSourceReportsStatesChangesAndUpdates) {
  std::vector<TDataSetState> states;
  std::vector<std::string> changes;
  int updates = 0;
  Source.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
  Source.OnDataChange = [&](TDataSource&, TField* field) { changes.push_back(field ? field->FieldName() : "*"); };
  Source.OnUpdateData = [&](TDataSource&) { ++updates; };
  Source.SetDataSet(&Table);
  Table.Insert();
  Table.FieldByName("Název").SetAsString("Sýr");
  Table.Post();
  Table.Locate("Název", "Mléko", 0);
  // The last dsInactive comes from disabling the source; the dataset itself stays open.
  Source.SetEnabled(false);
  Table.Next();
  EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsInsert, dsBrowse, dsInactive}));
  EXPECT_EQ(changes, (std::vector<std::string>{"*", "Název", "*", "*"}));
  EXPECT_EQ(updates, 1);
}

TEST_F(TDataLinkTest, DisabledControlsHearOneChangeWhenEnabledAgain) {
  TLoggingLink link;
  link.SetDataSource(&Source);
  Source.SetDataSet(&Table);
  link.Log.clear();
  // While disabled, Last and Prior go unreported; EnableControls then sends the one pending
  // deDataSetChange, since the state did not change.
  Table.DisableControls();
  EXPECT_TRUE(Table.ControlsDisabled());
  Table.Last();
  Table.Prior();
  Table.EnableControls();
  EXPECT_FALSE(Table.ControlsDisabled());
  EXPECT_EQ(link.Log, std::vector<std::string>{"dataset changed"});
  EXPECT_EQ(Name(), "Chléb");
}

TEST_F(TDataLinkTest, GridWindowFollowsTheCurrentRecord) {
  TLoggingLink grid;
  // The count is set before attaching; the ring takes it when the dataset registers the source.
  grid.SetBufferCount(2);
  grid.SetDataSource(&Source);
  Source.SetDataSet(&Table);
  auto rows = [&] { return WindowNames(grid); };
  EXPECT_EQ(rows(), (std::vector<std::string>{"Mléko", "Chléb"}));
  EXPECT_EQ(grid.ActiveRecord(), 0);
  Table.Next();
  // After two moves the third record is current; the window slides by one so that record stays in
  // the last row.
  Table.Next();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Chléb", "Máslo"}));
  EXPECT_EQ(grid.ActiveRecord(), 1);
  EXPECT_EQ(Name(), "Máslo");
  grid.Log.clear();
  // Only two records lie before the current one, so the scroll reports the distance actually
  // moved, -2.
  Table.MoveBy(-5);
  EXPECT_EQ(grid.Log, (std::vector<std::string>{"check browse mode", "scrolled -2"}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"Mléko", "Chléb"}));
  EXPECT_EQ(grid.ActiveRecord(), 0);
  grid.SetBufferCount(10);
  // A window of ten over three records counts only the three.
  EXPECT_EQ(grid.RecordCount(), 3);
  EXPECT_EQ(Name(), "Mléko");
}

// A grid that grows while a record is edited or inserted (the window is resized) makes the
// dataset fetch records beyond the current one. Ending the edit or insert without posting it
// comes back to the record that was current before, in the same grid row.
struct TEndingAfterGrowth {
  const char* Name;
  std::function<void(TDataSet&)> Begin;
  std::function<void(TDataSet&)> End;
};

class TEndingAfterGrowthTest : public TDataLinkTest, public ::testing::WithParamInterface<TEndingAfterGrowth> {};

TEST_P(TEndingAfterGrowthTest, KeepsTheRecordThatWasCurrent) {
  // Nine more records make twelve, more than either window holds.
  for (int i = 4; i <= 12; ++i) AddReceipt("859000000010", ("Zboží " + std::to_string(i)).c_str(), i);
  TLoggingLink grid;
  grid.SetBufferCount(5);
  grid.SetDataSource(&Source);
  Source.SetDataSet(&Table);
  Table.First();
  // The fourth record is current, in row 3 of the five-row window.
  Table.MoveBy(3);
  GetParam().Begin(Table);
  // Growing the window during the edit or insert makes the dataset fetch records beyond the
  // current one.
  grid.SetBufferCount(9);
  GetParam().End(Table);
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Name(), "Zboží 4");
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(WindowNames(grid), (std::vector<std::string>{"Mléko", "Chléb", "Máslo", "Zboží 4", "Zboží 5", "Zboží 6",
                                                         "Zboží 7", "Zboží 8", "Zboží 9"}));
  EXPECT_EQ(Table.RecordCount(), 12);
}

void Rename(TDataSet& t) { t.FieldByName("Název").SetAsString("Rohlík"); }

// Each case ends with no saved change; the last relies on Locate ending the unmodified insert
// before it searches.
INSTANTIATE_TEST_SUITE_P(
    Endings, TEndingAfterGrowthTest,
    ::testing::Values(
        TEndingAfterGrowth{"EditThenCancel", [](TDataSet& t) { t.Edit(); Rename(t); }, [](TDataSet& t) { t.Cancel(); }},
        TEndingAfterGrowth{"InsertThenCancel", [](TDataSet& t) { t.Insert(); Rename(t); },
                           [](TDataSet& t) { t.Cancel(); }},
        TEndingAfterGrowth{"AppendThenCancel", [](TDataSet& t) { t.Append(); Rename(t); },
                           [](TDataSet& t) { t.Cancel(); }},
        TEndingAfterGrowth{"InsertThenDelete", [](TDataSet& t) { t.Insert(); Rename(t); },
                           [](TDataSet& t) { t.Delete(); }},
        TEndingAfterGrowth{"InsertThenLocateFindingNothing", [](TDataSet& t) { t.Insert(); },
                           [](TDataSet& t) { EXPECT_FALSE(t.Locate("Název", TVariant("Sýr"), 0)); }}),
    [](const ::testing::TestParamInfo<TEndingAfterGrowth>& info) { return std::string(info.param.Name); });

TEST_F(TDataLinkTest, EitherSideMayGoFirst) {
  auto link = std::make_unique<TLoggingLink>();
  {
    TDataSource source(&Table);
    // Destroying the source at the end of this block must leave the link detached and inactive.
    link->SetDataSource(&source);
    EXPECT_TRUE(link->Active());
  }
  EXPECT_EQ(link->DataSource(), nullptr);
  EXPECT_FALSE(link->Active());
  {
    auto table = std::make_unique<TMemoryDataSet>();
    table->FieldDefs().Add("A", ftInteger);
    table->Open();
    // The dataset is destroyed at the end of this block while still attached; its destructor
    // detaches each source, so the link hears "inactive".
    Source.SetDataSet(table.get());
    link->SetDataSource(&Source);
  }
  EXPECT_EQ(Source.DataSet(), nullptr);
  EXPECT_EQ(link->Log.back(), "inactive");
}

}  // namespace
