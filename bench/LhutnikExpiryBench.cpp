// lhutnik_expiry_bench FOLDER DATE
//
// Expiry at a glance in the receipt window on the data folder FOLDER/database (zboží.dbpr
// filled with kdb_receipt_fill --stock-on DATE, EAN.dbpr as lhutnik --setup-data makes it), on
// the offscreen platform, with DATE (in the regional form, 10.6.2031) as today: how long the
// counts below the grid take (read as the window reads them after every change), how long the
// Lhůty dialog takes to open and show its rows, and what marking the rows costs while the grid
// scrolls a page at a time (against the same grid with no marks). Prints the figures.

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/locale/DateTimeText.h"
#include "platform/ui/MessageBoxes.h"
#include "receipt/ExpiryGridRows.h"
#include "receipt/ExpiryReport.h"
#include "receipt/ExpiryWatch.h"
#include "receipt/ReceiptDatabases.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/frm_lhuty.h"
#include "receipt/un_lhutnik.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int KRuns = 5;

// The fastest and the median of KRuns runs, in ms.
std::pair<double, double> Timed(const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < KRuns; ++i) {
    const auto start = TClock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(TClock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[KRuns / 2]};
}

void Settle(Tfrm_lhutnik& window) {
  QApplication::processEvents();
  window.grid->repaint();
}

// A page down the grid, a page at a time, from the top; ms a page.
double ScrollPages(Tfrm_lhutnik& window) {
  constexpr int Pages = 50;
  window.T1.First();
  Settle(window);
  window.grid->setFocus();
  const auto start = TClock::now();
  for (int i = 0; i < Pages; ++i) {
    QTest::keyClick(window.grid, Qt::Key_PageDown);
    Settle(window);
  }
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count() / Pages;
}

}  // namespace

int main(int argc, char** argv) {
  TDateTime day = 0;
  if (argc != 3 || !TryStrToDate(argv[2], day)) {
    std::fprintf(stderr, "usage: lhutnik_expiry_bench FOLDER DATE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  WorkInLhutnikFolder(argv[1]);
  SetLhutnikToday([day] { return day; });
  TRecordingMessageBoxes boxes;
  const TMessageBoxesScope scope(boxes);

  auto* window = new Tfrm_lhutnik;
  window->resize(1366, 868);
  window->show();
  Settle(*window);
  const std::filesystem::path file = window->DB1.DatabaseFileName();
  std::printf("deliveries: %lld (the grid shows the %d of its first subcategory); today %s\n",
              static_cast<long long>(ReceiptTableRowCount(file, KReceiptTableName)), window->T1.RecordCount(),
              DateToStr(day).c_str());
  std::printf("%s\n", window->lblLhuty->text().toUtf8().constData());

  const auto [countFastest, countMedian] = Timed([&] { CountExpiring(file, static_cast<int32_t>(day), KExpiryLabelDays); });
  std::printf("counts below the grid: %.1f ms fastest, %.1f ms median\n", countFastest, countMedian);
  const auto [refreshFastest, refreshMedian] = Timed([&] { window->ExpiryWatch->Refresh(); });
  std::printf("counts shown in the line: %.1f ms fastest, %.1f ms median\n", refreshFastest, refreshMedian);

  size_t listed = 0;
  const auto [dialogFastest, dialogMedian] = Timed([&] {
    window->btnLhutyClick();
    auto* dialog = window->findChild<Tfrm_lhuty*>();
    QApplication::processEvents();
    dialog->repaint();
    listed = dialog->Report().Deliveries.size();
    dialog->reject();
    delete dialog;
  });
  std::printf("the Lhůty dialog open with its %zu rows: %.1f ms fastest, %.1f ms median\n", listed, dialogFastest,
              dialogMedian);

  window->T1.SetFiltered(false);
  const double marked = ScrollPages(*window);
  window->grid->Model().SetRowRoles({}, nullptr);
  const double plain = ScrollPages(*window);
  std::printf("scroll a page down: %.2f ms with the rows marked, %.2f ms without\n", marked, plain);

  for (const QString& error : boxes.Texts(TRecordingMessageBoxes::mkException))
    std::fprintf(stderr, "error: %s\n", error.toUtf8().constData());
  delete window;
  return 0;
}
