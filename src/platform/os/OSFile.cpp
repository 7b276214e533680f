#include "platform/os/OSFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "platform/os/ByteLock.h"
#include "platform/os/OSError.h"
#include "platform/os/ShareMode.h"

// The bytes this handle has locked. Lock calls may come from several threads at once (the page
// manager and the lock manager guard their calls with different locks), hence the mutex.
struct TOSFile::THeldBytes {
  std::mutex Guard;
  std::set<int64_t> Offsets;
};

namespace {

std::string TransferAction(const char* verb, size_t count, int64_t offset, const std::string& path) {
  return OSFileAction(std::string(verb) + ' ' + std::to_string(count) + " bytes at offset " +
                          std::to_string(offset) + " of file",
                      path);
}

int OpenHandle(const std::string& path, int flags, const char* verb) {
  int handle;
  while ((handle = open(path.c_str(), flags | O_CLOEXEC, 0666)) < 0) {
    if (errno != EINTR) throw EOSError(OSFileAction(verb, path), errno);
  }
  return handle;
}

}  // namespace

TOSFile::TOSFile() = default;

TOSFile::TOSFile(TOSFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)),
      FPath(std::move(other.FPath)),
      FAccess(other.FAccess),
      FShare(other.FShare),
      FHeldBytes(std::move(other.FHeldBytes)) {}

TOSFile& TOSFile::operator=(TOSFile&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    FHandle = std::exchange(other.FHandle, -1);
    FPath = std::move(other.FPath);
    FAccess = other.FAccess;
    FShare = other.FShare;
    FHeldBytes = std::move(other.FHeldBytes);
  }
  return *this;
}

TOSFile::~TOSFile() { CloseQuietly(); }

TOSFile TOSFile::Create(const std::string& path, TFileShare share) {
  // Not O_TRUNC: the contents go only once the share mode admits this open.
  TOSFile file = Adopt(OpenHandle(path, O_RDWR | O_CREAT, "create file"), path, faReadWrite, share);
  file.SetSize(0);
  return file;
}

TOSFile TOSFile::Open(const std::string& path, TFileAccess access, TFileShare share) {
  return Adopt(OpenHandle(path, access == faReadWrite ? O_RDWR : O_RDONLY, "open file"), path, access, share);
}

TOSFile TOSFile::Adopt(int handle, const std::string& path, TFileAccess access, TFileShare share) {
  TOSFile file;
  file.FHandle = handle;
  file.FPath = path;
  file.FAccess = access;
  file.FShare = share;
  file.FHeldBytes = std::make_unique<THeldBytes>();
  if (!OFDApplyShareMode(handle, access, share, path)) {
    file.CloseQuietly();
    throw EOSSharingViolation(OSFileAction("open file", path));
  }
  return file;
}

void TOSFile::Close() {
  if (!IsOpen()) return;
  const int handle = std::exchange(FHandle, -1);
  FHeldBytes.reset();
  // The descriptor is gone even when close reports EINTR; it must not be closed again.
  if (close(handle) != 0 && errno != EINTR) throw EOSError(OSFileAction("close file", FPath), errno);
}

void TOSFile::CloseQuietly() noexcept {
  if (IsOpen()) close(std::exchange(FHandle, -1));
  FHeldBytes.reset();
}

void TOSFile::CheckOpen(const char* verb) const {
  if (!IsOpen()) throw EOSError(OSFileAction(verb, FPath), EBADF);
}

size_t TOSFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
  CheckOpen("read file");
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(FHandle, bytes + done, count - done, offset + static_cast<int64_t>(done));
    if (n == 0) break;  // the end of the file
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EOSError(TransferAction("read", count, offset, FPath), errno);
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

void TOSFile::WriteAt(int64_t offset, const void* buffer, size_t count) {
  CheckOpen("write file");
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(FHandle, bytes + done, count - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EOSError(TransferAction("write", count, offset, FPath), errno);
    }
    done += static_cast<size_t>(n);
  }
}

int64_t TOSFile::Size() const {
  CheckOpen("get the size of file");
  struct stat status;
  if (fstat(FHandle, &status) != 0) throw EOSError(OSFileAction("get the size of file", FPath), errno);
  return status.st_size;
}

void TOSFile::SetSize(int64_t size) {
  CheckOpen("set the size of file");
  while (ftruncate(FHandle, size) != 0) {
    if (errno != EINTR) {
      throw EOSError(OSFileAction("set the size to " + std::to_string(size) + " bytes of file", FPath), errno);
    }
  }
}

void TOSFile::Flush() {
  CheckOpen("flush file");
  while (fsync(FHandle) != 0) {
    if (errno != EINTR) throw EOSError(OSFileAction("flush file", FPath), errno);
  }
}

void TOSFile::CheckLockRange(int64_t offset, int64_t count) const {
  CheckOpen("lock a byte range of file");
  if (offset < 0 || offset >= OSFirstReservedLockOffset || count > OSFirstReservedLockOffset - offset) {
    throw EOSError(OSFileAction("lock " + std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                                    " of file",
                                FPath),
                   EINVAL);
  }
}

bool TOSFile::LockByte(int64_t offset) {
  CheckLockRange(offset, 1);
  std::lock_guard guard(FHeldBytes->Guard);
  // The kernel grants a description's own byte again; the classic call refuses it.
  if (FHeldBytes->Offsets.contains(offset)) return false;
  if (!OFDTryExclusive(FHandle, FAccess == faReadWrite, offset, 1, FPath)) return false;
  FHeldBytes->Offsets.insert(offset);
  return true;
}

bool TOSFile::UnlockByte(int64_t offset) {
  CheckLockRange(offset, 1);
  std::lock_guard guard(FHeldBytes->Guard);
  if (!FHeldBytes->Offsets.contains(offset)) return false;
  OFDUnlock(FHandle, offset, 1, FPath);
  FHeldBytes->Offsets.erase(offset);
  return true;
}

bool TOSFile::IsByteLocked(int64_t offset) const { return IsRegionLocked(offset, 1); }

bool TOSFile::IsRegionLocked(int64_t offset, int64_t count) const {
  if (count <= 0) return false;
  CheckLockRange(offset, count);
  std::lock_guard guard(FHeldBytes->Guard);
  const auto own = FHeldBytes->Offsets.lower_bound(offset);
  if (own != FHeldBytes->Offsets.end() && *own - offset < count) return true;
  return OFDLockedByOther(FHandle, offset, count, FPath);
}
