/*
 * The message boxes in force are kept as a pointer; when it is null, a function-local
 * TQtMessageBoxes is used instead. The Qt dialogs are built with Czech button texts and roles, and
 * the clicked button is mapped back to the caller's enum. At static initialisation
 * ApplicationHandleException is registered as the data framework's exception reporter.
 */
#include "platform/ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/data/ExceptionReporter.h"

namespace {

// Not owned; null means the Qt boxes. It is changed only through SetMessageBoxes.
TMessageBoxes* Current = nullptr;

// Errors the data framework reports without stopping (a failing OnFilterRecord) reach the
// application's error dialog in every program that has one.
[[maybe_unused]] const bool ReporterRegistered = (SetExceptionReporter(&ApplicationHandleException), true);

QString ButtonText(TMsgDlgButton button) {
  switch (button) {
    case mbYes: return QStringLiteral("Ano");
    case mbNo: return QStringLiteral("Ne");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Zrušit");
  }
  return {};
}

QMessageBox::ButtonRole ButtonRole(TMsgDlgButton button) {
  switch (button) {
    case mbYes: return QMessageBox::YesRole;
    case mbNo: return QMessageBox::NoRole;
    case mbOK: return QMessageBox::AcceptRole;
    case mbCancel: return QMessageBox::RejectRole;
  }
  return QMessageBox::InvalidRole;
}

// Messages break their lines with CR, CR LF or LF; a message box breaks them at LF only.
QString WithLineFeeds(QString text) {
  // CR LF must be replaced first: otherwise "a\r\nb" would become "a\n\nb", an extra empty line.
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
}

// A box over the active window, titled with the application's name.
int ExecBox(QMessageBox::Icon icon, const QString& text, const std::vector<TMsgDlgButton>& buttons) {
  // NoButton, so the box shows only the buttons added below.
  QMessageBox box(icon, QGuiApplication::applicationDisplayName(), WithLineFeeds(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  std::vector<QAbstractButton*> added;
  for (TMsgDlgButton button : buttons) added.push_back(box.addButton(ButtonText(button), ButtonRole(button)));
  // The first button given becomes the default, so Enter presses it; the list must not be empty.
  box.setDefaultButton(static_cast<QPushButton*>(added.front()));
  box.exec();
  const auto clicked = std::find(added.begin(), added.end(), box.clickedButton());
  // The index of the clicked button in the order given, or -1 when the clicked button is none of
  // those added.
  return clicked == added.end() ? -1 : static_cast<int>(clicked - added.begin());
}

}  // namespace

void TQtMessageBoxes::ShowMessage(const QString& text) { ExecBox(QMessageBox::NoIcon, text, {mbOK}); }

TMsgDlgButton TQtMessageBoxes::Ask(const QString& text, const std::vector<TMsgDlgButton>& buttons) {
  const int index = ExecBox(QMessageBox::Question, text, buttons);
  if (index >= 0) return buttons[static_cast<size_t>(index)];
  // For {mbYes, mbNo}, a box closed without a button answers mbNo; with mbCancel among the buttons
  // it answers mbCancel.
  return std::find(buttons.begin(), buttons.end(), mbCancel) != buttons.end() ? mbCancel : mbNo;
}

void TQtMessageBoxes::ShowException(const QString& message) { ExecBox(QMessageBox::Critical, message, {mbOK}); }

TMsgDlgButton TRecordingMessageBoxes::Ask(const QString& text, const std::vector<TMsgDlgButton>& buttons) {
  // The question is recorded before any check, so a question that then throws still appears in
  // Messages.
  Messages.push_back({mkQuestion, text});
  if (Answers.empty()) throw std::logic_error("Unexpected question: " + text.toStdString());
  const TMsgDlgButton answer = Answers.front();
  Answers.pop_front();
  // The answer has already been taken from the queue even when it is refused here.
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
    throw std::logic_error("The answer is not a button of the question: " + text.toStdString());
  return answer;
}

std::vector<QString> TRecordingMessageBoxes::Texts(TKind kind) const {
  std::vector<QString> texts;
  for (const TMessage& message : Messages)
    if (message.Kind == kind) texts.push_back(message.Text);
  return texts;
}

TMessageBoxes& MessageBoxes() {
  static TQtMessageBoxes qtBoxes;
  // The Qt boxes are created on the first call and used whenever nothing else is in force.
  return Current ? *Current : qtBoxes;
}

TMessageBoxes* SetMessageBoxes(TMessageBoxes* boxes) {
  TMessageBoxes* previous = Current;
  Current = boxes;
  return previous;
}

void ApplicationHandleException() {
  try {
    // Rethrows the exception being handled; called outside a catch block, a bare throw ends the
    // program through std::terminate.
    throw;
  } catch (const std::exception& error) {
    MessageBoxes().ShowException(QString::fromUtf8(error.what()));
  } catch (...) {
    MessageBoxes().ShowException(QStringLiteral("Unknown error"));
  }
}
