/*
 * Builds a modal date picker: a calendar in the Czech locale with Monday first and a grid, above
 * an OK/Zrušit button box. Execute runs the dialog and returns the calendar's selected date only
 * when it was accepted.
 */
#include "platform/ui/CalendarDialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

TCalendarDialog::TCalendarDialog(const QString& title, QDate initial, QWidget* parent)
    : QDialog(parent), FCalendar(new QCalendarWidget(this)) {
  setWindowTitle(title);
  FCalendar->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
  FCalendar->setFirstDayOfWeek(Qt::Monday);
  FCalendar->setGridVisible(true);
  FCalendar->setSelectedDate(initial);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // activated comes from a double click or Enter in the calendar, so either one accepts at once
  // with that day selected.
  connect(FCalendar, &QCalendarWidget::activated, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FCalendar);
  layout->addWidget(buttons);
  // With the focus in the calendar, the arrow keys move the day straight away.
  FCalendar->setFocus();
}

std::optional<QDate> TCalendarDialog::Execute() {
  // Any rejection (Esc, Zrušit, closing the window) gives no date rather than the initial one.
  if (exec() != QDialog::Accepted) return std::nullopt;
  return FCalendar->selectedDate();
}
