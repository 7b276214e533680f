/*
 * Binds a QSpinBox to an integer field through TControlDataLink. The link calls Show to load the
 * field and Write to store the spin box's value. It asks StartsChange which events begin an edit.
 * Every valueChanged is reported to the link. Leaving the control commits any typed text before
 * the link's Exit runs.
 */
#include "platform/ui/DBSpinEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "platform/data/Fields.h"

TDBSpinEdit::TDBSpinEdit(QWidget* parent)
    : QSpinBox(parent),
      FDataLink(this, {.Show = [this](TField* field) { setValue(field && !field->IsNull() ? field->AsInteger() : minimum()); },
                       .Write = [this](TField& field) { field.SetAsInteger(value()); },
                       .SetReadOnly = [this](bool readOnly) { setReadOnly(readOnly); },
                       .StartsChange = &TDBSpinEdit::StartsChange}) {
  connect(this, &QSpinBox::valueChanged, this, [this] { FDataLink.Changed(); });
}

bool TDBSpinEdit::StartsChange(QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
    // A mouse press covers the spin box's arrow buttons.
    case QEvent::MouseButtonPress: return true;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // The step keys change the value, as do the keys the link treats as editing.
      return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
             TControlDataLink::IsEditKey(event);
    }
    default: return false;
  }
}

void TDBSpinEdit::focusOutEvent(QFocusEvent* event) {
  // The typed text becomes the value first.
  interpretText();
  if (TControlDataLink::IsLeaving(event)) FDataLink.Exit();
  QSpinBox::focusOutEvent(event);
}
