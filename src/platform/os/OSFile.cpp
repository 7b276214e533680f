#include "platform/os/OSFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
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

// How often a create looks for the file and tries to make it when it keeps meeting a name that
// appears and vanishes under it.
constexpr int OSCreateAttempts = 3;
// How many names a new file's temporary name is drawn from before the create gives up.
constexpr int OSTemporaryNameAttempts = 100;

int OpenHandle(const std::string& path, int flags, const char* verb) {
  int handle;
  while ((handle = open(path.c_str(), flags | O_CLOEXEC, 0666)) < 0) {
    if (errno != EINTR) throw EOSError(OSFileAction(verb, path), errno);
  }
  return handle;
}

// A file is made only under its own name: a symbolic link planted where it is to be made
// (pointing out of the folder, say) is refused, never followed.
[[noreturn]] void RefuseToCreate(const std::string& path, int error) {
  if (error == ELOOP)
    throw EOSError(OSFileAction("create file", path), error,
                   "the name is a symbolic link, which is not followed; move it away");
  throw EOSError(OSFileAction("create file", path), error);
}

// The file's descriptor for reading and writing; -1 when nothing has the name.
int OpenIfExists(const std::string& path) {
  int handle;
  while ((handle = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)) < 0) {
    if (errno == ENOENT) return -1;
    if (errno != EINTR) RefuseToCreate(path, errno);
  }
  return handle;
}

// Makes a new file under a hidden, unique name ".KDB<random>" in the folder of path, with the
// permissions any new file gets there; answers its descriptor and the name. Failures name path,
// the file the caller asked for.
int CreateUniqueFile(const std::string& path, std::string& temporaryName) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::random_device random;
  int error = EEXIST;
  for (int attempt = 0; attempt < OSTemporaryNameAttempts; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    temporaryName = folder + ".KDB" + suffix;
    const int handle = open(temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) return handle;
    error = errno;
    if (error != EEXIST && error != EINTR) break;
  }
  throw EOSError(OSFileAction("create file", path), error);
}

TOSFile Emptied(TOSFile file) {
  file.SetSize(0);
  return file;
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
  // An existing file is emptied only once its share mode admits this open (hence no O_TRUNC).
  // A new one is made under a temporary name and gets its own name only while it already holds
  // its share mode, so that an open racing the create finds either no file or one it may not
  // share, never an empty file that the create then fails to claim.
  for (int attempt = 0; attempt < OSCreateAttempts; ++attempt) {
    const int handle = OpenIfExists(path);
    if (handle >= 0) return Emptied(Adopt(handle, path, faReadWrite, share));
    if (std::optional<TOSFile> file = CreateNew(path, share)) return std::move(*file);
  }
  // The name neither opens nor can be taken, as with a symbolic link to a missing file.
  return CreateInPlace(path, share);
}

std::optional<TOSFile> TOSFile::CreateNew(const std::string& path, TFileShare share) {
  std::string temporaryName;
  const int handle = CreateUniqueFile(path, temporaryName);
  TOSFile file;
  try {
    file = Adopt(handle, path, faReadWrite, share);
  } catch (...) {
    unlink(temporaryName.c_str());
    throw;
  }
  // link() never replaces a file; the temporary name goes either way.
  const int error = link(temporaryName.c_str(), path.c_str()) == 0 ? 0 : errno;
  unlink(temporaryName.c_str());
  switch (error) {
    case 0:
      return file;
    case EEXIST:  // someone made the file meanwhile
      return std::nullopt;
    case EPERM:
    case EOPNOTSUPP:  // a file system without hard links: the create cannot be atomic there
      file.CloseQuietly();
      return CreateInPlace(path, share);
    default:
      throw EOSError(OSFileAction("create file", path), error);
  }
}

TOSFile TOSFile::CreateInPlace(const std::string& path, TFileShare share) {
  int handle;
  while ((handle = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)) < 0) {
    if (errno != EINTR) RefuseToCreate(path, errno);
  }
  return Emptied(Adopt(handle, path, faReadWrite, share));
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

TOSFileIdentity TOSFile::Identity() const {
  CheckOpen("get the identity of file");
  struct stat status;
  if (fstat(FHandle, &status) != 0) throw EOSError(OSFileAction("get the identity of file", FPath), errno);
  return {status.st_dev, status.st_ino, status.st_nlink};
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
