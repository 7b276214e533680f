#pragma once
// The date edit: a line edit with the mask "dd.mm.yyyy" whose empty text is "  .  .    ", and
// a button (or Alt+Down) that opens the calendar dialog. An empty mask reads as the zero date
// (30 December 1899), and setting the zero date empties the edit. While it is being typed the
// text is a whole date (TryGetDate) only when every digit of the mask is in and they make a real
// day, never a day of the current year or a two-digit year. Its date (Date, CheckedDate) is read
// as a person writes one (WrittenDate.h): "1 .1 .27" is 1.1.2027. The order is always day,
// month, year, whatever the regional settings say, since that is how the edit shows a date.
// Leaving the edit shows a date written another way as dd.mm.yyyy; a text that is neither empty
// nor a date shows an error in Czech with the forms expected and keeps the focus in the edit.
// textChanged fires at every change of the text; Text() is the text shown.

#include <QLineEdit>

#include "platform/locale/DateTime.h"

class TDateEdit : public QLineEdit {
  Q_OBJECT

 public:
  static inline const QString EmptyText = QStringLiteral("  .  .    ");

  explicit TDateEdit(QWidget* parent = nullptr);

  // The text as shown, blanks of the mask included.
  QString Text() const { return displayText(); }
  bool IsEmpty() const { return Text() == EmptyText; }
  // The date of the text as a person writes it: the zero date when empty or not a date.
  TDateTime Date() const;
  // False for an empty edit or a text that is not a whole date.
  bool TryGetDate(TDateTime& date) const { return TryTextToDate(Text(), date); }
  // The date of the edit's text as a person writes it; raises EConvertError for a text that is
  // no date, the zero date for the empty mask.
  TDateTime CheckedDate() const;
  void SetDate(TDateTime date) { setText(DateText(date)); }
  // The text of a date as the edit shows it: dd.mm.yyyy, the empty mask for the zero date.
  static QString DateText(TDateTime date);
  // Reads a text as the edit shows a date: "dd.mm.yyyy", every digit in.
  static bool TryTextToDate(const QString& text, TDateTime& date);

  QString DialogTitle() const { return FDialogTitle; }
  void SetDialogTitle(const QString& title) { FDialogTitle = title; }
  // Opens the calendar on the edit's date (today when it has none); a day picked there
  // becomes the edit's date, as if the user had typed it.
  void ShowCalendar();

 protected:
  // Before the user changes the date through the calendar: whether it may change.
  virtual bool BeginUserChange() { return !isReadOnly(); }
  // Leaving the edit: checks the text; whether it may be left.
  virtual bool ValidateOnExit();
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString FDialogTitle = QStringLiteral("Vyberte datum");
};
