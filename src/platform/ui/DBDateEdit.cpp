/*
 * Binds a TDateEdit to a date field through TControlDataLink. Show puts the field's date text or
 * the empty mask, Write clears the field for the empty mask or stores the checked date, read-only
 * follows editing, and edit keys ask to start editing.
 */
#include "platform/ui/DBDateEdit.h"

#include "platform/data/Fields.h"

TDBDateEdit::TDBDateEdit(QWidget* parent)
    : TDateEdit(parent),
      FDataLink(this, {.Show = [this](TField* field) { ShowField(field); },
                       .Write = [this](TField& field) { WriteField(field); },
                       .SetReadOnly = [this](bool readOnly) { setReadOnly(readOnly); },
                       .StartsChange = &TControlDataLink::IsEditKey}) {
  connect(this, &QLineEdit::textChanged, this, [this] { FDataLink.Changed(); });
}

// The same text again leaves the cursor and the selection alone (see TDBEdit).
void TDBDateEdit::ShowField(TField* field) {
  const QString shown = !field || field->IsNull() ? EmptyText : DateText(field->AsDateTime());
  if (shown != Text()) setText(shown);
  // The second comparison catches a textChanged handler that replaced the text setText has just
  // put, and reports that value as a change.
  if (shown != Text()) FDataLink.ChangedWhileShowing();
}

void TDBDateEdit::WriteField(TField& field) {
  if (IsEmpty())
    field.Clear();
  else
    field.SetAsDateTime(CheckedDate());
}
