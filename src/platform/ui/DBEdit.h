#pragma once
// The data-aware edit: a line edit showing the text of one field of the current record (see
// TControlDataLink for how it follows and writes the field). It takes no more text than its
// field holds (see TFieldTextValidator). Its textChanged signal fires at every change of the
// text, also when the record changes.

#include <QLineEdit>
#include <string>

#include "platform/ui/ControlDataLink.h"

class TDBEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TDBEdit(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const std::string& DataField() const { return FDataLink.DataField(); }
  void SetDataField(const std::string& name) { FDataLink.SetDataField(name); }
  TField* Field() const { return FDataLink.Field(); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ShowText(const QString& text);

  TControlDataLink FDataLink;
};
