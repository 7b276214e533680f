#pragma once
// Driving real widgets in the tests as a person would, on the offscreen platform: one
// application object for the test program, typing text (Czech letters too) and pressing keys.

#include <QString>
#include <Qt>
#include <functional>
#include <ostream>

class QWidget;

// Sends a key press and release for every character of text, carrying the character, to the
// widget with the focus when it is widget or inside it, else to widget.
void TypeText(QWidget* widget, const QString& text);
// Presses and releases one key, sent as TypeText sends.
void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Gives the widget's window the focus and the widget the keyboard focus.
void FocusWidget(QWidget* widget);
// Runs action on the modal dialog that the next call opens, once it is shown. The timer that
// waits for it may be deleted while no dialog has come.
class QTimer;
QTimer* OnNextModalDialog(std::function<void(QWidget* dialog)> action);

// Texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
