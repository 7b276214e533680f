/*
 * Wraps one OS file handle as the database file: create or open, positioned reads and writes,
 * size, flush, byte locks, an identity check and a search for the header signature. Every OS error
 * is turned into an EKDBException carrying the file name, position and size. Transfers go through
 * RunWithReopen, which retries once after ReopenDatabaseFile. That function reopens a handle only
 * when it is dead, and only when the same file (by identity) is still under the name. FPosition
 * records the end of the last transfer. A lock call that fails on a dead handle reports success
 * and sets FWasCriticalError.
 */
#include "engine/disk/KDBDatabaseFile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskHeaders.h"
#include "platform/os/Clock.h"
#include "platform/os/OSError.h"

namespace {

// Three opening attempts with a pause between each two: at most two seconds of sleep in all.
constexpr int KDBReopenAttempts = 3;
constexpr uint32_t KDBReopenPauseMs = 1000;

// Bytes a candidate needs: the signature and the 16-bit header size after it.
constexpr size_t KDBSignatureProbe = KDBSignatureSize + 2;
// The signature search reads windows of this size, each starting this step after the previous
// one. Consecutive windows share the probe's length less one byte, so that a candidate too close
// to the end of one window to be tested there lies whole in the next.
constexpr size_t KDBSignatureWindow = 10000;
// Each window overlaps the previous one by the probe's length less one byte. A candidate whose
// probe runs past the end of one window starts inside the overlap, so the next window tests it
// whole.
constexpr size_t KDBSignatureStep = KDBSignatureWindow - (KDBSignatureProbe - 1);

// Both mappings throw on a value their switch does not name instead of guessing a mode.
TFileAccess OSAccess(TKDBAccessMode accessMode) {
  switch (accessMode) {
    case amReadOnly:
      return faRead;
    case amReadWrite:
      return faReadWrite;
  }
  throw EKDBException(KDBErrUnknownAccessMode, {static_cast<int>(accessMode)});
}

TFileShare OSShare(TKDBShareMode shareMode) {
  switch (shareMode) {
    case smExclusive:
      return fsExclusive;
    case smShareDenyNone:
      return fsDenyNone;
    case smShareDenyWrite:
      return fsDenyWrite;
  }
  throw EKDBException(KDBErrUnknownShareMode, {static_cast<int>(shareMode)});
}

bool IsHeaderAt(const uint8_t* bytes) {
  return std::memcmp(bytes, KDBSignature, KDBSignatureSize) == 0 &&
         KDBGetLE<int16_t>(bytes + KDBSignatureSize) == KDBDBHeaderSize;
}

}  // namespace

// Errors that mean the descriptor, its device or its network path is gone, as opposed to a lock
// being refused. ByteLockOperation checks them before treating a failed lock as a dead handle.
bool KDBIsCriticalFileError(int errorCode) {
  switch (errorCode) {
    case EBADF:
    case EIO:
    case ENOLCK:
    case ESTALE:
    case ENODEV:
    case ENXIO:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

TKDBDatabaseFile::~TKDBDatabaseFile() {
  if (!FHandle) return;
  try {
    FHandle->Close();
  } catch (const EOSError&) {
    // The descriptor is released either way; a destructor has no one to report to.
  }
}

void TKDBDatabaseFile::CheckOpened(const char* operation) const {
  if (!FIsOpened) throw EKDBException(KDBErrFileClosed, {operation});
}

void TKDBDatabaseFile::CheckClosed(const char* operation) const {
  if (FIsOpened) throw EKDBException(KDBErrFileOpened, {operation});
}

// A name that is empty or only spaces and tabs is refused. The file is created exclusive and
// read-write, and its identity is kept for later reopen and identity checks.
void TKDBDatabaseFile::CreateAndOpenFile(const std::string& fileName) {
  CheckClosed("CreateFile");
  if (fileName.find_first_not_of(" \t") == std::string::npos)
    throw EKDBException(KDBErrBlankFileName);
  FFileName = fileName;
  try {
    std::unique_ptr<TKDBFile> handle = FFileSystem.CreateFile(fileName, fsExclusive);
    FIdentity = handle->Identity();
    FHandle = std::move(handle);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotCreateDatabaseFile, {fileName, error.ErrorCode(), error.ErrorText()});
  }
  FAccessMode = amReadWrite;
  FShareMode = smExclusive;
  FIsOpened = true;
  FWasCriticalError = false;
  FPosition = 0;
}

// Modes are mapped before the OS call, so an unknown mode throws before anything is opened. The
// name and modes are stored only after the open succeeds.
void TKDBDatabaseFile::OpenFile(const std::string& fileName, TKDBAccessMode accessMode, TKDBShareMode shareMode) {
  CheckClosed("OpenFile");
  const TFileAccess access = OSAccess(accessMode);
  const TFileShare share = OSShare(shareMode);
  try {
    std::unique_ptr<TKDBFile> handle = FFileSystem.OpenFile(fileName, access, share);
    FIdentity = handle->Identity();
    // The journal beside the file is found by the file's path; a second name of the file
    // (a hard link) would look for another one.
    if (FIdentity.LinkCount > 1)
      throw EKDBException(KDBErrDatabaseFileHasLinks, {fileName, static_cast<int32_t>(FIdentity.LinkCount)});
    FHandle = std::move(handle);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotOpenDatabaseFile, {fileName, error.ErrorCode(), error.ErrorText()});
  }
  FFileName = fileName;
  FAccessMode = accessMode;
  FShareMode = shareMode;
  FIsOpened = true;
  FWasCriticalError = false;
  FPosition = 0;
}

// FIsOpened is cleared before Close, so the object counts as closed even when Close throws.
void TKDBDatabaseFile::CloseFile() {
  CheckOpened("CloseFile");
  FIsOpened = false;
  try {
    FHandle->Close();
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotCloseDatabaseFile, {FFileName, error.ErrorCode(), error.ErrorText()});
  }
}

void TKDBDatabaseFile::DeleteFile() {
  CheckClosed("DeleteFile");
  try {
    FFileSystem.DeleteFile(FFileName);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotDeleteDatabaseFile, {FFileName, error.ErrorCode(), error.ErrorText()});
  }
}

void TKDBDatabaseFile::RenameFile(const std::string& oldName, const std::string& newName) {
  try {
    FFileSystem.RenameFile(oldName, newName);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotRenameFile, {oldName, newName, error.ErrorCode(), error.ErrorText()});
  }
}

void TKDBDatabaseFile::SetPosition(int64_t position) {
  CheckOpened("SetPosition");
  if (position < 0)
    throw EKDBException(KDBErrNegativeFilePosition, {position, FFileName, FPosition, SizeForMessage()});
  FPosition = position;
}

int64_t TKDBDatabaseFile::GetPosition() {
  CheckOpened("GetPosition");
  return FPosition;
}

// One retry at most. If ReopenDatabaseFile answers false, the first error is rethrown; a second
// failure comes from the retry itself. A live handle makes ReopenDatabaseFile answer true, so an
// error on it is simply retried once.
template <typename TOperation>
auto TKDBDatabaseFile::RunWithReopen(TOperation&& operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const EOSError&) {
    if (!ReopenDatabaseFile()) throw;
  }
  return operation();
}

void TKDBDatabaseFile::SetSize(int64_t size) {
  CheckOpened("SetSize");
  try {
    RunWithReopen([&] { FHandle->SetSize(size); });
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotTruncateFile, {FFileName, size, error.ErrorCode(), error.ErrorText()});
  }
  FPosition = size;
}

int64_t TKDBDatabaseFile::GetSize() {
  CheckOpened("GetSize");
  try {
    return RunWithReopen([&] { return FHandle->Size(); });
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotGetFileSize, {FFileName, error.ErrorCode(), error.ErrorText()});
  }
}

int64_t TKDBDatabaseFile::SizeForMessage() const {
  try {
    return FHandle->Size();
  } catch (const EOSError&) {
    return -1;
  }
}

// A short read zero-fills the rest of the buffer and answers the real count. Reading 512 bytes
// where 100 remain gives 100, 412 zeros, and FPosition at position + 100.
size_t TKDBDatabaseFile::ReadBuffer(void* buffer, const TKDBErrorCode& error, int64_t position, size_t count) {
  CheckOpened("ReadBuffer");
  try {
    const size_t bytesRead = RunWithReopen([&] { return FHandle->ReadAt(position, buffer, count); });
    std::memset(static_cast<uint8_t*>(buffer) + bytesRead, 0, count - bytesRead);
    FPosition = position + static_cast<int64_t>(bytesRead);
    return bytesRead;
  } catch (const EOSError& osError) {
    throw EKDBException(
        error, {FFileName, position, count, FPosition, SizeForMessage(), osError.ErrorCode(), osError.ErrorText()});
  }
}

// Never throws. On an OS error it answers false with bytesRead 0 and leaves FPosition as it was,
// and nothing is zero-filled.
bool TKDBDatabaseFile::TryReadBuffer(void* buffer, int64_t position, size_t count, size_t& bytesRead) {
  CheckOpened("ReadBuffer");
  try {
    bytesRead = RunWithReopen([&] { return FHandle->ReadAt(position, buffer, count); });
  } catch (const EOSError&) {
    bytesRead = 0;
    return false;
  }
  FPosition = position + static_cast<int64_t>(bytesRead);
  return true;
}

void TKDBDatabaseFile::WriteBuffer(const void* buffer, const TKDBErrorCode& error, int64_t position, size_t count) {
  CheckOpened("WriteBuffer");
  try {
    RunWithReopen([&] { FHandle->WriteAt(position, buffer, count); });
  } catch (const EOSError& osError) {
    throw EKDBException(
        error, {FFileName, position, count, FPosition, SizeForMessage(), osError.ErrorCode(), osError.ErrorText()});
  }
  // A write is taken as complete once WriteAt returns, so the position moves by the full count.
  FPosition = position + static_cast<int64_t>(count);
}

void TKDBDatabaseFile::FlushFileBuffers() {
  CheckOpened("FlushFileBuffers");
  try {
    RunWithReopen([&] { FHandle->Flush(); });
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotFlushFile, {FFileName, error.ErrorCode(), error.ErrorText()});
  }
}

// A false answer, or an error on a handle that still works, leads to one ReopenDatabaseFile and a
// second try. False comes back when both tries are refused or the reopen fails.
bool TKDBDatabaseFile::ByteLockOperation(const std::function<bool()>& operation) {
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      if (operation()) return true;
    } catch (const EOSError& error) {
      // Only a dead handle reports success: the next transfer fails, reopens the file and
      // surfaces the problem there. A lock call failing on a working descriptor (ENOLCK, EIO)
      // got no byte, and saying otherwise would let two processes hold the same one.
      if (KDBIsCriticalFileError(error.ErrorCode()) && !HandleIsAlive()) {
        FWasCriticalError = true;
        return true;
      }
    }
    if (attempt == 1 && !ReopenDatabaseFile()) return false;
  }
  return false;
}

bool TKDBDatabaseFile::LockByte(int64_t offset) {
  CheckOpened("LockByte");
  return ByteLockOperation([&] { return FHandle->LockByte(offset); });
}

bool TKDBDatabaseFile::UnlockByte(int64_t offset) {
  CheckOpened("UnlockByte");
  return ByteLockOperation([&] { return FHandle->UnlockByte(offset); });
}

bool TKDBDatabaseFile::IsByteLocked(int64_t offset) {
  CheckOpened("IsByteLocked");
  return IsRegionLocked(1, offset);
}

// When the test itself fails, a non-empty range counts as locked, so no caller takes it. A count
// of 0 answers false.
bool TKDBDatabaseFile::IsRegionLocked(int64_t count, int64_t offset) {
  CheckOpened("IsRegionLocked");
  try {
    return RunWithReopen([&] { return FHandle->IsRegionLocked(offset, count); });
  } catch (const EOSError&) {
    // A range that cannot be tested cannot be taken either.
    return count > 0;
  }
}

// Tries offset 0 first, reading only the header's length. Otherwise it scans from the start in
// overlapping windows until a match, a read error or a short window. The first match wins, and
// FPosition is put back to what it was.
bool TKDBDatabaseFile::FindSignature(int64_t& offset) {
  const int64_t keptPosition = GetPosition();
  std::vector<uint8_t> window(KDBSignatureWindow);
  size_t bytesRead = 0;
  // The read covers at least the probe: KDBDBHeaderSize is what IsHeaderAt expects to find in the
  // 16-bit field after the signature.
  bool found = TryReadBuffer(window.data(), 0, KDBDBHeaderSize + KDBSignatureSize, bytesRead) &&
               bytesRead >= KDBSignatureProbe && IsHeaderAt(window.data());
  if (found) offset = 0;
  for (int64_t start = 0; !found; start += KDBSignatureStep) {
    if (!TryReadBuffer(window.data(), start, KDBSignatureWindow, bytesRead)) break;
    for (size_t i = 0; !found && i + KDBSignatureProbe <= bytesRead; ++i) {
      if (IsHeaderAt(window.data() + i)) {
        offset = start + static_cast<int64_t>(i);
        found = true;
      }
    }
    // A window shorter than requested means the file has ended, so there is nothing further to
    // scan.
    if (bytesRead < KDBSignatureWindow) break;
  }
  FPosition = keptPosition;
  return found;
}

bool TKDBDatabaseFile::HandleIsAlive() const {
  try {
    FHandle->Size();
    return true;
  } catch (const EOSError&) {
    return false;
  }
}

// Answers true at once when the handle still answers a size query. Otherwise it closes the dead
// handle and reopens under the stored modes, up to three times with pauses. If a different file
// now has the name, it gives up at once without retrying, since its bytes are not this database's.
bool TKDBDatabaseFile::ReopenDatabaseFile() {
  if (!FIsOpened) return false;
  if (HandleIsAlive()) return true;
  for (int attempt = 1; attempt <= KDBReopenAttempts; ++attempt) {
    try {
      FHandle->Close();
    } catch (const EOSError&) {
      // The dead descriptor is released either way.
    }
    try {
      std::unique_ptr<TKDBFile> handle = FFileSystem.OpenFile(FFileName, OSAccess(FAccessMode), OSShare(FShareMode));
      // Another file under the name: its bytes are not this database's.
      if (!handle->Identity().SameFileAs(FIdentity)) return false;
      FHandle = std::move(handle);
      FWasCriticalError = false;
      return true;
    } catch (const EOSError&) {
      if (attempt < KDBReopenAttempts) OSSleep(KDBReopenPauseMs);
    }
  }
  return false;
}

// Throws KDBErrDatabaseFileReplaced unless two things hold. The path must still lead to the file
// that was opened, and the open file must still have at least one link, meaning it was not
// deleted. Only a failure to ask gives KDBErrCannotCheckFileIdentity.
void TKDBDatabaseFile::CheckFileIdentity() {
  CheckOpened("CheckFileIdentity");
  bool sameFile = false;
  try {
    // The name first: a replaced file is reported as such even when the handle is dead.
    const std::optional<TOSFileIdentity> named = FFileSystem.PathIdentity(FFileName);
    sameFile = named && named->SameFileAs(FIdentity) &&
               RunWithReopen([&] { return FHandle->Identity(); }).LinkCount > 0;
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotCheckFileIdentity, {FFileName, error.ErrorCode(), error.ErrorText()});
  }
  if (!sameFile) throw EKDBException(KDBErrDatabaseFileReplaced, {FFileName});
}
