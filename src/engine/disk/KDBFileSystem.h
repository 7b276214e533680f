#pragma once
// The seam between the engine's files and the operating system. The database file reaches the
// system only through a file system object handed to it, so that a test can put one underneath
// that fails, tears or stops on a chosen call (KDBFaultFileSystem.h).
//
// Failures raise what the operating-system layer raises: EOSError with the errno, and
// EOSSharingViolation for an open refused by a share mode.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/FileIdentity.h"
#include "platform/os/FileMode.h"

// An open file of a file system. Positions and sizes are 64-bit.
class TKDBFile {
 public:
  virtual ~TKDBFile() = default;

  // Reads up to count bytes at offset; answers how many came, fewer only at the end of the file.
  virtual size_t ReadAt(int64_t offset, void* buffer, size_t count) = 0;
  // Writes all count bytes at offset, growing the file when needed.
  virtual void WriteAt(int64_t offset, const void* buffer, size_t count) = 0;
  virtual int64_t Size() = 0;
  // Cuts or extends (with zero bytes) the file to size bytes.
  virtual void SetSize(int64_t size) = 0;
  // Writes the file's data through to the device.
  virtual void Flush() = 0;
  // The file this handle has open, however it is named now; its link count is 0 once the file
  // was deleted.
  virtual TOSFileIdentity Identity() = 0;

  // One-byte locks without waiting, at any offset, also beyond the end of the file. Lock
  // answers false when another handle holds the byte or this one already does; unlock answers
  // false for a byte this handle does not hold.
  virtual bool LockByte(int64_t offset) = 0;
  virtual bool UnlockByte(int64_t offset) = 0;
  // Whether any byte of [offset, offset + count) is locked by anyone, this handle included.
  virtual bool IsRegionLocked(int64_t offset, int64_t count) = 0;

  // Closes the file, releasing its locks; closing a closed file does nothing. Every other
  // operation on a closed file fails with EBADF.
  virtual void Close() = 0;
};

class TKDBFileSystem {
 public:
  virtual ~TKDBFileSystem() = default;

  // Creates the file, or empties an existing one (also one without write permission), and opens
  // it for reading and writing. A file others have open in a mode excluding this one keeps its
  // contents and raises the sharing violation. A new file appears under its name with the share
  // mode already in force: an open racing the create finds no file or a sharing violation.
  virtual std::unique_ptr<TKDBFile> CreateFile(const std::string& path, TFileShare share) = 0;
  // Opens an existing file.
  virtual std::unique_ptr<TKDBFile> OpenFile(const std::string& path, TFileAccess access, TFileShare share) = 0;
  virtual void DeleteFile(const std::string& path) = 0;
  // Never replaces an existing file (EEXIST).
  virtual void RenameFile(const std::string& oldPath, const std::string& newPath) = 0;
  // Whether a file (anything but a folder) exists under the name.
  virtual bool FileExists(const std::string& path) = 0;
  // False only for an existing file nobody may write to.
  virtual bool HasWritePermission(const std::string& path) = 0;
  // Forces the names in the folder holding path (a file created, removed or renamed there) to
  // the disk.
  virtual void SyncFolder(const std::string& path) = 0;
  // The file the name stands for now; nullopt when nothing has the name.
  virtual std::optional<TOSFileIdentity> PathIdentity(const std::string& path) = 0;
  // The one name every path of the file comes to (symbolic links resolved), so that files
  // kept beside it are found under one name whichever path it was opened by.
  virtual std::string CanonicalPath(const std::string& path) = 0;
};

// The operating system's file system, one for the process; it keeps no state.
TKDBFileSystem& KDBOSFileSystem();
