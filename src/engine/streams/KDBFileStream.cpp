/*
 * Wraps an operating-system file as a TKDBStream that keeps its own position and reads and writes
 * at that position. A named stream owns its TOSFile directly, while a temporary stream owns a
 * TOSTempFile, and FHandle points at whichever is in use. Every access goes through FHandle. OS
 * errors from opening or creating are turned into engine exceptions, and read and write failures
 * answer 0.
 */
#include "engine/streams/KDBFileStream.h"

#include <algorithm>
#include <limits>

#include "engine/base/KDBException.h"
#include "platform/os/OSError.h"

namespace {

// Only the deny-write and deny-none bits map to their own sharing; compat, exclusive, deny-read
// and any other value in bits 0x00F0 open exclusively.
TFileShare ShareOfMode(uint16_t mode) {
  switch (mode & 0x00F0) {
    case fmShareDenyWrite: return fsDenyWrite;
    case fmShareDenyNone: return fsDenyNone;
    default: return fsExclusive;
  }
}

TOSFile OpenFile(const std::string& fileName, uint16_t mode) {
  // Only the exact value fmCreate creates; a mode such as 0xFF01 has access bits 1 and opens an
  // existing file.
  if (mode == fmCreate) {
    try {
      return TOSFile::Create(fileName, fsExclusive);
    } catch (const EOSError&) {
      throw EKDBException(KDBErrCannotCreateFileStream, {fileName});
    }
  }
  const uint16_t access = mode & 0x0003;
  try {
    // Access 3 matches no fmOpen constant, so no open is tried; fmOpenWrite (1) opens for reading
    // and writing, since only fmOpenRead gives faRead.
    if (access <= fmOpenReadWrite)
      return TOSFile::Open(fileName, access == fmOpenRead ? faRead : faReadWrite, ShareOfMode(mode));
  } catch (const EOSError&) {
    // raised below as the engine's error
  }
  // Reached both when access is 3 and when the open failed, so the error always carries the file
  // name and the mode.
  throw EKDBException(KDBErrCannotOpenFileStream, {fileName, mode});
}

}  // namespace

TKDBFileStream::TKDBFileStream(const std::string& fileName, uint16_t mode)
    : FFile(OpenFile(fileName, mode)), FHandle(&FFile), FFileName(fileName), FMode(mode) {}

TKDBFileStream::TKDBFileStream(std::unique_ptr<TOSTempFile> tempFile)
    : FTempFile(std::move(tempFile)), FHandle(&FTempFile->File()), FFileName(FTempFile->Path()), FMode(fmCreate) {}

std::unique_ptr<TKDBFileStream> TKDBFileStream::CreateTemporary() {
  std::unique_ptr<TOSTempFile> tempFile;
  try {
    tempFile = std::make_unique<TOSTempFile>();
  } catch (const EOSError& e) {
    // The OS message goes in the file-name slot of error 10104.
    throw EKDBException(KDBErrCannotCreateFileStream, {std::string(e.what())});
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<TKDBFileStream>(new TKDBFileStream(std::move(tempFile)));
}

TKDBFileStream::~TKDBFileStream() = default;

int64_t TKDBFileStream::GetSize() const { return FHandle->Size(); }

void TKDBFileStream::SetSize(int64_t newSize) {
  FHandle->SetSize(newSize);
  // The position only moves down, to the new end.
  FPosition = std::min(FPosition, newSize);
}

int32_t TKDBFileStream::Read(void* buffer, int32_t count) {
  if (count < 1) return 0;
  try {
    // The position advances by the bytes actually read, which fall short at the end of the file.
    const auto bytesRead = static_cast<int32_t>(FHandle->ReadAt(FPosition, buffer, static_cast<size_t>(count)));
    FPosition += bytesRead;
    return bytesRead;
  } catch (const EOSError&) {
    return 0;
  }
}

int32_t TKDBFileStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  try {
    FHandle->WriteAt(FPosition, buffer, static_cast<size_t>(count));
    FPosition += count;
    return count;
  } catch (const EOSError&) {
    return 0;
  }
}

int64_t TKDBFileStream::Seek(int64_t offset, TKDBSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TKDBSeekOrigin::Current) base = FPosition;
  if (origin == TKDBSeekOrigin::End) base = GetSize();
  // The first test refuses a result below zero, the second refuses overflow past the int64
  // maximum; positions past the end are allowed. For example, from 20 with Current and -30, -30 <
  // -20 gives -1.
  if (offset < -base || (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) return -1;
  FPosition = base + offset;
  return FPosition;
}
