/*
 * Implements the masked date line edit. Text is read in two ways. TryTextToDate accepts only a
 * complete dd.mm.yyyy text and backs TryGetDate. Date and CheckedDate use TryReadWrittenDate for
 * the freer written forms, and CheckedDate throws EConvertError when the text is no date. Leaving
 * the edit runs ValidateOnExit, which rewrites the text or reports the error and takes the focus
 * back. The calendar button and Alt+Down both run ShowCalendar, which BeginUserChange can refuse.
 */
#include "platform/ui/DateEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

#include "platform/locale/DateTimeText.h"
#include "platform/locale/WrittenDate.h"
#include "platform/ui/CalendarDialog.h"
#include "platform/ui/ControlDataLink.h"
#include "platform/ui/MessageBoxes.h"

namespace {

QDate ToQDate(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  return {year, month, day};
}

}  // namespace

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent) {
  // A blank is the mask's blank character, so the empty edit displays EmptyText.
  setInputMask(QStringLiteral("00.00.0000; "));
  QAction* calendar = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  calendar->setObjectName(QStringLiteral("calendarButton"));
  calendar->setToolTip(FDialogTitle);
  connect(calendar, &QAction::triggered, this, &TDateEdit::ShowCalendar);
}

bool TDateEdit::TryTextToDate(const QString& text, TDateTime& date) {
  static const QRegularExpression wholeDate(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})$"));
  const QRegularExpressionMatch match = wholeDate.match(text);
  // Example: "10.06.2013" gives TryEncodeDate(2013, 6, 10). "10.06.20  " fails the pattern, and
  // "31.02.2013" matches it but fails TryEncodeDate.
  return match.hasMatch() &&
         TryEncodeDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt(), date);
}

TDateTime TDateEdit::CheckedDate() const {
  // The empty mask is checked first, since it would not read as a written date.
  if (IsEmpty()) return 0;
  TDateTime date = 0;
  if (!TryReadWrittenDate(Text().toStdString(), date))
    throw EConvertError("„" + Text().trimmed().toStdString() + "“ není datum. Zadejte ho ve tvaru " +
                        std::string(KWrittenDateForms) + ".");
  return date;
}

TDateTime TDateEdit::Date() const {
  TDateTime date = 0;
  return TryReadWrittenDate(Text().toStdString(), date) ? date : 0;
}

QString TDateEdit::DateText(TDateTime date) {
  return date == 0 ? EmptyText : QString::fromStdString(FormatDateTime("dd.mm.yyyy", date));
}

void TDateEdit::ShowCalendar() {
  if (!BeginUserChange()) return;
  TDateTime current = 0;
  // A text that is no whole date opens the calendar on today.
  TCalendarDialog dialog(FDialogTitle, ToQDate(TryGetDate(current) ? current : ::Date()), this);
  const std::optional<QDate> picked = dialog.Execute();
  // Focus returns to the edit after the modal dialog.
  setFocus();
  if (picked) SetDate(EncodeDate(picked->year(), picked->month(), picked->day()));
}

bool TDateEdit::ValidateOnExit() {
  if (IsEmpty()) return true;
  try {
    const TDateTime date = CheckedDate();
    // A date written another way is shown as the edit shows dates.
    if (TDateTime whole = 0; !TryGetDate(whole)) SetDate(date);
    return true;
  } catch (...) {
    ApplicationHandleException();
  }
  return false;
}

void TDateEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Refocusing is deferred with a zero-delay timer so it happens after the focus change in
  // progress has finished.
  if (TControlDataLink::IsLeaving(event) && !ValidateOnExit()) QTimer::singleShot(0, this, [this] { setFocus(); });
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
  // Alt+Down opens the calendar and is not passed to the line edit.
  if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) return ShowCalendar();
  QLineEdit::keyPressEvent(event);
}
