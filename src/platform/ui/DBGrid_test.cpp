/*
 * Tests TDBGrid against a 2000-record memory table whose subclass counts GetRecord calls. Those
 * counts show that the grid reads only about the rows it shows. The fixture fills the table, sets
 * three columns (the last hidden) and sizes the grid. It then zeroes the counter and binds the
 * data source last, so the count covers only the grid's own reads. Each test drives either the
 * dataset or the grid and checks that the other follows: current row, row indicator, cell texts,
 * scroll bar value and dataset position.
 */
#include "platform/ui/DBGrid.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "UiTestSupport.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemoryDataSet.h"

namespace {

// A memory table that counts the records it hands out.
class TCountingDataSet : public TMemoryDataSet {
 public:
  // Closing here, while the object is still a TCountingDataSet, means any virtual calls the close
  // makes still reach this class.
  ~TCountingDataSet() override { Close(); }
  int Reads = 0;

 protected:
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    // Every call counts, whatever the mode.
    ++Reads;
    return TMemoryDataSet::GetRecord(buffer, mode, doCheck);
  }
};

class DBGridTest : public ::testing::Test {
 protected:
  // Large enough that a grid reading every record would far exceed the Reads bounds below.
  static constexpr int Rows = 2000;

  void SetUp() override {
    Table.FieldDefs().Add("EAN", ftString, 13);
    Table.FieldDefs().Add("Název", ftString, 40);
    Table.FieldDefs().Add("EXDS", ftDate);
    Table.Open();
    // Controls are disabled so links are not notified of each appended record.
    Table.DisableControls();
    for (int i = 1; i <= Rows; ++i)
      Table.AppendRecord({TVariant(std::to_string(8590000000000 + i)), TVariant("Zboží " + std::to_string(i)), TVariant()});
    Table.First();
    Table.EnableControls();
    // The second column has an empty title, so its header comes from the field. The third is not
    // visible, so it is hidden.
    Grid.SetColumns({{"EAN", QStringLiteral("EAN"), 120, true},
                     {"Název", QString(), 150, true},
                     {"EXDS", QStringLiteral("EXDS"), 80, false}});
    Grid.resize(420, 240);
    // Zeroed just before binding, so only the grid's reads are counted.
    Table.Reads = 0;
    Grid.SetDataSource(&Source);
    Grid.show();
    // Lets resize, layout and paint events run, so FitRows has sized the window.
    QTest::qWait(20);
  }

  // Reads through the model, the same path the view paints with.
  QString Cell(int row, int column) const { return Grid.Model().index(row, column).data().toString(); }
  std::string Name() const { return Table.FieldByName("Název").AsString(); }

  TCountingDataSet Table;
  TDataSource Source{&Table};
  TDBGrid Grid;
};

TEST_F(DBGridTest, ReadsOnlyTheRowsItShows) {
  const int shown = Grid.Model().rowCount();
  EXPECT_GT(shown, 3);
  // Only whole rows: the rows' total height fits the viewport.
  EXPECT_LT(shown * Grid.verticalHeader()->defaultSectionSize(), Grid.viewport()->height() + 1);
  // A bound well under Rows, which only reading the shown window can meet.
  EXPECT_LT(Table.Reads, 4 * shown);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("8590000000001"));
  EXPECT_EQ(Cell(shown - 1, 1), QStringLiteral("Zboží %1").arg(shown));
  EXPECT_EQ(Grid.Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Název"));
  EXPECT_TRUE(Grid.isColumnHidden(2));
  // Sequenced dataset: the range runs by record number, 0..Rows-1.
  EXPECT_EQ(Grid.verticalScrollBar()->maximum(), Rows - 1);

  Table.Reads = 0;
  Table.Last();  // a jump: the dataset reads only the new window
  // Forces a paint now, so the model's reads for the new window happen before the count is
  // checked.
  Grid.repaint();
  EXPECT_LT(Table.Reads, 4 * shown);
}

TEST_F(DBGridTest, CurrentRowFollowsTheDataSet) {
  // From the first record the window starts at record 1, so two records on is row 2.
  Table.MoveBy(2);
  EXPECT_EQ(Grid.currentIndex().row(), 2);
  EXPECT_EQ(Grid.Model().headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("\u25B6"));
  EXPECT_EQ(Grid.Model().headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QString());

  // After Last the current record is the window's bottom row.
  Table.Last();
  const int row = Grid.currentIndex().row();
  EXPECT_EQ(row, Grid.Model().rowCount() - 1);
  EXPECT_EQ(Cell(row, 1), QStringLiteral("Zboží %1").arg(Rows));
  // RecNo is Rows, so the value is Rows - 1.
  EXPECT_EQ(Grid.verticalScrollBar()->value(), Rows - 1);

  Table.Edit();
  Table.FieldByName("Název").SetAsString("Změněno");
  EXPECT_EQ(Cell(row, 1), QStringLiteral("Změněno"));
  // Entering edit state reaches the model as EditingChanged, which repaints the current row's
  // header with the edit indicator.
  EXPECT_EQ(Grid.Model().headerData(row, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("I"));
  Table.Cancel();
  // Cancel restores the buffer's value, and the cell shows it again.
  EXPECT_EQ(Cell(row, 1), QStringLiteral("Zboží %1").arg(Rows));
}

TEST_F(DBGridTest, ClicksKeysAndScrollBarMoveTheDataSet) {
  // Row 3 holds the fourth record.
  const QRect third = Grid.visualRect(Grid.Model().index(3, 1));
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(Name(), "Zboží 4");
  EXPECT_EQ(Grid.currentIndex().row(), 3);

  FocusWidget(&Grid);
  PressKey(&Grid, Qt::Key_Down);
  EXPECT_EQ(Name(), "Zboží 5");
  PressKey(&Grid, Qt::Key_PageDown);
  // PageDown moves by RowCapacity, which equals rowCount while the window is full: from record 5
  // to 5 + rowCount.
  EXPECT_EQ(Name(), QStringLiteral("Zboží %1").arg(5 + Grid.Model().rowCount()).toStdString());
  PressKey(&Grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Name(), QStringLiteral("Zboží %1").arg(Rows).toStdString());
  PressKey(&Grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Name(), "Zboží 1");

  // triggerAction emits actionTriggered as a user action would.
  Grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(Name(), QStringLiteral("Zboží %1").arg(Rows).toStdString());
  Grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Name(), QStringLiteral("Zboží %1").arg(Rows - 1).toStdString());
  EXPECT_EQ(Cell(Grid.currentIndex().row(), 1), QStringLiteral("Zboží %1").arg(Rows - 1));
}

TEST_F(DBGridTest, ClosingTheTableEmptiesTheGrid) {
  Table.Close();
  // A closed dataset leaves the link without records, so the model has no rows.
  EXPECT_EQ(Grid.Model().rowCount(), 0);
  Table.Open();
  // Reopening shows the table again from its first record.
  EXPECT_EQ(Cell(0, 0), QStringLiteral("8590000000001"));
}

}  // namespace
