#include "receipt/NewFilePlacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace {

std::system_error FileError(const std::string& what, const std::filesystem::path& path) {
  return std::system_error(errno, std::generic_category(), what + " '" + path.string() + "'");
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? "." : path.parent_path();
}

void SyncToDisk(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw FileError("cannot open", path);
  const bool synced = fsync(fd) == 0;
  close(fd);
  if (!synced) throw FileError("cannot write", path);
}

// The permissions a file made with open() gets: read and write for everyone the umask allows.
// The umask is read, never set: setting it, even for a moment, would change the files other
// threads make meanwhile.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 0666 & ~mode_t{022};  // a kernel that does not tell: the usual mask
}

// A fresh, empty file beside Path, of a name no one else uses (hidden, ending in ".new-XXXXXX"),
// with the permissions of any new file rather than the private ones of a temporary file.
std::filesystem::path ReserveTemporaryFile(const std::filesystem::path& path) {
  std::string name = (FolderOf(path) / ("." + path.filename().string() + ".new-XXXXXX")).string();
  const int fd = mkstemp(name.data());
  if (fd < 0) throw FileError("cannot create a file in", FolderOf(path));
  const bool permitted = fchmod(fd, NewFileMode()) == 0;
  close(fd);
  if (!permitted) {
    const std::system_error error = FileError("cannot set the permissions of", name);
    unlink(name.c_str());
    throw error;
  }
  return name;
}

// Moves the file to Path unless something is there already (false then). renameat2 does it in
// one step; on a file system that cannot, a second link to the file is made instead.
bool MoveWithoutReplacing(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) throw FileError("cannot create", path);
  if (link(temporary.c_str(), path.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  throw FileError("cannot create", path);
}

}  // namespace

bool PlaceNewFile(const std::filesystem::path& path,
                  const std::function<void(const std::filesystem::path& temporary)>& build) {
  std::error_code ignored;
  if (std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found) return false;
  const std::filesystem::path temporary = ReserveTemporaryFile(path);
  try {
    build(temporary);
    SyncToDisk(temporary, O_RDONLY);
    const bool placed = MoveWithoutReplacing(temporary, path);
    std::filesystem::remove(temporary, ignored);  // left by a link, or by a refused move
    if (placed) SyncToDisk(FolderOf(path), O_RDONLY | O_DIRECTORY);
    return placed;
  } catch (...) {
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}
