/*
 * Wraps fcntl's open file description lock commands for a byte range. SetLock retries a request
 * that a signal interrupts, reports a conflict as false, and raises EOSError for any other error.
 * On a read-only descriptor, OFDTryExclusive takes a shared lock first. It then asks F_OFD_GETLK
 * whether another description holds anything there, and drops its own lock if one does.
 */
#include "platform/os/ByteLock.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/os/OSError.h"

namespace {

flock LockRequest(short type, int64_t offset, int64_t count) {
  flock request{};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = offset;
  request.l_len = count;
  request.l_pid = 0;  // required by the OFD commands
  return request;
}

[[noreturn]] void RaiseLockError(const std::string& path, int errorCode) {
  throw EOSError(OSFileAction("lock a byte range of file", path), errorCode);
}

// Sets or clears a lock; false when another description holds a conflicting one.
bool SetLock(int handle, short type, int64_t offset, int64_t count, const std::string& path) {
  flock request = LockRequest(type, offset, count);
  // EAGAIN and EACCES both mean a conflict. EINTR repeats the same request.
  while (fcntl(handle, F_OFD_SETLK, &request) != 0) {
    if (errno == EAGAIN || errno == EACCES) return false;
    if (errno != EINTR) RaiseLockError(path, errno);
  }
  return true;
}

}  // namespace

bool OFDTryExclusive(int handle, bool writable, int64_t offset, int64_t count, const std::string& path) {
  // A writable descriptor can get a real write lock.
  if (writable) return SetLock(handle, F_WRLCK, offset, count, path);
  if (!SetLock(handle, F_RDLCK, offset, count, path)) return false;
  // The shared lock is taken before the check, so any other description that locks after this
  // point meets it.
  if (!OFDLockedByOther(handle, offset, count, path)) return true;
  OFDUnlock(handle, offset, count, path);
  return false;
}

bool OFDTryShared(int handle, int64_t offset, const std::string& path) {
  return SetLock(handle, F_RDLCK, offset, 1, path);
}

void OFDUnlock(int handle, int64_t offset, int64_t count, const std::string& path) {
  // The result is ignored: an unlock meets no conflict, and unlocking a range that is not held is
  // no error.
  SetLock(handle, F_UNLCK, offset, count, path);
}

bool OFDLockedByOther(int handle, int64_t offset, int64_t count, const std::string& path) {
  // A write lock conflicts with every lock of another description and with none of our own.
  flock request = LockRequest(F_WRLCK, offset, count);
  while (fcntl(handle, F_OFD_GETLK, &request) != 0) {
    if (errno != EINTR) RaiseLockError(path, errno);
  }
  // F_OFD_GETLK sets the request's type to F_UNLCK when nothing conflicts with it.
  return request.l_type != F_UNLCK;
}
