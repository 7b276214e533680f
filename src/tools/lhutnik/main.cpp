// lhutnik: the host program of the receipt window. Loads liblhutnik.so from its own folder or,
// installed, from its private library folder, calls LhutnikModal and exits with the window's
// result.
//
//   lhutnik                        shows the receipt window; exits with its modal result. The
//                                  user's own data folder is set up first when it is missing
//   lhutnik --lhuty                shows the receipt window with its list of what expires open
//   lhutnik --screenshot FILE.png  shows it offscreen, saves a picture of it and exits: 0 when
//                                  the picture was saved, 1 when not
//   lhutnik --setup-data [--samples] [--password-file FILE]
//                                  makes what is missing of the data folder (the folder,
//                                  zboží.dbpr, EAN.dbpr, podkat.prf), with --samples also
//                                  sample rows in its empty tables; no window. Exits 0 when the
//                                  folder can serve the window, 1 not
//   lhutnik report [--within DAYS] [--date DD.MM.YYYY] [--csv] [--notify] [--password-file FILE]
//                                  lists the deliveries whose dates have come (or come within
//                                  DAYS days); no window. Exits 0 when it lists none, 3 when it
//                                  lists some, 1 when the database cannot be read
//
// An enciphered database is opened with the password in the file of --password-file, else in
// KDB_PASSWORD, else one typed at the terminal.
//
//   lhutnik --help                 prints the usage
//
// Every command takes --data DIR, anywhere on its line: the data folder, in place of the one
// the module's rule chooses (it is handed on as LHUTNIK_DATA). A wrong command line exits 2.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <string>
#include <vector>

#include "platform/os/Paths.h"

namespace {

constexpr const char* KUsage =
    "usage: lhutnik [--data DIR] [--lhuty | --screenshot FILE.png |\n"
    "                --setup-data [--samples] [--password-file FILE] |\n"
    "                report [--within DAYS] [--date DD.MM.YYYY] [--csv] [--notify] [--password-file FILE]]\n";

int Usage() {
  std::fputs(KUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(KUsage, stdout);
  std::fputs("\nWithout a command, opens the receipt window. See lhutnik(1).\n", stdout);
  return 0;
}

// The offscreen platform's screen for the picture: a common desktop size rather than its
// default 800 x 800, described in the file ScreenFile (removed once the window has closed).
// Answers the platform option naming it, or plain "offscreen" when the file cannot be written.
std::string ScreenFile;

std::string OffscreenPlatform() {
  char path[] = "/tmp/lhutnik-screen-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "offscreen";
  ScreenFile = path;
  const std::string config =
      R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 868,)"
      R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  const bool written = write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
  close(fd);
  return written ? std::string("offscreen:configfile=") + path : "offscreen";
}

// Arranges the picture: the window is built on the offscreen platform and closes itself.
void RequestScreenshot(const char* fileName) {
  setenv("QT_QPA_PLATFORM", OffscreenPlatform().c_str(), 1);
  setenv("LHUTNIK_SCREENSHOT", fileName, 1);
}

// The module beside the program (a build, a shop's folder) or else, when it is there, in the
// private library folder of an installed program: LHUTNIK_MODULE_DIR from the program's folder.
std::filesystem::path ModulePath(const std::filesystem::path& programFolder) {
  const std::filesystem::path beside = programFolder / "liblhutnik.so";
  const std::filesystem::path installed = (programFolder / LHUTNIK_MODULE_DIR / "liblhutnik.so").lexically_normal();
  std::error_code error;
  return !std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error) ? installed : beside;
}

// The receipt module; nil, said on the standard error, when it cannot be loaded.
void* LoadModule() {
  std::string modulePath;
  try {
    modulePath = ModulePath(HostExecutableFolder()).string();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lhutnik: cannot find the program's folder: %s\n", error.what());
    return nullptr;
  }
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) std::fprintf(stderr, "lhutnik: cannot load the receipt module %s: %s\n", modulePath.c_str(), dlerror());
  return module;
}

// The module's export of that name; nil, said on the standard error, when it has none.
template <typename TFunction>
TFunction ModuleFunction(void* module, const char* name) {
  auto function = reinterpret_cast<TFunction>(dlsym(module, name));
  if (!function) std::fprintf(stderr, "lhutnik: the receipt module does not export %s: %s\n", name, dlerror());
  return function;
}

// The module reads the command's own arguments: the report's, and the set-up's.
int RunModuleCommand(const char* function, int argc, const char* const* argv) {
  void* module = LoadModule();
  if (!module) return 1;
  using TLhutnikCommand = int32_t (*)(int32_t, const char* const*);
  auto command = ModuleFunction<TLhutnikCommand>(module, function);
  return command ? static_cast<int>(command(argc, argv)) : 1;
}

// Takes --data DIR out of Args, wherever it stands, into LHUTNIK_DATA. Answers false when the
// folder is missing or the option is given twice.
bool TakeDataOption(std::vector<char*>& args) {
  bool taken = false;
  for (size_t i = 1; i < args.size();) {
    if (std::strcmp(args[i], "--data") != 0) {
      ++i;
      continue;
    }
    if (taken || i + 1 == args.size() || args[i + 1][0] == '\0') return false;
    setenv("LHUTNIK_DATA", args[i + 1], 1);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    taken = true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  if (!TakeDataOption(args)) return Usage();
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Help();
  if (argc >= 2 && std::strcmp(argv[1], "report") == 0) return RunModuleCommand("LhutnikReport", argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "--setup-data") == 0)
    return RunModuleCommand("LhutnikSetupData", argc - 2, argv + 2);
  const char* screenshot = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) {
    screenshot = argv[2];
    std::remove(screenshot);  // an old picture is no proof of a new one
    RequestScreenshot(screenshot);
  } else if (argc == 2 && std::strcmp(argv[1], "--lhuty") == 0) {
    setenv("LHUTNIK_OPEN_LHUTY", "1", 1);
  } else if (argc != 1) {
    return Usage();
  }

  void* module = LoadModule();
  if (!module) return 1;
  using TLhutnikPrepareUserData = int32_t (*)();
  auto prepareUserData = ModuleFunction<TLhutnikPrepareUserData>(module, "LhutnikPrepareUserData");
  if (!prepareUserData || prepareUserData() != 0) return 1;
  using TLhutnikModal = int32_t (*)();
  auto lhutnikModal = ModuleFunction<TLhutnikModal>(module, "LhutnikModal");
  if (!lhutnikModal) return 1;
  const int32_t result = lhutnikModal();
  if (!ScreenFile.empty()) unlink(ScreenFile.c_str());
  if (screenshot) return access(screenshot, F_OK) == 0 ? 0 : 1;
  // The module stays loaded: Qt's objects may still run handlers at exit.
  return static_cast<int>(result);
}
