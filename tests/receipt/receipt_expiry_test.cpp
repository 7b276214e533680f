// Expiry at a glance in the receipt window, with dates around the real today: the rows
// coloured by their state with a tooltip, the line of counts below the grid (the report's,
// over the whole table), moving on when the day changes, and the dialog of what expires soon
// with its PDF and its double click.

#include <QHeaderView>
#include <QProcess>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <cmath>
#include <map>

#include "ReceiptWindowFixture.h"
#include "platform/locale/DateTimeText.h"
#include "receipt/ExpiryGridRows.h"
#include "receipt/ExpiryReport.h"
#include "receipt/ExpiryWatch.h"
#include "receipt/frm_lhuty.h"

namespace {

// Today's day number by the real clock with the time of day dropped, so that adding a whole offset
// lands on the start of another day.
int32_t RealToday() { return static_cast<int32_t>(std::floor(Date())); }

// A day as the tables take it, days after the real today ("" for none).
std::string Day(std::optional<int> offset) {
  // No offset gives an empty text, so that field of the seeded row is left without a date.
  if (!offset) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(static_cast<TDateTime>(RealToday() + *offset), year, month, day);
  char text[16];
  // Written as year-month-day; for example an offset of -1 gives yesterday's date in that form.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The four dates as day offsets from the real today; a missing offset leaves the field empty.
struct TSeedRow {
  const char* EAN;
  const char* Name;
  std::optional<int> DS, DMT, EXDS, EXDMT;
};

// Around today: two expired, two with a warning, one within seven days, two of no group.
const TSeedRow KRows[] = {
    {"01", "Rohlík", -1, std::nullopt, -5, std::nullopt},        // use-by yesterday
    {"02", "Mléko", 0, std::nullopt, -4, std::nullopt},          // use-by today: a warning
    {"03", "Šunka", 4, std::nullopt, 0, std::nullopt},           // the lead days before DS
    {"04", "Sýr", std::nullopt, 6, std::nullopt, 1},             // warning tomorrow
    {"05", "Káva", std::nullopt, 60, std::nullopt, 30},          // far ahead
    {"06", "Sůl", std::nullopt, std::nullopt, std::nullopt, std::nullopt},  // no dates
    {"07", "Jogurt", std::nullopt, -3, std::nullopt, -10},       // best-before three days ago
};

// Each test starts with the seven deliveries of KRows, all received ten days ago, in the
// subcategory Potraviny, five pieces each.
class TExpiryWindowTest : public TReceiptWindowTest {
 protected:
  // The fixture's fixed date is switched back to the real clock, so the offsets in KRows are
  // counted from the day the test runs.
  void SetUp() override {
    TReceiptWindowTest::SetUp();
    SetLhutnikToday(nullptr);  // the real clock
    WriteFile("podkat.prf", "Potraviny\r\n");
    TRows rows;
    // The values follow SeedReceipts's field order: EAN, name, DS, DMT, last receipt, EXDS, EXDMT,
    // supplier, invoice number, subcategory and count.
    for (const TSeedRow& row : KRows)
      rows.push_back({row.EAN, row.Name, Day(row.DS), Day(row.DMT), Day(-10), Day(row.EXDS), Day(row.EXDMT),
                      "Dodavatel", std::string("F-") + row.EAN, "Potraviny", "5"});
    SeedReceipts(rows);
  }

  // One grid row as the tests check it: its marking colour and the tooltip of its fourth column.
  struct TShownRow {
    QColor Background;  // invalid when the row is not marked
    QString ToolTip;
  };
  // The rows the grid shows, by EAN.
  std::map<std::string, TShownRow> GridRows() {
    std::map<std::string, TShownRow> rows;
    const TDataSetModel& model = Window->grid->Model();
    for (int row = 0; row < model.rowCount(); ++row) {
      const QVariant background = model.data(model.index(row, 0), Qt::BackgroundRole);
      rows[model.data(model.index(row, 0), Qt::DisplayRole).toString().toStdString()] = {
          background.isValid() ? background.value<QBrush>().color() : QColor(),
          model.data(model.index(row, 3), Qt::ToolTipRole).toString()};
    }
    return rows;
  }

  // The line of counts below the grid.
  QString Counts() const { return Window->lblLhuty->text(); }

  // The dialog is found among the window's children after the button is clicked.
  Tfrm_lhuty& OpenDialog() {
    Click(Window->btnLhuty);
    auto* dialog = Window->findChild<Tfrm_lhuty*>();
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }

  // The dialog's rows: each group's heading, then the EAN and days left of its deliveries.
  static std::vector<std::string> DialogRows(const Tfrm_lhuty& dialog) {
    std::vector<std::string> rows;
    for (int group = 0; group < dialog.tvLhuty->topLevelItemCount(); ++group) {
      const QTreeWidgetItem* heading = dialog.tvLhuty->topLevelItem(group);
      rows.push_back(heading->text(0).toStdString());
      for (int i = 0; i < heading->childCount(); ++i)
        rows.push_back(heading->child(i)->text(0).toStdString() + " " + heading->child(i)->text(4).toStdString());
    }
    return rows;
  }

  // Searches the headings and their children alike; a missing EAN fails the count check, and
  // value(0) then gives a null item.
  QTreeWidgetItem* DialogItem(const Tfrm_lhuty& dialog, const QString& ean) {
    const auto found = dialog.tvLhuty->findItems(ean, Qt::MatchExactly | Qt::MatchRecursive, 0);
    EXPECT_EQ(found.size(), 1);
    return found.value(0);
  }
};

// The two reference colours are taken from the rows that must carry them: 01 expired yesterday and
// 02 ends today. Each must be light and lean towards red or amber.
TEST_F(TExpiryWindowTest, RowsAreColouredByTheirStateTodayAndSayItInTheirTooltip) {
  Open();
  const auto rows = GridRows();
  ASSERT_EQ(rows.size(), std::size(KRows));
  const QColor expired = rows.at("01").Background;
  const QColor warning = rows.at("02").Background;
  ASSERT_TRUE(expired.isValid() && warning.isValid());
  EXPECT_GT(expired.red(), expired.green() + 30) << "light red";
  EXPECT_GT(warning.green(), warning.blue() + 30) << "light amber";
  EXPECT_GT(expired.lightnessF(), 0.7);
  EXPECT_GT(warning.lightnessF(), 0.7);

  // 04 warns only from tomorrow, so it has no colour today, only its six days left. 06 has no
  // dates, so it gets neither a colour nor a tooltip.
  const std::map<std::string, std::pair<QColor, QString>> expected = {
      {"01", {expired, "Prošlé před 1 dnem"}},
      {"02", {warning, "Upozornění: končí dnes"}},
      {"03", {warning, "Upozornění: zbývají 4 dny"}},
      {"04", {QColor(), "Zbývá 6 dní"}},
      {"05", {QColor(), "Zbývá 60 dní"}},
      {"06", {QColor(), ""}},
      {"07", {expired, "Prošlé před 3 dny"}},
  };
  for (const auto& [ean, state] : expected) {
    SCOPED_TRACE(ean);
    EXPECT_EQ(rows.at(ean).Background, state.first);
    EXPECT_EQ(rows.at(ean).ToolTip, state.second);
  }
}

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  // Each channel is made linear as sRGB defines it and weighted into a relative luminance.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  // The ratio runs from 1 for equal colours up to 21; white on black gives (1 + 0.05) / (0 + 0.05)
  // = 21.
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The delegate as the view calls it before painting a cell.
class TExposedDelegate : public TExpiryRowDelegate {
 public:
  using TExpiryRowDelegate::initStyleOption;
};

// Eight cases: a light and a dark palette, each state colour, selected or not. Every case needs
// text contrast of at least 4.5.
TEST(ExpiryRowDelegate, TextStaysReadableSelectedOrNotInALightAndADarkStyle) {
  QPalette dark;
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
  QStandardItemModel model(1, 1);
  TExposedDelegate delegate;
  for (const QPalette& palette : {QPalette(Qt::white), dark})
    for (const QColor state : {QColor(0xF6, 0xC6, 0xC6), QColor(0xFB, 0xE2, 0xA8)})
      for (const bool selected : {false, true}) {
        // The state colour is put on the single cell before each case, as the grid's model gives
        // it.
        model.setData(model.index(0, 0), QBrush(state), Qt::BackgroundRole);
        QStyleOptionViewItem option;
        option.palette = palette;
        option.state = selected ? QStyle::State_Selected | QStyle::State_Enabled : QStyle::State_Enabled;
        delegate.initStyleOption(&option, model.index(0, 0));
        const QColor background = option.backgroundBrush.color();
        const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        EXPECT_GE(Contrast(background, text), 4.5) << background.name().toStdString() << " / " << text.name().toStdString();
        // A selected row must show a colour other than its state colour, and that same colour must
        // be the palette's highlight.
        if (selected) {
          EXPECT_EQ(option.palette.color(QPalette::Highlight), background) << "no selection colour over the state";
          EXPECT_NE(background, state) << "the current row stands out";
        }
      }
}

// Of the seven rows, five are counted: 01 and 07 expired, 02 and 03 warning, 04 within seven days.
// 05 and 06 are in no group.
TEST_F(TExpiryWindowTest, TheCountsAreTheReportsOverTheWholeTableAndFollowEveryChange) {
  Open();
  EXPECT_EQ(Counts(), "Prošlé: 2 · Upozornění: 2 · Do 7 dní: 1");
  const TExpiryReport report = ReadExpiryReport(ReceiptFile(), RealToday(), 7);
  EXPECT_EQ(report.Deliveries.size(), 5u) << "the report lists what the line counts";

  // Searching for "Sůl" leaves only 06 in the grid, yet the counts stay those of the whole table.
  Type(Window->ed_find, QStringLiteral("Sůl"));
  ASSERT_EQ(Shown("EAN"), std::vector<std::string>{"06"});
  EXPECT_EQ(Counts(), "Prošlé: 2 · Upozornění: 2 · Do 7 dní: 1") << "the grid's filter does not narrow them";
  Click(Window->sButton1);

  // An edit posts the record, as a stock-in does: the milk's use-by date moves nine days ahead,
  // its warning (four days before it) to five days ahead. The window fills an empty best-before
  // date with today, so the worker types one too, far ahead.
  ASSERT_TRUE(Window->T1.Locate("EAN", TVariant(std::string("02")), {}));
  Click(Window->sBitBtn5);
  ASSERT_EQ(Window->T1.State(), dsEdit);
  // Digits day-month-year with no dots, as they are typed into a date edit.
  const auto typed = [](int days) {
    int year = 0, month = 0, day = 0;
    DecodeDate(static_cast<TDateTime>(RealToday() + days), year, month, day);
    return QString::asprintf("%02d%02d%04d", day, month, year);
  };
  // The milk moves from the warnings to "Do 7 dní", so the line changes from 2/2/1 to 2/1/2 and
  // its row loses its colour.
  Type(Window->sDBDateEdit1, typed(9));
  Type(Window->sDBDateEdit2, typed(90));
  Click(Window->sBitBtn2);
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  EXPECT_TRUE(Messages().empty()) << Messages()[0].toStdString();
  EXPECT_EQ(Counts(), "Prošlé: 2 · Upozornění: 1 · Do 7 dní: 2");
  EXPECT_FALSE(GridRows().at("02").Background.isValid());

  // A delete, once the worker said yes.
  ASSERT_TRUE(Window->T1.Locate("EAN", TVariant(std::string("01")), {}));
  // The recorded answer says yes to the delete question. Removing 01 leaves one expired delivery.
  Boxes.Answers = {mbYes};
  Click(Window->sBitBtn3);
  EXPECT_EQ(Shown("EAN").size(), std::size(KRows) - 1);
  EXPECT_EQ(Counts(), "Prošlé: 1 · Upozornění: 1 · Do 7 dní: 2");
}

TEST_F(TExpiryWindowTest, AtMidnightTheColoursAndCountsMoveOnByThemselves) {
  // The window's clock reads this variable by reference, so raising it by one acts like midnight
  // passing.
  int32_t today = RealToday();
  SetLhutnikToday([&today] { return static_cast<TDateTime>(today); });
  Open();
  EXPECT_EQ(Counts(), "Prošlé: 2 · Upozornění: 2 · Do 7 dní: 1");
  // A 10 ms timer makes the window look at the date at once, rather than after the interval it
  // uses normally.
  Window->ExpiryWatch->DayTimer().setInterval(10);

  // A day later, 02 (use-by 0) has expired, joining 01 and 07. 04's warning date has come, so it
  // joins 03. Nothing is left within seven days, as 05 is then 59 days ahead.
  ++today;
  // Milk's use-by date has passed; the cheese's warning has come; the coffee stays ahead.
  QTRY_COMPARE(Counts(), QStringLiteral("Prošlé: 3 · Upozornění: 2 · Do 7 dní: 0"));
  const auto rows = GridRows();
  EXPECT_EQ(rows.at("02").ToolTip, "Prošlé před 1 dnem");
  EXPECT_EQ(rows.at("02").Background, rows.at("01").Background);
  EXPECT_EQ(rows.at("04").ToolTip, "Upozornění: zbývá 5 dní");
  EXPECT_EQ(Window->ExpiryWatch->Today(), today);
}

// The window the morning notification starts (lhutnik --lhuty) shows the list at once.
TEST_F(TExpiryWindowTest, AWindowAskedForTheListOpensItOnceShown) {
  // The window is already shown when asked, and one pass of the event loop is enough for the
  // dialog to appear.
  Open();
  EXPECT_EQ(Window->findChild<Tfrm_lhuty*>(), nullptr);
  Window->OpenLhutyWhenShown();
  QCoreApplication::processEvents();
  auto* dialog = Window->findChild<Tfrm_lhuty*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(DialogRows(*dialog).front(), "Prošlé (2)");
}

// With the default of 7 days ahead, each group lists its deliveries by days left, so 07 (-3) comes
// before 01 (-1).
TEST_F(TExpiryWindowTest, TheDialogListsTheReportsGroupsForTheDaysAhead) {
  Open();
  Tfrm_lhuty& dialog = OpenDialog();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.seDny->value(), 7);
  using TRowsShown = std::vector<std::string>;
  EXPECT_EQ(DialogRows(dialog), (TRowsShown{"Prošlé (2)", "07 -3", "01 -1", "Upozornění (2)", "02 0", "03 4",
                                            "Do 7 dní (1)", "04 6"}));
  QStringList headings;
  for (int column = 0; column < dialog.tvLhuty->columnCount(); ++column)
    headings.push_back(dialog.tvLhuty->headerItem()->text(column));
  EXPECT_EQ(headings.join('|'), "EAN|Název|DS|DMT|Zbývá dní|Dodavatel|Číslo faktury|Podkategorie|Počet Ks");
  EXPECT_EQ(DialogItem(dialog, "03")->text(1), "Šunka");

  // At 0 days the "Do 7 dní" group disappears. At 60, the coffee, exactly 60 days ahead, becomes
  // the last row.
  dialog.seDny->setValue(0);
  EXPECT_EQ(DialogRows(dialog), (TRowsShown{"Prošlé (2)", "07 -3", "01 -1", "Upozornění (2)", "02 0", "03 4"}));
  dialog.seDny->setValue(60);
  EXPECT_EQ(DialogRows(dialog).back(), "05 60");
}

TEST_F(TExpiryWindowTest, ThePdfHoldsTheTitleTheGroupsAndTheirRowsOnNumberedA4Pages) {
  // Seventy more deliveries expired twenty days ago make 72 expired, enough to fill more than one
  // page.
  TRows more;
  for (int i = 0; i < 70; ++i)
    more.push_back({"9" + std::to_string(100 + i), "Čočka žlutá " + std::to_string(i), Day(-20)});
  SeedReceipts(more);
  Open();
  Tfrm_lhuty& dialog = OpenDialog();
  const std::string pdf = (Folder / "lhůty.pdf").string();
  dialog.SavePdf(QString::fromStdString(pdf));

  // pdfinfo and pdftotext come from poppler-utils. A landscape A4 page is 842 by 595 points.
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
  ASSERT_TRUE(info.waitForFinished(10000)) << "pdfinfo (poppler-utils) runs";
  const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(infoText.contains(QStringLiteral("842 x 595 pts (A4)"))) << "landscape: " << infoText.toStdString();

  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(10000));
  const QString pages = QString::fromUtf8(text.readAllStandardOutput());
  // pdftotext separates pages with form feeds. Every page must repeat the column headings and end
  // with its own number.
  const QStringList page = pages.split('\f', Qt::SkipEmptyParts);
  ASSERT_GE(page.size(), 2) << pages.toStdString();
  const QString title = QStringLiteral("Lhůty ke dni ") + QString::fromStdString(DateToStr(RealToday()));
  EXPECT_TRUE(page[0].contains(title)) << page[0].toStdString();
  for (const char* shown : {"Prošlé (72)", "Upozornění (2)", "Do 7 dní (1)", "Šunka", "Čočka žlutá 69", "Mléko"})
    EXPECT_TRUE(pages.contains(QString::fromUtf8(shown))) << shown;
  for (int number = 1; number <= page.size(); ++number) {
    const QString& shown = page[number - 1];
    EXPECT_TRUE(shown.contains(QStringLiteral("Zbývá dní"))) << "the headings on page " << number;
    EXPECT_TRUE(shown.trimmed().endsWith(QString::number(number))) << shown.toStdString();
  }
}

// A name pasted with an escape sequence, a bell and a line break is stored as it came, and shown
// with them escaped: in the grid, in the dialog and in its PDF.
TEST_F(TExpiryWindowTest, ControlCharactersOfAValueAreShownEscapedAndStoredAsTheyAre) {
  const std::string typed = "Kefír\x1b[2J\a\nnový\xc2\x9b";
  const std::string shown = "Kefír\\x1b[2J\\x07\\nnový\\u009b";
  SeedReceipts({{"08", typed, Day(-2), "", Day(-10), "", "", "Dodavatel", "F-08", "Potraviny", "5"}});
  Open();
  const TDataSetModel& model = Window->grid->Model();
  // The name column is looked up by its header text; it stays -1 when no header matches.
  int nameColumn = -1;
  for (int column = 0; column < model.columnCount(); ++column)
    if (model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Název")) nameColumn = column;
  ASSERT_GE(nameColumn, 0);
  QStringList names;
  for (int row = 0; row < model.rowCount(); ++row) names.push_back(model.data(model.index(row, nameColumn), Qt::DisplayRole).toString());
  EXPECT_TRUE(names.contains(QString::fromStdString(shown))) << names.join('|').toStdString();
  // Shown reads the table itself, so the stored value must equal the raw text with its control
  // characters.
  const std::vector<std::string> stored = Shown("Název");
  EXPECT_NE(std::find(stored.begin(), stored.end(), typed), stored.end());

  Tfrm_lhuty& dialog = OpenDialog();
  EXPECT_EQ(DialogItem(dialog, "08")->text(1).toStdString(), shown);
  const std::string pdf = (Folder / "lhůty.pdf").string();
  dialog.SavePdf(QString::fromStdString(pdf));
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(10000));
  EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QString::fromStdString(shown)));
}

// The search hides the ham (03). A double click on it in the dialog must close the dialog, clear
// the search and make 03 the current record.
TEST_F(TExpiryWindowTest, DoubleClickingADeliveryMakesItCurrentClearingAFilterThatHidesIt) {
  Open();
  Type(Window->ed_find, QStringLiteral("Sůl"));
  ASSERT_EQ(Shown("EAN"), std::vector<std::string>{"06"});

  Tfrm_lhuty& dialog = OpenDialog();
  // The pointer becomes null once the dialog is deleted, which is how its closing is awaited.
  QPointer<Tfrm_lhuty> alive(&dialog);
  QTreeWidgetItem* ham = DialogItem(dialog, "03");
  const QPoint at = dialog.tvLhuty->visualItemRect(ham).center();
  QTest::mouseDClick(dialog.tvLhuty->viewport(), Qt::LeftButton, {}, at);
  QTRY_VERIFY(alive.isNull());

  EXPECT_FALSE(Window->T1.Filtered());
  EXPECT_TRUE(Window->ed_find->text().isEmpty());
  EXPECT_EQ(Window->T1.FieldByName("EAN").AsString(), "03");
  EXPECT_EQ(Window->ed_nazev_produktu->text(), "Šunka");
  EXPECT_TRUE(Errors().empty());

  // A filter that shows the delivery stays.
  Type(Window->sEdit1, QStringLiteral("F-07"));
  ASSERT_EQ(Shown("EAN"), std::vector<std::string>{"07"});
  // With 0 days ahead, the report's first delivery is 07 (three days expired). The invoice search
  // "F-07" already shows it, so the filter is kept.
  Window->ShowDelivery(ReadExpiryReport(ReceiptFile(), RealToday(), 0).Deliveries.front().RecordID);
  EXPECT_TRUE(Window->T1.Filtered());
  EXPECT_EQ(Window->T1.FieldByName("EAN").AsString(), "07");
}

}  // namespace
