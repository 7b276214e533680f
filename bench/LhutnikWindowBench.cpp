// lhutnik_window_bench FOLDER
//
// The receipt window on the data folder FOLDER/database (fill its zboží.dbpr with
// kdb_receipt_fill first; EAN.dbpr and podkat.prf as lhutnik --setup-data makes them), on the
// offscreen platform: how long the window takes to open and show its first rows, how long one
// character typed into each search box takes to re-filter and repaint the grid (and, for the
// box "EAN", each key of a code and of a name typed key by key), how long scrolling the grid a
// page takes, and the memory the process uses. Prints the figures.

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/MessageBoxes.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/un_lhutnik.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Resident memory of the process, in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Lets the window handle what is pending and paint the grid.
void Settle(Tfrm_lhutnik& window) {
  QApplication::processEvents();
  window.grid->repaint();
}

double TimeTyping(Tfrm_lhutnik& window, QLineEdit* edit, QChar character) {
  edit->setFocus();
  const auto start = TClock::now();
  QTest::keyClick(edit, character.toLatin1());
  Settle(window);
  const double ms = MsSince(start);
  edit->clear();
  Settle(window);
  return ms;
}

// Types Text key by key into the box and prints the slowest and the mean time of a key, and
// the rows shown at the end; leaves the box empty.
void TimeTypingKeys(Tfrm_lhutnik& window, QLineEdit* edit, const QString& text) {
  edit->setFocus();
  double slowest = 0, total = 0;
  std::string keys;
  for (const QChar character : text) {
    const auto start = TClock::now();
    QTest::sendKeyEvent(QTest::KeyAction::Click, edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
    Settle(window);
    const double ms = MsSince(start);
    slowest = std::max(slowest, ms);
    total += ms;
    keys += ' ';
    keys += std::to_string(static_cast<int>(ms + 0.5));
  }
  std::printf("type \"%s\" key by key, code/name search box: slowest key %.1f ms, mean %.1f ms; each key (ms):%s; "
              "first row: %s\n",
              text.toUtf8().constData(), slowest, total / text.size(), keys.c_str(),
              window.T1.IsEmpty() ? "none" : window.T1.FieldByName("Název").AsString().c_str());
  edit->clear();
  Settle(window);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lhutnik_window_bench FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  WorkInLhutnikFolder(argv[1]);
  TRecordingMessageBoxes boxes;
  const TMessageBoxesScope scope(boxes);
  const double before = ResidentMiB();

  auto start = TClock::now();
  auto* window = new Tfrm_lhutnik;
  window->resize(1366, 868);
  window->show();
  Settle(*window);
  const double openMs = MsSince(start);
  std::printf("rows in the receipt table (visible at start): %d\n", window->T1.RecordCount());
  std::printf("open and show the first rows: %.1f ms\n", openMs);
  std::printf("memory after opening: %.1f MiB (%.1f MiB before the window)\n", ResidentMiB(), before);

  window->T1.SetFiltered(false);
  Settle(*window);
  std::printf("type one character, code/name search box: %.1f ms\n", TimeTyping(*window, window->ed_find, QLatin1Char('8')));
  std::printf("type one character, invoice search box: %.1f ms\n", TimeTyping(*window, window->sEdit1, QLatin1Char('F')));
  window->T1.First();
  const QString code = QString::fromStdString(window->T1.FieldByName("EAN").AsString());
  TimeTypingKeys(*window, window->ed_find, code);
  TimeTypingKeys(*window, window->ed_find, QStringLiteral("jogurt bílý 2"));
  TimeTypingKeys(*window, window->ed_find, QStringLiteral("čaj"));

  window->grid->setFocus();
  constexpr int Pages = 50;
  start = TClock::now();
  for (int i = 0; i < Pages; ++i) {
    QTest::keyClick(window->grid, Qt::Key_PageDown);
    Settle(*window);
  }
  std::printf("scroll the grid one page down: %.2f ms a page (%d pages)\n", MsSince(start) / Pages, Pages);
  start = TClock::now();
  QTest::keyClick(window->grid, Qt::Key_End, Qt::ControlModifier);
  Settle(*window);
  std::printf("jump to the last row: %.1f ms\n", MsSince(start));
  std::printf("memory at the end: %.1f MiB\n", ResidentMiB());
  for (const QString& error : boxes.Texts(TRecordingMessageBoxes::mkException))
    std::fprintf(stderr, "error: %s\n", error.toUtf8().constData());
  delete window;
  return 0;
}
