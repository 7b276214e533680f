#pragma once
// The data-aware date edit: a date edit showing a date field of the current record as
// dd.mm.yyyy (the empty mask for no value) and writing the date back (no value for the empty
// mask); see TControlDataLink for how it follows and writes the field.

#include <string>

#include "platform/ui/ControlDataLink.h"
#include "platform/ui/DateEdit.h"

class TDBDateEdit : public TDateEdit {
  Q_OBJECT

 public:
  explicit TDBDateEdit(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const std::string& DataField() const { return FDataLink.DataField(); }
  void SetDataField(const std::string& name) { FDataLink.SetDataField(name); }
  TField* Field() const { return FDataLink.Field(); }

 protected:
  bool BeginUserChange() override { return FDataLink.BeginChange(); }
  bool ValidateOnExit() override { return TDateEdit::ValidateOnExit() && FDataLink.Exit(); }

 private:
  void ShowField(TField* field);
  void WriteField(TField& field);

  TControlDataLink FDataLink;
};
