/*
 * Enter and Esc are handled by an event filter that the constructor installs on the window. The
 * default and cancel buttons are read only when a key arrives, so they can be set after
 * construction. A handled key clicks its button and is consumed; every other event passes on
 * unchanged.
 */
#include "platform/ui/DialogKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

TDialogKeys::TDialogKeys(QWidget* window) : QObject(window), FWindow(window) { FWindow->installEventFilter(this); }

QAbstractButton* TDialogKeys::EnterButton() const {
  if (auto* focused = qobject_cast<QAbstractButton*>(FWindow->focusWidget())) return focused;
  for (QAbstractButton* button : FDefaultButtons)
    if (button->isEnabled() && button->isVisible()) return button;
  return nullptr;
}

// Sees the keys that reach the window: its own and those its controls did not take.
bool TDialogKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FWindow || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Keypad alone is allowed so that Enter on the numeric pad works. Any other modifier, as in
  // Ctrl+Enter, leaves the key to the window and its controls.
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  QAbstractButton* button = nullptr;
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
    button = EnterButton();
  else if (key->key() == Qt::Key_Escape && FCancelButton && FCancelButton->isEnabled())
    button = FCancelButton;
  if (!button) return false;
  button->click();
  return true;
}
