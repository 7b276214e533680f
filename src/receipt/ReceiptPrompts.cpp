/*
 * Connects the database components' prompt interface to Qt. Yes/no questions and both kinds of
 * message go through the application's message boxes, and the password is asked in a modal dialog
 * built on the stack. InstallReceiptPrompts hands the components a pointer to a function-local
 * static, so the pointer stays valid for the life of the process.
 */
#include "receipt/ReceiptPrompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/MessageBoxes.h"

bool TReceiptPrompts::AskYesNo(const std::string& text) {
  return MessageBoxes().Ask(QString::fromStdString(text), {mbYes, mbNo}) == mbYes;
}

void TReceiptPrompts::ShowInformation(const std::string& text) { MessageBoxes().ShowMessage(QString::fromStdString(text)); }

void TReceiptPrompts::ShowWarning(const std::string& text) { MessageBoxes().ShowMessage(QString::fromStdString(text)); }

// Password is written only when OK is chosen. On Zrušit or on closing the dialog it keeps its
// value, and false is returned.
bool TReceiptPrompts::AskPassword(std::string& password) {
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Heslo k databázi"));
  // The layout and every widget have the dialog as parent, so they are deleted with it when the
  // function returns.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Soubor s dodávkami je zašifrovaný. Zadejte heslo:"), &dialog));
  auto* edit = new QLineEdit(&dialog);
  edit->setEchoMode(QLineEdit::Password);
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Zrušit"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (accepted) password = edit->text().toStdString();
  // Whatever the answer, the typed text is cleared from the edit before the dialog goes out of
  // scope.
  edit->clear();
  return accepted;
}

void InstallReceiptPrompts() {
  static TReceiptPrompts prompts;
  SetKDBPrompts(&prompts);
}
