/*
 * Creates a uniquely named file with mkostemp and adopts its descriptor as an exclusive read-write
 * TOSFile. The file is unlinked whenever the object lets go of it. A moved-from object has an
 * empty path and removes nothing.
 */
#include "platform/os/TempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/os/OSError.h"

namespace {

std::string TempFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace

TOSTempFile::TOSTempFile() {
  std::string name = TempFolder() + "/KDBXXXXXX";
  // mkostemp replaces the trailing XXXXXX in place, hence the mutable string; O_CLOEXEC keeps the
  // descriptor from child processes.
  const int handle = mkostemp(name.data(), O_CLOEXEC);
  if (handle < 0) throw EOSError(OSFileAction("create temporary file", name), errno);
  // Set before adopting so that the catch below can unlink the created file.
  FPath = name;
  try {
    FFile = TOSFile::Adopt(handle, name, faReadWrite, fsExclusive);
  } catch (...) {
    Remove();
    throw;
  }
}

TOSTempFile::TOSTempFile(TOSTempFile&& other) noexcept
    : FPath(std::exchange(other.FPath, {})), FFile(std::move(other.FFile)) {}

TOSTempFile& TOSTempFile::operator=(TOSTempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    FPath = std::exchange(other.FPath, {});
    FFile = std::move(other.FFile);
  }
  return *this;
}

TOSTempFile::~TOSTempFile() { Remove(); }

void TOSTempFile::Remove() noexcept {
  FFile = TOSFile();
  if (!FPath.empty()) unlink(std::exchange(FPath, {}).c_str());
}
