// A second process for the tests: opens a file as its arguments say, optionally locks or tests
// one byte, prints the outcome on one line and then keeps the file (and its lock) until its
// standard input is closed.
//
//   os_test_child PATH r|rw x|n|w [lock|test OFFSET]
//
// Outcomes: "opened", "sharing" (share-mode conflict), "error <errno>", "locked" / "busy"
// (lock taken / held by someone else), "held" / "free" (the byte test).

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/os/OSError.h"
#include "platform/os/OSFile.h"

namespace {

std::string Run(int argc, char** argv, TOSFile& file) {
  const std::string access = argv[2], share = argv[3];
  try {
    file = TOSFile::Open(argv[1], access == "rw" ? faReadWrite : faRead,
                         share == "x" ? fsExclusive : share == "w" ? fsDenyWrite : fsDenyNone);
  } catch (const EOSSharingViolation&) {
    return "sharing";
  } catch (const EOSError& e) {
    return "error " + std::to_string(e.ErrorCode());
  }
  if (argc < 6) return "opened";
  const std::string action = argv[4];
  const int64_t offset = std::stoll(argv[5]);
  if (action == "lock") return file.LockByte(offset) ? "locked" : "busy";
  return file.IsByteLocked(offset) ? "held" : "free";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: %s PATH r|rw x|n|w [lock|test OFFSET]\n", argv[0]);
    return 2;
  }
  TOSFile file;
  std::printf("%s\n", Run(argc, argv, file).c_str());
  std::fflush(stdout);
  char ignored;
  while (read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  return 0;
}
