#pragma once
// An open operating-system file: positioned reads and writes, size, flush, and one-byte
// non-blocking byte-range locks at any 64-bit offset.
//
// Opens honour share modes between all handles of the file, in this process and in others.
// Byte locks are Open File Description locks: two handles conflict even inside one process, and
// a process that dies releases its locks. A handle keeps track of the bytes it locked, so that,
// as with the classic locking calls, locking a byte the handle already holds fails, unlocking a
// byte it does not hold fails, and the lock tests count the handle's own locks.
//
// The handle closes the file when destroyed; it can be moved, not copied. Operations on a closed
// handle raise EOSError with EBADF.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/FileIdentity.h"
#include "platform/os/FileMode.h"

class TOSTempFile;

class TOSFile {
 public:
  TOSFile();  // closed
  TOSFile(TOSFile&& other) noexcept;
  TOSFile& operator=(TOSFile&& other) noexcept;
  ~TOSFile();

  // Creates the file, or empties an existing one, and opens it for reading and writing. The
  // share mode is checked before anything is emptied: a file others have open in a mode that
  // excludes this one raises EOSSharingViolation and keeps its contents. A new file appears
  // under its name with the share mode already in force, so an open racing the create finds no
  // file or is refused by the share mode, and the create wins (on file systems with hard links;
  // on others the file is created in place). The new file gets the permissions the folder and
  // the umask give any new file.
  static TOSFile Create(const std::string& path, TFileShare share = fsExclusive);
  // Opens an existing file. A share conflict raises EOSSharingViolation, other failures EOSError.
  static TOSFile Open(const std::string& path, TFileAccess access, TFileShare share);

  bool IsOpen() const { return FHandle >= 0; }
  const std::string& Path() const { return FPath; }
  TFileAccess Access() const { return FAccess; }
  TFileShare Share() const { return FShare; }

  // Closes the file (releasing its locks); raises when the system reports a failure. Closing a
  // closed handle does nothing.
  void Close();

  // Reads up to count bytes at offset; answers how many came, fewer only at the end of the file.
  size_t ReadAt(int64_t offset, void* buffer, size_t count) const;
  // Writes all count bytes at offset, growing the file when needed.
  void WriteAt(int64_t offset, const void* buffer, size_t count);
  int64_t Size() const;
  // Cuts or extends (with zero bytes) the file to size bytes.
  void SetSize(int64_t size);
  // Writes the file's data and metadata through to the device.
  void Flush();
  // The file this handle has open, however it is named now.
  TOSFileIdentity Identity() const;

  // Byte locks, offsets 0 <= offset < OSFirstReservedLockOffset, also beyond the end of the
  // file; other offsets raise EOSError with EINVAL. Lock and unlock answer false when the byte
  // is held by another handle (lock) or not held by this one (unlock, lock of a held byte).
  bool LockByte(int64_t offset);
  bool UnlockByte(int64_t offset);
  // Whether the byte is locked by anyone, this handle included; keeps no lock.
  bool IsByteLocked(int64_t offset) const;
  // Whether any byte of [offset, offset + count) is locked by anyone; false for count <= 0.
  bool IsRegionLocked(int64_t offset, int64_t count) const;

 private:
  friend class TOSTempFile;
  struct THeldBytes;

  // Takes over an open descriptor and applies the share mode; closes it on failure.
  static TOSFile Adopt(int handle, const std::string& path, TFileAccess access, TFileShare share);
  // Makes the file under a temporary name and links it to path; nullopt when path appeared
  // meanwhile.
  static std::optional<TOSFile> CreateNew(const std::string& path, TFileShare share);
  // Opens or creates path in place, then empties it.
  static TOSFile CreateInPlace(const std::string& path, TFileShare share);
  void CheckOpen(const char* verb) const;
  void CheckLockRange(int64_t offset, int64_t count) const;
  void CloseQuietly() noexcept;

  int FHandle = -1;
  std::string FPath;
  TFileAccess FAccess = faRead;
  TFileShare FShare = fsExclusive;
  std::unique_ptr<THeldBytes> FHeldBytes;
};
