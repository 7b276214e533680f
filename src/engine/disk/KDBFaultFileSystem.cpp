/*
 * Wraps another file system so tests can count, fail, tear or stop chosen file calls. Files it
 * creates or opens are TKDBFaultFile wrappers that ask the owner's Take before each counted call.
 * Take raises a per-kind counter, appends to the call order and returns the first armed fault
 * whose range covers that count. Faults are armed before the code under test runs and stay until
 * Disarm, with all shared state under one mutex. Size, SetSize, Identity and Close, like every
 * path call except SyncFolder, pass straight through uncounted.
 */
#include "engine/disk/KDBFaultFileSystem.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "platform/os/OSError.h"

namespace {

// SIGKILL ends the process at once, so no destructors, unwinding or buffered writes run after the
// chosen write.
[[noreturn]] void StopProcess() {
  kill(getpid(), SIGKILL);
  _exit(128 + SIGKILL);  // not reached: SIGKILL to oneself is delivered before kill returns
}

// The verb for a failed call's error message. The last return covers a value outside the listed
// calls.
const char* VerbOf(TKDBFileCall call) {
  switch (call) {
    case fcRead:
      return "read file";
    case fcWrite:
      return "write file";
    case fcFlush:
      return "flush file";
    case fcLock:
      return "lock a byte range of file";
    case fcSyncFolder:
      return "flush the folder of";
  }
  return "use file";
}

}  // namespace

// A file of the fault file system: every counted call asks the file system first.
class TKDBFaultFile final : public TKDBFile {
 public:
  TKDBFaultFile(TKDBFaultFileSystem& owner, std::unique_ptr<TKDBFile> inner, std::string path)
      : FOwner(owner), FInner(std::move(inner)), FPath(std::move(path)) {}

  size_t ReadAt(int64_t offset, void* buffer, size_t count) override {
    Take(fcRead);
    return FInner->ReadAt(offset, buffer, count);
  }

  // Only a write can be torn or stop the process. Raise and StopProcess never return, so no case
  // falls into the next.
  void WriteAt(int64_t offset, const void* buffer, size_t count) override {
    const TKDBFaultFileSystem::TFault fault = FOwner.Take(fcWrite);
    switch (fault.Action) {
      case TKDBFaultFileSystem::ftaNone:
        FInner->WriteAt(offset, buffer, count);
        return;
      case TKDBFaultFileSystem::ftaFail:
        Raise(fcWrite, fault.ErrorCode);
      case TKDBFaultFileSystem::ftaTearAndFail:
        // Writes only the first KeptBytes, or the whole count if it is smaller, then fails. For
        // example, KeptBytes 100 of a 4096-byte write leaves 100 bytes on disk.
        FInner->WriteAt(offset, buffer, std::min(fault.KeptBytes, count));
        Raise(fcWrite, fault.ErrorCode);
      case TKDBFaultFileSystem::ftaTearAndStop:
        FInner->WriteAt(offset, buffer, std::min(fault.KeptBytes, count));
        StopProcess();
      // The whole write reaches the inner file before the process stops.
      case TKDBFaultFileSystem::ftaStopAfter:
        FInner->WriteAt(offset, buffer, count);
        StopProcess();
    }
  }

  int64_t Size() override { return FInner->Size(); }
  void SetSize(int64_t size) override { FInner->SetSize(size); }

  void Flush() override {
    Take(fcFlush);
    FInner->Flush();
  }

  TOSFileIdentity Identity() override { return FInner->Identity(); }

  bool LockByte(int64_t offset) override {
    Take(fcLock);
    return FInner->LockByte(offset);
  }

  bool UnlockByte(int64_t offset) override {
    Take(fcLock);
    return FInner->UnlockByte(offset);
  }

  bool IsRegionLocked(int64_t offset, int64_t count) override {
    Take(fcLock);
    return FInner->IsRegionLocked(offset, count);
  }

  void Close() override { FInner->Close(); }

 private:
  // Counts a call that can only fail.
  void Take(TKDBFileCall call) {
    // An action other than ftaFail armed for a read, flush or lock call is counted but has no
    // effect here.
    const TKDBFaultFileSystem::TFault fault = FOwner.Take(call);
    if (fault.Action == TKDBFaultFileSystem::ftaFail) Raise(call, fault.ErrorCode);
  }

  // The message names the verb and this file's path, and carries the armed error code.
  [[noreturn]] void Raise(TKDBFileCall call, int errorCode) const {
    throw EOSError(OSFileAction(VerbOf(call), FPath), errorCode);
  }

  TKDBFaultFileSystem& FOwner;
  std::unique_ptr<TKDBFile> FInner;
  std::string FPath;
};

TKDBFaultFileSystem::TKDBFaultFileSystem(TKDBFileSystem& inner) : FInner(inner) {}

// Faults are added, never replaced, and Take returns the earliest armed match.
void TKDBFaultFileSystem::Arm(const TFault& fault) {
  std::lock_guard guard(FGuard);
  FFaults.push_back(fault);
}

void TKDBFaultFileSystem::FailCall(TKDBFileCall call, int64_t nth, int errorCode, int64_t times) {
  // Covers calls nth to nth + times - 1. For example, nth 5 and times 2 fail calls 5 and 6.
  Arm({call, nth, nth + times - 1, ftaFail, errorCode, 0});
}

void TKDBFaultFileSystem::TearWrite(int64_t nth, size_t keptBytes, int errorCode) {
  Arm({fcWrite, nth, nth, ftaTearAndFail, errorCode, keptBytes});
}

void TKDBFaultFileSystem::TearWriteAndStop(int64_t nth, size_t keptBytes) {
  Arm({fcWrite, nth, nth, ftaTearAndStop, 0, keptBytes});
}

void TKDBFaultFileSystem::StopAfterWrite(int64_t nth) { Arm({fcWrite, nth, nth, ftaStopAfter, 0, 0}); }

void TKDBFaultFileSystem::Disarm() {
  std::lock_guard guard(FGuard);
  FFaults.clear();
}

// Failed calls are included, since Take counts a call before matching faults.
int64_t TKDBFaultFileSystem::Count(TKDBFileCall call) const {
  std::lock_guard guard(FGuard);
  return FCounts[call];
}

std::vector<TKDBFileCall> TKDBFaultFileSystem::CallOrder() const {
  std::lock_guard guard(FGuard);
  return FCallOrder;
}

// Counts start at 1 for the first call of a kind. When no armed fault covers the count, a default
// TFault is returned.
TKDBFaultFileSystem::TFault TKDBFaultFileSystem::Take(TKDBFileCall call) {
  std::lock_guard guard(FGuard);
  const int64_t nth = ++FCounts[call];
  FCallOrder.push_back(call);
  for (const TFault& fault : FFaults) {
    if (fault.Call == call && fault.First <= nth && nth <= fault.Last) return fault;
  }
  return {};
}

std::unique_ptr<TKDBFile> TKDBFaultFileSystem::CreateFile(const std::string& path, TFileShare share) {
  // Creating or opening is not counted; only calls on the returned wrapper are.
  return std::make_unique<TKDBFaultFile>(*this, FInner.CreateFile(path, share), path);
}

std::unique_ptr<TKDBFile> TKDBFaultFileSystem::OpenFile(const std::string& path, TFileAccess access,
                                                        TFileShare share) {
  return std::make_unique<TKDBFaultFile>(*this, FInner.OpenFile(path, access, share), path);
}

void TKDBFaultFileSystem::DeleteFile(const std::string& path) { FInner.DeleteFile(path); }

void TKDBFaultFileSystem::RenameFile(const std::string& oldPath, const std::string& newPath) {
  FInner.RenameFile(oldPath, newPath);
}

bool TKDBFaultFileSystem::FileExists(const std::string& path) { return FInner.FileExists(path); }

bool TKDBFaultFileSystem::HasWritePermission(const std::string& path) { return FInner.HasWritePermission(path); }

// Folder syncs are counted under fcSyncFolder, and an armed failure raises before the inner file
// system is reached.
void TKDBFaultFileSystem::SyncFolder(const std::string& path) {
  const TFault fault = Take(fcSyncFolder);
  if (fault.Action == ftaFail) throw EOSError(OSFileAction(VerbOf(fcSyncFolder), path), fault.ErrorCode);
  FInner.SyncFolder(path);
}

std::optional<TOSFileIdentity> TKDBFaultFileSystem::PathIdentity(const std::string& path) {
  return FInner.PathIdentity(path);
}

std::string TKDBFaultFileSystem::CanonicalPath(const std::string& path) { return FInner.CanonicalPath(path); }
