/*
 * Tests TDialogKeys on a plain window holding a line edit and three buttons, counting clicks with
 * signal spies. With the edit focused, Enter goes to the first enabled default button and Esc to
 * the cancel button. Enter on a focused button clicks that button instead.
 */
#include "platform/ui/DialogKeys.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "UiTestSupport.h"

TEST(DialogKeysTest, EnterPressesADefaultButtonAndEscTheCancelButton) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  auto* stockIn = new QPushButton(QStringLiteral("Naskladnit"), &window);
  auto* change = new QPushButton(QStringLiteral("Upravit"), &window);
  auto* remove = new QPushButton(QStringLiteral("Odstranit z databáze"), &window);
  for (QWidget* widget : {static_cast<QWidget*>(edit), static_cast<QWidget*>(stockIn), static_cast<QWidget*>(change),
                          static_cast<QWidget*>(remove)})
    layout->addWidget(widget);
  TDialogKeys keys(&window);
  keys.SetDefaultButtons({stockIn, change});
  keys.SetCancelButton(remove);
  QSignalSpy stockedIn(stockIn, &QPushButton::clicked), changed(change, &QPushButton::clicked),
      removed(remove, &QPushButton::clicked);

  FocusWidget(edit);
  // The edit does not take Return or Escape, so both keys reach the window's filter.
  PressKey(edit, Qt::Key_Return);
  EXPECT_EQ(stockedIn.count(), 1);
  stockIn->setEnabled(false);
  // With the first default button disabled, Enter falls to the next one in the list.
  PressKey(edit, Qt::Key_Return);
  EXPECT_EQ(changed.count(), 1);
  PressKey(edit, Qt::Key_Escape);
  EXPECT_EQ(removed.count(), 1);

  FocusWidget(remove);  // a button with the focus takes Enter itself
  PressKey(remove, Qt::Key_Return);
  EXPECT_EQ(removed.count(), 2);
  // Enter pressed on the focused button clicked only that button and not the default.
  EXPECT_EQ(changed.count(), 1);
}
