#pragma once
// A file system for tests: it wraps another one (normally the operating system's) and counts
// the calls the files it opens make, all files together, each kind from 1. Armed, it makes a
// chosen call fail, tears a write, or stops the process right after a write, so that a test can
// reach every failure and every crash point of the engine.
//
// A failed call raises EOSError with the chosen errno, as the operating-system layer would, and
// leaves the file untouched. Stopping the process is a SIGKILL the process sends itself: no
// destructor, exit handler or buffered output runs, the system drops the byte locks, and
// whatever the armed write put into the file stays there.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/disk/KDBFileSystem.h"

// The calls that are counted and can be armed. Lock calls are LockByte, UnlockByte and
// IsRegionLocked; folder flushes are the file system's SyncFolder.
enum TKDBFileCall : uint8_t { fcRead, fcWrite, fcFlush, fcLock, fcSyncFolder };

class TKDBFaultFileSystem final : public TKDBFileSystem {
 public:
  // The inner file system must outlive this one.
  explicit TKDBFaultFileSystem(TKDBFileSystem& inner = KDBOSFileSystem());

  // Calls nth to nth + times - 1 of the kind fail with errorCode.
  void FailCall(TKDBFileCall call, int64_t nth, int errorCode, int64_t times = 1);
  // The nth write puts only its first keptBytes into the file, then fails with errorCode.
  void TearWrite(int64_t nth, size_t keptBytes, int errorCode);
  // The nth write puts only its first keptBytes into the file, then the process stops.
  void TearWriteAndStop(int64_t nth, size_t keptBytes);
  // The process stops right after the nth write reached the file.
  void StopAfterWrite(int64_t nth);
  // Forgets every armed fault; the counts go on.
  void Disarm();

  // How many calls of the kind the files made so far, failed ones included.
  int64_t Count(TKDBFileCall call) const;
  // Every counted call so far, in the order they came.
  std::vector<TKDBFileCall> CallOrder() const;

  std::unique_ptr<TKDBFile> CreateFile(const std::string& path, TFileShare share) override;
  std::unique_ptr<TKDBFile> OpenFile(const std::string& path, TFileAccess access, TFileShare share) override;
  void DeleteFile(const std::string& path) override;
  void RenameFile(const std::string& oldPath, const std::string& newPath) override;
  bool FileExists(const std::string& path) override;
  bool HasWritePermission(const std::string& path) override;
  void SyncFolder(const std::string& path) override;
  std::optional<TOSFileIdentity> PathIdentity(const std::string& path) override;
  std::string CanonicalPath(const std::string& path) override;

 private:
  friend class TKDBFaultFile;

  enum TFaultAction : uint8_t { ftaNone, ftaFail, ftaTearAndFail, ftaTearAndStop, ftaStopAfter };
  struct TFault {
    TKDBFileCall Call = fcRead;
    int64_t First = 0;
    int64_t Last = 0;
    TFaultAction Action = ftaNone;
    int ErrorCode = 0;
    size_t KeptBytes = 0;
  };

  void Arm(const TFault& fault);
  // Counts one call of the kind and answers what to do with it.
  TFault Take(TKDBFileCall call);

  TKDBFileSystem& FInner;
  mutable std::mutex FGuard;  // the files of one file system may be used from several threads
  int64_t FCounts[fcSyncFolder + 1] = {};
  std::vector<TKDBFileCall> FCallOrder;
  std::vector<TFault> FFaults;
};
