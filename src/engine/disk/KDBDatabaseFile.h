#pragma once
// The file of a database: every byte of a database file is read, written, sized and byte-range
// locked through this wrapper, over the file system it was given (the operating system's unless
// a test puts another one underneath).
//
// Every operation first checks the open state (30376 on a closed file, 30377 on an open one,
// naming the operation). A failed positioned transfer, size, flush or lock operation is run once
// more after ReopenDatabaseFile found or made a live handle; only then is its error raised.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/KDBErrorCodes.h"
#include "engine/disk/KDBFileSystem.h"

enum TKDBAccessMode : uint8_t { amReadOnly = 0, amReadWrite = 1 };
enum TKDBShareMode : uint8_t { smExclusive = 0, smShareDenyNone = 1, smShareDenyWrite = 2 };

class TKDBDatabaseFile {
 public:
  // The file lives in the given file system; it must outlive the wrapper.
  explicit TKDBDatabaseFile(TKDBFileSystem& fileSystem = KDBOSFileSystem()) : FFileSystem(fileSystem) {}
  TKDBDatabaseFile(const TKDBDatabaseFile&) = delete;
  TKDBDatabaseFile& operator=(const TKDBDatabaseFile&) = delete;
  ~TKDBDatabaseFile();  // closes an open file, ignoring failures

  // Creates the file (an existing one is replaced) and opens it for reading and writing,
  // exclusively. 30374 for a blank name, 30361 when it cannot be created.
  void CreateAndOpenFile(const std::string& fileName);
  // Opens an existing file. 30366 / 30367 for an unknown mode, 30364 when it cannot be opened.
  void OpenFile(const std::string& fileName, TKDBAccessMode accessMode, TKDBShareMode shareMode);
  void CloseFile();   // 30365
  void DeleteFile();  // deletes the (closed) file last named; 30362
  void RenameFile(const std::string& oldName, const std::string& newName);  // 30378

  // The file position: where the last transfer ended. Positioned transfers set it.
  void SetPosition(int64_t position);  // 30372 for a negative position
  int64_t GetPosition();
  void SetSize(int64_t size);  // 30370
  int64_t GetSize();           // 30371

  // Reads count bytes at position and answers how many came: fewer only at the end of the file,
  // and the rest of the buffer is then zero. Other failures raise Error (a text of the form
  // "Cannot Read from file: ...").
  size_t ReadBuffer(void* buffer, const TKDBErrorCode& error, int64_t position, size_t count);
  // The same read without raising: false when the system reported a failure.
  bool TryReadBuffer(void* buffer, int64_t position, size_t count, size_t& bytesRead);
  // Writes count bytes at position; a failure raises Error (a text of the form "Cannot Write to
  // file: ...").
  void WriteBuffer(const void* buffer, const TKDBErrorCode& error, int64_t position, size_t count);
  void FlushFileBuffers();  // 30379

  // One-byte locks without waiting; true on success. A failed call is tried once more and then
  // answers false, also for a critical error (see KDBIsCriticalFileError) on a handle that still
  // works. Only a critical failure of a dead handle reports success: it marks the file
  // (WasCriticalError) until a reopen clears the mark, and the next transfer fails and reopens it.
  bool LockByte(int64_t offset);
  bool UnlockByte(int64_t offset);
  // Whether the byte (any byte of the range) is locked by anyone, this handle included.
  bool IsByteLocked(int64_t offset);
  bool IsRegionLocked(int64_t count, int64_t offset);

  // Searches the file for a database header: at 0, else the first offset holding the signature
  // followed by the header size 76. The file position is kept.
  bool FindSignature(int64_t& offset);

  // When the handle is dead (its size cannot be read), closes it and opens the file again with
  // the same name and modes: up to three attempts, one second apart. A file that is not the one
  // first opened (another device or inode now has the name) is refused at once and never read.
  // Answers whether a live handle exists.
  bool ReopenDatabaseFile();

  // Raises 30720 when the file was deleted or replaced since it was opened: its name is gone or
  // stands for another file, or the open file has no name left. Others may then have made a new
  // database under the name, and whatever is written here would be lost to them. 30721 when the
  // system cannot tell.
  void CheckFileIdentity();

  const std::string& FileName() const { return FFileName; }
  TKDBAccessMode AccessMode() const { return FAccessMode; }
  TKDBShareMode ShareMode() const { return FShareMode; }
  bool IsOpened() const { return FIsOpened; }
  bool WasCriticalError() const { return FWasCriticalError; }
  TKDBFileSystem& FileSystem() const { return FFileSystem; }

 private:
  void CheckOpened(const char* operation) const;
  void CheckClosed(const char* operation) const;
  // Runs the operation; when it raises an operating-system error and the handle is (again)
  // live, runs it once more and lets that outcome stand.
  template <typename TOperation>
  auto RunWithReopen(TOperation&& operation) -> decltype(operation());
  bool ByteLockOperation(const std::function<bool()>& operation);
  bool HandleIsAlive() const;
  int64_t SizeForMessage() const;

  TKDBFileSystem& FFileSystem;
  std::string FFileName;
  TKDBAccessMode FAccessMode = amReadOnly;
  TKDBShareMode FShareMode = smExclusive;
  std::unique_ptr<TKDBFile> FHandle;  // null until the first open
  TOSFileIdentity FIdentity;          // the file first opened under FFileName
  bool FIsOpened = false;
  bool FWasCriticalError = false;
  int64_t FPosition = 0;
};

// Whether a failed lock call means the handle itself is broken (I/O error, dead descriptor, lost
// network file system) rather than a lock held by someone else.
bool KDBIsCriticalFileError(int errorCode);
