// lhutnik: the host program of the receipt window. Loads liblhutnik.so from its own folder,
// calls LhutnikModal and exits with the window's result.
//
//   lhutnik                        shows the receipt window; exits with its modal result
//   lhutnik --screenshot FILE.png  shows it offscreen, saves a picture of it and exits: 0 when
//                                  the picture was saved, 1 when not

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/os/Paths.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: lhutnik [--screenshot FILE.png]\n");
  return 64;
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

}  // namespace

int main(int argc, char** argv) {
  const char* screenshot = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) {
    screenshot = argv[2];
    std::remove(screenshot);  // an old picture is no proof of a new one
    RequestScreenshot(screenshot);
  } else if (argc != 1) {
    return Usage();
  }

  std::string modulePath;
  try {
    modulePath = (HostExecutableFolder() / "liblhutnik.so").string();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lhutnik: cannot find the program's folder: %s\n", error.what());
    return 1;
  }
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "lhutnik: cannot load the receipt module %s: %s\n", modulePath.c_str(), dlerror());
    return 1;
  }
  using TLhutnikModal = int32_t (*)();
  auto lhutnikModal = reinterpret_cast<TLhutnikModal>(dlsym(module, "LhutnikModal"));
  if (!lhutnikModal) {
    std::fprintf(stderr, "lhutnik: %s does not export LhutnikModal: %s\n", modulePath.c_str(), dlerror());
    return 1;
  }
  const int32_t result = lhutnikModal();
  if (!ScreenFile.empty()) unlink(ScreenFile.c_str());
  if (screenshot) return access(screenshot, F_OK) == 0 ? 0 : 1;
  // The module stays loaded: Qt's objects may still run handlers at exit.
  return static_cast<int>(result);
}
