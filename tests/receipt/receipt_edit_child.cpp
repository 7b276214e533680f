// A second window in a process of its own that holds a delivery in edit: in the data folder
// FOLDER/database (FOLDER the current directory) it shows the deliveries unfiltered, moves to
// the one coded CODE and presses "Upravit", then creates FOLDER/editing and waits until
// FOLDER/release exists (at most a minute), presses Esc and closes the window. Prints the
// window's error messages and exits 1 when there was one, or when the edit did not begin or
// end as a worker would see it.
//
//   receipt_edit_child FOLDER CODE

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ui/MessageBoxes.h"
#include "platform/ui/UiTestSupport.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/un_lhutnik.h"

namespace {

bool WaitForFile(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: receipt_edit_child FOLDER CODE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::filesystem::path folder = argv[1];
  WorkInLhutnikFolder(folder);
  TRecordingMessageBoxes boxes;
  const TMessageBoxesScope scope(boxes);
  auto* window = new Tfrm_lhutnik;
  window->show();
  window->T1.SetFiltered(false);
  int failures = 0;
  if (!window->T1.Locate("EAN", TVariant(std::string(argv[2])), {})) ++failures;
  QTest::mouseClick(window->sBitBtn5, Qt::LeftButton);
  if (window->T1.State() != dsEdit) ++failures;
  std::ofstream(folder / "editing") << "editing\n";
  if (!WaitForFile(folder / "release")) ++failures;
  FocusWidget(window->grid);
  PressKey(window->grid, Qt::Key_Escape);
  if (window->T1.State() != dsBrowse) ++failures;
  window->close();
  QApplication::processEvents();
  for (const QString& error : boxes.Texts(TRecordingMessageBoxes::mkException)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
