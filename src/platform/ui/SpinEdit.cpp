#include "platform/ui/SpinEdit.h"

#include <QLineEdit>

// The spin box changes its editor's text with the editor's signals blocked when it shows a
// value (a new one, or the old one again after a text out of range was left); only then does
// it report editingFinished or, for a new value, textChanged. Typing changes the editor alone.
TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent), FReportedText(text()) {
  connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::ReportText);
  connect(this, &QSpinBox::textChanged, this, &TSpinEdit::ReportText);
  connect(this, &QAbstractSpinBox::editingFinished, this, &TSpinEdit::ReportText);
}

void TSpinEdit::ReportText() {
  if (text() == FReportedText) return;
  FReportedText = text();
  emit EditTextChanged(FReportedText);
}
