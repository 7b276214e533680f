/*
 * Wraps POSIX and std::filesystem calls that act on files by name; each failing system call
 * becomes an EOSError built from an OSFileAction text and the errno. OSPathIdentity fills the same
 * device, inode and link-count triple that TOSFile::Identity takes from an open descriptor, so the
 * two can be compared.
 */
#include "platform/os/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/os/OSError.h"

void OSDeleteFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) throw EOSError(OSFileAction("delete file", path), errno);
}

void OSRenameFile(const std::string& oldPath, const std::string& newPath) {
  // RENAME_NOREPLACE makes the kernel refuse with EEXIST instead of replacing newPath, in one step
  // with no gap between a check and the rename.
  if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0) {
    throw EOSError(OSFileAction("rename file", oldPath) + " to '" + newPath + "'", errno);
  }
}

bool OSFileExists(const std::string& path) {
  struct stat status;
  // stat follows symbolic links, so a link to a file answers true and a dangling link false; any
  // stat failure, including a denied permission, answers false.
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

void OSSyncFolder(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare name such as "db" has an empty parent, so the current folder "." is flushed instead.
  const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) throw EOSError(OSFileAction("open folder", folder), errno);
  const int result = fsync(descriptor);
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  close(descriptor);
  if (result != 0) throw EOSError(OSFileAction("flush folder", folder), error);
}

std::optional<TOSFileIdentity> OSPathIdentity(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return TOSFileIdentity{status.st_dev, status.st_ino, status.st_nlink};
  // ENOTDIR comes when a component is a file, as in "db/x" with db a file; that counts as no such
  // name.
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  throw EOSError(OSFileAction("get the identity of file", path), errno);
}

std::string OSCanonicalPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (!error) return canonical.string();
  // A file not made yet: its folder's links resolved, so that it finds what it will find once made.
  const std::filesystem::path weakly = std::filesystem::weakly_canonical(path, error);
  // When both resolutions fail, the path comes back unchanged.
  return error ? path : weakly.string();
}
