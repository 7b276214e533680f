/*
 * Test support for Qt widgets. A gtest environment creates the QApplication before any test runs
 * and destroys it afterwards. Keys are sent as press and release events to the focused widget, or
 * else to the given widget. A polling timer acts on the next modal dialog while the code under
 * test is blocked in that dialog's event loop.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

class TApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static storage, because QApplication keeps referring to argc and argv for as long as it
    // exists.
    static int argc = 1;
    static char name[] = "platform_ui_test";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QApplication> FApplication;
};

// Registered during static initialisation, so gtest runs SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const Application = ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

QWidget* KeyTarget(QWidget* widget) {
  QWidget* focused = QApplication::focusWidget();
  // The event goes to the focused widget when it is the given widget or lies inside it, as a real
  // keystroke would; otherwise it goes to the given widget.
  return focused && (focused == widget || widget->isAncestorOf(focused)) ? focused : widget;
}

void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(KeyTarget(widget), &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  // The target is looked up again for the release, since the press may have moved the focus.
  QApplication::sendEvent(KeyTarget(widget), &release);
}

}  // namespace

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const QChar upper = c.toUpper();
    // Qt key codes for letters and digits equal their uppercase ASCII codes, so 'a' sends
    // Qt::Key_A. Other characters, such as 'ě', send Key_unknown and are carried only by the
    // event's text.
    const int key = upper.unicode() < 128 ? static_cast<int>(upper.unicode()) : static_cast<int>(Qt::Key_unknown);
    SendKey(widget, key, Qt::NoModifier, QString(c));
  }
}

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QString text;
  // The event gets the text a keyboard would give for Return and Escape.
  if (key == Qt::Key_Return) text = QStringLiteral("\r");
  else if (key == Qt::Key_Escape) text = QString(QChar(27));
  SendKey(widget, key, modifiers, text);
}

void FocusWidget(QWidget* widget) {
  QWidget* window = widget->window();
  if (!window->isVisible()) window->show();
  QApplication::setActiveWindow(window);
  // The focus only reaches a widget once its window is active.
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  widget->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(widget->hasFocus());
}

QTimer* OnNextModalDialog(std::function<void(QWidget* dialog)> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  // Polls every 10 ms; the timer keeps firing inside the dialog's own event loop while the caller
  // is blocked in exec.
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    // Stops the timer before the action, so each timer acts on one dialog only; the timer has no
    // parent and deletes itself.
    timer->deleteLater();
    action(dialog);
    // A dialog the action left open would block the test for ever.
    QTimer::singleShot(3000, dialog, [dialog] {
      ADD_FAILURE() << "the dialog stayed open";
      dialog->close();
    });
  });
  timer->start();
  return timer;
}
