/*
 * Tests both implementations. The recording boxes answer from their queue and refuse unexpected
 * questions. Errors thrown in a filter handler reach the error dialog while the records stay
 * counted. The Qt boxes show the text, Czech buttons and line breaks, which is checked by
 * answering the real dialog from a timer.
 */
#include "platform/ui/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <stdexcept>

#include "UiTestSupport.h"
#include "platform/data/MemoryDataSet.h"

TEST(MessageBoxesTest, RecordingBoxesRecordAndAnswerFromTheQueue) {
  TRecordingMessageBoxes boxes;
  {
    TMessageBoxesScope scope(boxes);
    // Answers are taken front first: the first question gets mbNo, the second mbYes.
    boxes.Answers = {mbNo, mbYes};
    MessageBoxes().ShowMessage(QStringLiteral("Nemáte založenou žádnou podkategorii."));
    EXPECT_EQ(MessageBoxes().Ask(QStringLiteral("Smazat?"), {mbYes, mbNo}), mbNo);
    EXPECT_EQ(MessageBoxes().Ask(QStringLiteral("Opravdu?"), {mbYes, mbNo}), mbYes);
    // The queue is empty now, so the third question throws.
    EXPECT_THROW(MessageBoxes().Ask(QStringLiteral("Ještě?"), {mbYes, mbNo}), std::logic_error);
    boxes.Answers = {mbCancel};
    // mbCancel is not among the question's buttons, so Ask throws and the answer is used up.
    EXPECT_THROW(MessageBoxes().Ask(QStringLiteral("Uložit?"), {mbYes, mbNo}), std::logic_error);
    try {
      throw std::runtime_error("Dataset not in edit or insert mode");
    } catch (...) {
      // Reports the runtime_error's message as an exception, through the recording boxes in force.
      ApplicationHandleException();
    }
  }
  // Leaving the scope restored the boxes that were in force before it.
  EXPECT_NE(&MessageBoxes(), &boxes);  // the scope put the previous boxes back
  EXPECT_EQ(boxes.Texts(TRecordingMessageBoxes::mkMessage),
            std::vector<QString>{QStringLiteral("Nemáte založenou žádnou podkategorii.")});
  // Four questions were recorded, including the two that threw.
  EXPECT_EQ(boxes.Texts(TRecordingMessageBoxes::mkQuestion).size(), 4u);
  EXPECT_EQ(boxes.Texts(TRecordingMessageBoxes::mkException),
            std::vector<QString>{QStringLiteral("Dataset not in edit or insert mode")});
}

TEST(MessageBoxesTest, ErrorsOfFilterHandlersReachTheErrorDialogAndTheRecordsStillShow) {
  TRecordingMessageBoxes boxes;
  TMessageBoxesScope scope(boxes);
  TMemoryDataSet table;
  table.FieldDefs().Add("Název", ftString, 40);
  table.Open();
  for (const char* name : {"Mléko", "Chléb"}) table.AppendRecord({TVariant(name)});
  table.SetOnFilterRecord([](TDataSet& t, bool&) {
    // The handler throws for the first record only.
    if (t.FieldByName("Název").AsString() == "Mléko") throw EDatabaseError("Filtr selhal");
  });
  table.SetFiltered(true);
  // Only messages recorded from here on are checked.
  boxes.Messages.clear();
  // The record whose handler threw still counts among the two records.
  EXPECT_EQ(table.RecordCount(), 2);
  // Exactly one report reached the error dialog, carrying the handler's message.
  EXPECT_EQ(boxes.Texts(TRecordingMessageBoxes::mkException), std::vector<QString>{QStringLiteral("Filtr selhal")});
}

TEST(MessageBoxesTest, QtBoxesShowTheTextWithCzechButtons) {
  TQtMessageBoxes boxes;
  QString text;
  QStringList buttons;
  // The action is arranged before Ask, since Ask blocks in the dialog's event loop until the
  // dialog closes.
  OnNextModalDialog([&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    text = box->text();
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    // Clicking "Ne" makes Ask return mbNo.
    for (QAbstractButton* button : box->buttons())
      if (button->text() == QStringLiteral("Ne")) button->click();
  });
  EXPECT_EQ(boxes.Ask(QStringLiteral("Opravdu chcete naskladnit prošlé zboží ???"), {mbYes, mbNo}), mbNo);
  EXPECT_EQ(text, QStringLiteral("Opravdu chcete naskladnit prošlé zboží ???"));
  // Sorted, because the box orders its buttons by role and platform, not in the order given.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("Ano"), QStringLiteral("Ne")}));

  OnNextModalDialog([&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    text = box->text();
    buttons.clear();
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    // Return presses "OK", the only and default button, and closes the box.
    PressKey(dialog, Qt::Key_Return);
  });
  boxes.ShowException(QStringLiteral("Database file 'x' does not exist"));
  EXPECT_EQ(text, QStringLiteral("Database file 'x' does not exist"));
  EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});

  // lines broken with CR (as the window's messages are) show as lines
  OnNextModalDialog([&](QWidget* dialog) {
    text = qobject_cast<QMessageBox*>(dialog)->text();
    PressKey(dialog, Qt::Key_Return);
  });
  boxes.ShowMessage(QStringLiteral("první\rdruhá\r\ntřetí"));
  EXPECT_EQ(text, QStringLiteral("první\ndruhá\ntřetí"));
}
