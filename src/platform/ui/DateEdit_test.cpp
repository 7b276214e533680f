/*
 * Tests TDateEdit and the data-aware TDBDateEdit in one window. Message boxes are recorded instead
 * of shown, and modal dialogs are answered by callbacks. The tests cover the empty mask and the
 * gap between the whole-text TryGetDate and the freer written reading. They also cover the error
 * and kept focus on leaving with an impossible date, and the calendar via its button and Alt+Down.
 * Finally they write the bound edit's date into the DS field of the fixture's table, both when the
 * table may be edited and when it may not.
 */
#include "platform/ui/DateEdit.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "UiTestSupport.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataTestFixture.h"
#include "platform/locale/FormatSettings.h"
#include "platform/ui/CalendarDialog.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/MessageBoxes.h"

namespace {

// A window with a plain date edit, a data-aware one on "DS" and a plain edit to move the
// focus to.
class DateEditTest : public TReceiptTest {
 protected:
  void SetUp() override {
    TReceiptTest::SetUp();
    auto* layout = new QVBoxLayout(&Window);
    // The casts give the initializer list a single element type.
    for (QWidget* widget : {static_cast<QWidget*>(Plain), static_cast<QWidget*>(Bound), static_cast<QWidget*>(Other)})
      layout->addWidget(widget);
    Bound->SetDataField("DS");
    Bound->SetDataSource(&Source);
    Window.show();
  }

  // Types the digits of a date into an edit from its start.
  static void TypeDate(TDateEdit* edit, const QString& digits) {
    FocusWidget(edit);
    // The cursor starts at position 0, so the digits fill the mask from the day.
    edit->setCursorPosition(0);
    TypeText(edit, digits);
  }

  TRecordingMessageBoxes Boxes;
  // The recording boxes replace the real ones for the fixture's lifetime.
  TMessageBoxesScope BoxesScope{Boxes};
  TDataSource Source{&Table};
  QWidget Window;
  // The widgets are owned by Window through their parent.
  TDateEdit* Plain = new TDateEdit(&Window);
  TDBDateEdit* Bound = new TDBDateEdit(&Window);
  QLineEdit* Other = new QLineEdit(&Window);
};

TEST_F(DateEditTest, EmptyMaskIsTheZeroDate) {
  EXPECT_EQ(Plain->Text(), QStringLiteral("  .  .    "));
  EXPECT_TRUE(Plain->IsEmpty());
  EXPECT_EQ(Plain->Date(), 0);
  TDateTime whole = 0;
  EXPECT_FALSE(Plain->TryGetDate(whole));

  // Eight digits fill the mask, and the dots are skipped by the mask.
  TypeDate(Plain, QStringLiteral("10062013"));
  EXPECT_EQ(Plain->Text(), QStringLiteral("10.06.2013"));
  EXPECT_EQ(Plain->Date(), EncodeDate(2013, 6, 10));

  Plain->SetDate(EncodeDate(2013, 12, 1));
  EXPECT_EQ(Plain->Text(), QStringLiteral("01.12.2013"));
  // The zero date empties the edit.
  Plain->SetDate(0);
  EXPECT_EQ(Plain->Text(), TDateEdit::EmptyText);
}

// While its digits are being typed the text is no whole date: not a day of the current year, not
// a two-digit year. A whole text is day, month, year even where the regional order differs.
TEST_F(DateEditTest, OnlyAWholeTextIsADate) {
  const TFormatSettings regional = FormatSettings();
  TFormatSettings monthFirst = regional;
  monthFirst.ShortDateFormat = "M/d/yyyy";
  // A month-first regional format shows that the edit keeps day, month, year. It is restored
  // before the assertions, so a failing one leaves the settings unchanged.
  SetFormatSettings(monthFirst);
  std::vector<QString> seen;
  std::vector<TDateTime> dates;
  QObject::connect(Plain, &QLineEdit::textChanged, [&] {
    TDateTime date = 0;
    seen.push_back(Plain->Text());
    // -1 marks a text that is not yet a whole date.
    dates.push_back(Plain->TryGetDate(date) ? date : -1);
  });
  TypeDate(Plain, QStringLiteral("10062031"));
  SetFormatSettings(regional);

  // Each of the eight digits changes the text once.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[3], QStringLiteral("10.06.    "));
  EXPECT_EQ(seen[5], QStringLiteral("10.06.20  "));
  // Only the last change, with every digit in, is a whole date.
  EXPECT_EQ(dates, (std::vector<TDateTime>{-1, -1, -1, -1, -1, -1, -1, EncodeDate(2031, 6, 10)}));
  EXPECT_EQ(Plain->Date(), EncodeDate(2031, 6, 10));
  EXPECT_EQ(Plain->CheckedDate(), EncodeDate(2031, 6, 10));

  // Selects the four year positions, 6..9, so typing "20" leaves two blanks.
  Plain->setSelection(6, 4);
  TypeText(Plain, QStringLiteral("20"));
  EXPECT_EQ(Plain->Text(), QStringLiteral("10.06.20  "));
  TDateTime whole = 0;
  EXPECT_FALSE(Plain->TryGetDate(whole));
  // Read as a person writes a date: the year 2020.
  EXPECT_EQ(Plain->Date(), EncodeDate(2020, 6, 10));
  EXPECT_EQ(Plain->CheckedDate(), EncodeDate(2020, 6, 10));
  // Adding a digit after "20" makes the year "202 ", which reads as no date in either way.
  TypeText(Plain, QStringLiteral("2"));
  EXPECT_EQ(Plain->Date(), 0);
  EXPECT_THROW(Plain->CheckedDate(), EConvertError);
}

TEST_F(DateEditTest, LeavingWithAnImpossibleDateIsAnError) {
  // February 31 fills the mask but is no real day, so leaving the edit reports it.
  TypeDate(Plain, QStringLiteral("31022013"));
  FocusWidget(Other);
  EXPECT_EQ(Boxes.Texts(TRecordingMessageBoxes::mkException),
            std::vector<QString>{QStringLiteral("„31.02.2013“ není datum. Zadejte ho ve tvaru den.měsíc.rok, "
                                                "například 1.6.2027, 1.6.27 nebo 010627.")});
  // Gives the deferred refocus time to run.
  QTest::qWait(20);
  EXPECT_TRUE(Plain->hasFocus());
  EXPECT_EQ(Plain->Date(), 0);

  Plain->SetDate(0);
  FocusWidget(Other);
  // Still only the first message: an empty edit passes ValidateOnExit.
  EXPECT_EQ(Boxes.Messages.size(), 1u);  // an empty edit may be left
}

TEST_F(DateEditTest, CalendarButtonPicksADay) {
  Plain->SetDate(EncodeDate(2013, 6, 10));
  FocusWidget(Plain);
  QString title;
  QDate shown;
  // The callback runs once the next modal dialog is open.
  OnNextModalDialog([&](QWidget* dialog) {
    title = dialog->windowTitle();
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    shown = calendar->selectedDate();
    QWidget* days = calendar->focusProxy();  // the table of days
    PressKey(days, Qt::Key_Right);            // the next day
    PressKey(days, Qt::Key_Return);
  });
  // The trailing action is shown as a QToolButton child of the edit.
  auto* button = Plain->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(title, QStringLiteral("Vyberte datum"));
  EXPECT_EQ(shown, QDate(2013, 6, 10));
  // The day after the shown date was picked.
  EXPECT_EQ(Plain->Text(), QStringLiteral("11.06.2013"));
}

TEST_F(DateEditTest, EscapeInTheCalendarKeepsTheDate) {
  FocusWidget(Plain);
  QDate shown;
  OnNextModalDialog([&](QWidget* dialog) {
    shown = dialog->findChild<QCalendarWidget*>()->selectedDate();
    PressKey(dialog, Qt::Key_Escape);
  });
  PressKey(Plain, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(shown, QDate::currentDate());  // an empty edit opens on today
  EXPECT_EQ(Plain->Text(), TDateEdit::EmptyText);
}

TEST_F(DateEditTest, BoundDateEditRoundTrip) {
  EXPECT_EQ(Bound->Text(), TDateEdit::EmptyText);  // no DS value
  Table.Edit();
  Table.FieldByName("DS").SetAsDateTime(EncodeDate(2013, 6, 10));
  EXPECT_EQ(Bound->Text(), QStringLiteral("10.06.2013"));
  Table.Post();

  // With AutoEdit on, typing into the bound edit puts the table in edit state.
  TypeDate(Bound, QStringLiteral("20062013"));
  EXPECT_EQ(Table.State(), dsEdit);
  Table.Post();
  EXPECT_EQ(Table.FieldByName("DS").AsDateTime(), EncodeDate(2013, 6, 20));

  Table.Edit();
  // The empty mask while editing writes a null to the field.
  Bound->setText(TDateEdit::EmptyText);
  Table.Post();
  EXPECT_TRUE(Table.FieldByName("DS").IsNull());
}

TEST_F(DateEditTest, BoundDateEditTakesTheCalendarDayOnlyWhenItCanEdit) {
  // Without AutoEdit, a browsing table makes the bound edit refuse BeginUserChange.
  Source.AutoEdit = false;
  bool opened = false;
  QTimer* waiting = OnNextModalDialog([&](QWidget* dialog) {
    opened = true;
    PressKey(dialog, Qt::Key_Escape);
  });
  FocusWidget(Bound);
  PressKey(Bound, Qt::Key_Down, Qt::AltModifier);
  EXPECT_FALSE(opened);  // browsing without AutoEdit: read-only
  // Waits to be sure no dialog opens late. The pending watcher is then deleted so it cannot answer
  // the next dialog.
  QTest::qWait(30);
  ASSERT_FALSE(opened);
  delete waiting;

  // In edit state the calendar may change the date.
  Table.Edit();
  OnNextModalDialog([&](QWidget* dialog) {
    dialog->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2013, 7, 1));
    PressKey(dialog, Qt::Key_Return);
  });
  PressKey(Bound, Qt::Key_Down, Qt::AltModifier);
  Table.Post();
  EXPECT_EQ(Table.FieldByName("DS").AsDateTime(), EncodeDate(2013, 7, 1));
}

}  // namespace
