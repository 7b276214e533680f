// The window on an enciphered receipt file: the password is asked for with the database
// component's dialog until the file accepts it or the dialog is cancelled.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "ReceiptWindowFixture.h"

namespace {

// Answers every password dialog that comes up with the next password of the list, and cancels
// it when the list is used up; records the dialogs' captions and labels.
class TPasswordDialogAnswers {
 public:
  explicit TPasswordDialogAnswers(std::vector<QString> passwords) : FPasswords(std::move(passwords)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { AnswerOpenDialog(); });
    FTimer.start(20);
  }

  std::vector<QString> Seen;

 private:
  void AnswerOpenDialog() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    auto* label = dialog->findChild<QLabel*>();
    Seen.push_back(dialog->windowTitle() + " / " + (label ? label->text() : QString()));
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      (button->text() == QStringLiteral("OK") ? ok : cancel) = button;
    if (FPasswords.empty()) {
      cancel->click();
      return;
    }
    dialog->findChild<QLineEdit*>()->setText(FPasswords.front());
    FPasswords.erase(FPasswords.begin());
    ok->click();
  }

  std::vector<QString> FPasswords;
  QTimer FTimer;
};

class TPasswordWindowTest : public TReceiptWindowTest {
 protected:
  void SetUp() override {
    TReceiptWindowTest::SetUp();
    SeedReceipts({{"111", "Jogurt"}});
    TKDBDatabase database;
    database.SetDatabaseName("zboží");
    database.SetDatabaseFileName(ReceiptFile());
    database.ChangePassword("Sklad 7");
  }
};

TEST_F(TPasswordWindowTest, TheWindowOpensAnEncipheredFileWithThePasswordTypedIntoTheDialog) {
  TPasswordDialogAnswers answers({QStringLiteral("sklad 7"), QStringLiteral("Sklad 7")});
  Open();
  const QString dialog = QStringLiteral("Heslo k databázi / Soubor s dodávkami je zašifrovaný. Zadejte heslo:");
  EXPECT_EQ(answers.Seen, (std::vector<QString>{dialog, dialog}));
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Jogurt"});
  EXPECT_TRUE(Errors().empty());
  // The counts below the grid open the file with the window's password.
  EXPECT_EQ(Window->lblLhuty->text(), QStringLiteral("Prošlé: 0 · Upozornění: 0 · Do 7 dní: 0"));
}

TEST_F(TPasswordWindowTest, ACancelledDialogReportsTheRefusedPasswordAndShowsNoDeliveries) {
  TPasswordDialogAnswers answers({});
  Open();
  EXPECT_EQ(answers.Seen.size(), 1u);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("Soubor s dodávkami se neotevřel: heslo nebylo zadáno nebo není "
                                                     "správné.")))
      << Errors()[0].toStdString();
  EXPECT_TRUE(Errors()[0].contains(QStringLiteral("Podrobnosti: Cannot open database - incorrect password")));
  // What the worker does next is refused in Czech, not as an operation on a closed dataset.
  Click(Window->sBitBtn1);
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_TRUE(Errors()[1].startsWith(QStringLiteral("Soubor s dodávkami není otevřený"))) << Errors()[1].toStdString();
  EXPECT_FALSE(Window->T1.Active());
}

}  // namespace
