#include "platform/ui/DBEdit.h"

#include <QFocusEvent>

#include "platform/data/Fields.h"
#include "platform/ui/FieldTextValidator.h"

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent),
      FDataLink(this, {.Show = [this](TField* field) { ShowText(field ? QString::fromStdString(field->Text()) : QString()); },
                       .Write = [this](TField& field) { field.SetText(text().toStdString()); },
                       .SetReadOnly = [this](bool readOnly) { setReadOnly(readOnly); },
                       .StartsChange = &TControlDataLink::IsEditKey}) {
  connect(this, &QLineEdit::textChanged, this, [this] { FDataLink.Changed(); });
  setValidator(new TFieldTextValidator([this] { return Field(); }, this));
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  if (TControlDataLink::IsLeaving(event)) FDataLink.Exit();
  QLineEdit::focusOutEvent(event);
}

// The same text again leaves the cursor and the selection alone: starting to edit shows the
// record again while the user is typing over a selection.
void TDBEdit::ShowText(const QString& text) {
  if (text != QLineEdit::text()) setText(text);
  if (text != QLineEdit::text()) FDataLink.ChangedWhileShowing();
}
