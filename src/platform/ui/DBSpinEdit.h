#pragma once
// The data-aware spin edit: a spin box showing an integer field of the current record (its
// minimum when the field has no value) and writing the number back; see TControlDataLink for
// how it follows and writes the field. Typing, the arrow keys, the wheel and the arrow buttons
// start editing. The plain spin edits of the window are TSpinEdit.

#include <QSpinBox>
#include <string>

#include "platform/ui/ControlDataLink.h"

class TDBSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TDBSpinEdit(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const std::string& DataField() const { return FDataLink.DataField(); }
  void SetDataField(const std::string& name) { FDataLink.SetDataField(name); }
  TField* Field() const { return FDataLink.Field(); }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  static bool StartsChange(QEvent* event);

  TControlDataLink FDataLink;
};
