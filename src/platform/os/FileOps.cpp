#include "platform/os/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/OSError.h"

void OSDeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) throw EOSError(OSFileAction("delete file", path), errno);
}

void OSRenameFile(const std::string& oldPath, const std::string& newPath) {
  if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0) {
    throw EOSError(OSFileAction("rename file", oldPath) + " to '" + newPath + "'", errno);
  }
}

bool OSFileExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::optional<TOSFileIdentity> OSPathIdentity(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return TOSFileIdentity{status.st_dev, status.st_ino, status.st_nlink};
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  throw EOSError(OSFileAction("get the identity of file", path), errno);
}
