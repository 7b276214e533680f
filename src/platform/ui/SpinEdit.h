#pragma once
// The spin edit: a spin box that reports every change of its text, also of a text that is no
// value of its range while it is being typed (empty, or "0" below a minimum of 3), and the
// value's text put back when such a text is left. QSpinBox itself reports only changes of its
// value.

#include <QSpinBox>

class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

 signals:
  void EditTextChanged(const QString& text);

 private:
  void ReportText();

  QString FReportedText;
};
