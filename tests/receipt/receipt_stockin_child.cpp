// A second window in a process of its own: in the data folder FOLDER/database (with FOLDER as
// the current directory, as when started beside its data) it stocks in COUNT
// deliveries through the window's controls, with the real date of today, coded PREFIX followed
// by a number, then closes the window. Prints the window's error messages and exits 1 when
// there was one.
//
//   receipt_stockin_child FOLDER PREFIX COUNT

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/MessageBoxes.h"
#include "platform/ui/UiTestSupport.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/un_lhutnik.h"

namespace {

void Type(QLineEdit* edit, const QString& text) {
  FocusWidget(edit);
  edit->selectAll();
  TypeText(edit, text);
}

void TypeDate(QLineEdit* edit, const QString& digits) {
  FocusWidget(edit);
  edit->setCursorPosition(0);
  TypeText(edit, digits);
}

void StockIn(Tfrm_lhutnik& window, const QString& code, const QString& name) {
  QTest::mouseClick(window.sBitBtn1, Qt::LeftButton);
  window.ed_id_produktu->setText(code);  // at once, as the scanner gives it: typed, it would complete
  Type(window.ed_nazev_produktu, name);
  Type(window.db_firma, QStringLiteral("Mlékárna Hlinsko"));
  Type(window.sDBEdit1, QStringLiteral("F-2031-001"));
  TypeDate(window.sDBDateEdit1, QStringLiteral("10062031"));
  TypeDate(window.sDBDateEdit2, QStringLiteral("20062031"));
  Type(window.sDBEdit2, QStringLiteral("12"));
  Type(window.podkat->lineEdit(), QStringLiteral("Mléčné výrobky"));
  FocusWidget(window.grid);
  PressKey(window.grid, Qt::Key_Return);  // Enter presses "Naskladnit"
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: receipt_stockin_child FOLDER PREFIX COUNT\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  WorkInLhutnikFolder(argv[1]);
  TRecordingMessageBoxes boxes;
  const TMessageBoxesScope scope(boxes);
  auto* window = new Tfrm_lhutnik;
  window->show();
  const int count = std::stoi(argv[3]);
  for (int i = 0; i < count; ++i)
    StockIn(*window, QStringLiteral("%1%2").arg(QString::fromUtf8(argv[2])).arg(i, 4, 10, QLatin1Char('0')),
            QStringLiteral("Jogurt %1").arg(i));
  window->close();
  QApplication::processEvents();
  int errors = 0;
  for (const QString& error : boxes.Texts(TRecordingMessageBoxes::mkException)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    ++errors;
  }
  return errors == 0 ? 0 : 1;
}
