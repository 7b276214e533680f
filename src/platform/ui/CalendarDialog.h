#pragma once
// The calendar dialog of the date edits: a month calendar titled "Vyberte datum" (or another
// title); a double click, Enter or "OK" picks the selected day, Esc or "Zrušit" picks none.

#include <QDate>
#include <QDialog>
#include <optional>

class QCalendarWidget;

class TCalendarDialog : public QDialog {
  Q_OBJECT

 public:
  TCalendarDialog(const QString& title, QDate initial, QWidget* parent = nullptr);

  QCalendarWidget* Calendar() const { return FCalendar; }
  // Shows the dialog modally; the day picked, or none.
  std::optional<QDate> Execute();

 private:
  QCalendarWidget* FCalendar;
};
