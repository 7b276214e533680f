// The module's exports. LhutnikModal shows the receipt window modally and returns its modal
// result; a host that is not a Qt program gets an application object for the call.
// LhutnikSetupData makes the data folder's missing files, and LhutnikReport lists what expires
// soon (and may show it as a desktop notification); neither needs a window.
//
// LHUTNIK_OPEN_LHUTY (set by lhutnik --lhuty) opens the window's list of what expires at once.
// LHUTNIK_SCREENSHOT=FILE.png serves the demonstration run: it saves a picture of the window
// after its first mode-indicator tick and closes it; nobody is there to close a message box
// then, so messages are printed to the standard error instead.

#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/api/KDBPasswordSource.h"
#include "platform/ui/MessageBoxes.h"
#include "receipt/CallApplication.h"
#include "receipt/DataFolderRule.h"
#include "receipt/DataSetup.h"
#include "receipt/ExpiryNotification.h"
#include "receipt/ExpiryReportCommand.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/un_lhutnik.h"

namespace {

void ScheduleScreenshot(Tfrm_lhutnik& window, const QString& fileName) {
  QTimer::singleShot(window.Timer1.interval() + 100, &window, [&window, fileName] {
    if (!window.grab().save(fileName)) qWarning("lhutnik: cannot save the picture to %s", qPrintable(fileName));
    window.close();
  });
}

int32_t ShowWindow() {
  frm_lhutnik = new Tfrm_lhutnik;
  if (std::getenv("LHUTNIK_OPEN_LHUTY")) {
    unsetenv("LHUTNIK_OPEN_LHUTY");  // a program the window starts does not inherit the wish
    frm_lhutnik->OpenLhutyWhenShown();
  }
  if (const char* screenshot = std::getenv("LHUTNIK_SCREENSHOT"))
    ScheduleScreenshot(*frm_lhutnik, QString::fromLocal8Bit(screenshot));
  return frm_lhutnik->ShowModal();
}

int32_t RunModal() {
  if (!std::getenv("LHUTNIK_SCREENSHOT")) return ShowWindow();
  TRecordingMessageBoxes boxes;
  const TMessageBoxesScope scope(boxes);
  const auto printMessages = [&boxes] {
    for (const auto& message : boxes.Messages) qWarning("lhutnik: %s", qPrintable(message.Text));
  };
  try {
    const int32_t result = ShowWindow();
    printMessages();
    return result;
  } catch (...) {
    // The window could not be built: its error is printed with the others, as nobody is there
    // to close a message box.
    ApplicationHandleException();
    printMessages();
    return 0;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t LhutnikModal() {
  const auto application = ApplicationForTheCall<QApplication>();
  // The desktop matches the window to the menu entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("cz.lhutnik.Lhutnik"));
  try {
    return RunModal();
  } catch (...) {
    // The window could not be built (the catalog database cannot be opened, for instance).
    ApplicationHandleException();
    return 0;
  }
}

// The arguments after --setup-data: [--samples] [--password-file FILE]. Answers the exit status:
// 0 when the data folder can serve the window, 1 when not (said on the standard error), 2 for a
// wrong command line.
extern "C" __attribute__((visibility("default"))) int32_t LhutnikSetupData(int32_t argc, const char* const* argv) {
  std::vector<std::string_view> args(argv, argv + argc);
  std::optional<std::string> passwordFile;
  std::string problem = KDBTakePasswordFileOption(args, passwordFile);
  const bool samples = args.size() == 1 && args[0] == "--samples";
  if (problem.empty() && args.size() > (samples ? 1u : 0u)) problem = "unknown argument '" + std::string(args.back()) + "'";
  if (!problem.empty()) {
    std::cerr << "lhutnik --setup-data: " << problem << "\nusage: lhutnik --setup-data [--samples] [--password-file FILE]\n";
    return 2;
  }
  try {
    if (passwordFile) KDBUsePasswordFile(*passwordFile);
    return SetUpLhutnikData(LhutnikDataFolder(), samples, std::cout, std::cerr) ? 0 : 1;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "lhutnik: " << error.what() << "\n";
    return 1;
  }
}

// Before the window opens from the menu: the user's own data folder (the last step of the data
// folder rule) is set up when it is not there yet, so that a fresh installation opens. A folder
// named by LHUTNIK_DATA or found beside the program is never made here. Answers 0 when the
// window may open, 1 when the folder could not be made (said on the standard error).
extern "C" __attribute__((visibility("default"))) int32_t LhutnikPrepareUserData() {
  try {
    const std::filesystem::path folder = LhutnikDataFolder();
    std::error_code error;
    if (!DataFolderIsUsersOwn(CurrentDataFolderPlaces()) || std::filesystem::exists(folder, error)) return 0;
    std::ostringstream made;
    return SetUpLhutnikData(folder, false, made, std::cerr) ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "lhutnik: " << error.what() << "\n";
    return 1;
  }
}

// The arguments are those after "report" on the host's command line. Answers the exit status
// (ExpiryReportCommand.h).
extern "C" __attribute__((visibility("default"))) int32_t LhutnikReport(int32_t argc, const char* const* argv) {
  const std::vector<std::string_view> args(argv, argv + argc);
  // The notification's action opens the window: the host program that runs this report.
  const auto notify = [](const TExpiryNotice& notice, std::ostream& err) {
    return ShowExpiryNotification(notice, std::filesystem::read_symlink("/proc/self/exe"), err);
  };
  try {
    return RunExpiryReport(args, LhutnikDataFolder(), static_cast<int32_t>(std::floor(LhutnikToday())), std::cout,
                           std::cerr, notify);
  } catch (const std::exception& error) {
    std::cerr << "lhutnik report: " << error.what() << "\n";
    return 1;
  }
}
