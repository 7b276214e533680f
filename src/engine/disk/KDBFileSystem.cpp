/*
 * Implements the engine's file system on the operating system. TKDBOSFile owns a TOSFile and
 * forwards each call to it, so its errors are the OS layer's errors. TKDBOSFileSystem forwards
 * each path operation to the matching OS function. Two cases are handled here: CreateFile first
 * adds the owner's write permission, and HasWritePermission inspects the mode bits itself.
 * KDBOSFileSystem hands out one shared instance.
 */
#include "engine/disk/KDBFileSystem.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"

namespace {

class TKDBOSFile final : public TKDBFile {
 public:
  // The TOSFile is moved in, so this object alone owns the handle.
  explicit TKDBOSFile(TOSFile file) : FFile(std::move(file)) {}

  size_t ReadAt(int64_t offset, void* buffer, size_t count) override { return FFile.ReadAt(offset, buffer, count); }
  void WriteAt(int64_t offset, const void* buffer, size_t count) override { FFile.WriteAt(offset, buffer, count); }
  int64_t Size() override { return FFile.Size(); }
  void SetSize(int64_t size) override { FFile.SetSize(size); }
  void Flush() override { FFile.Flush(); }
  TOSFileIdentity Identity() override { return FFile.Identity(); }
  bool LockByte(int64_t offset) override { return FFile.LockByte(offset); }
  bool UnlockByte(int64_t offset) override { return FFile.UnlockByte(offset); }
  bool IsRegionLocked(int64_t offset, int64_t count) override { return FFile.IsRegionLocked(offset, count); }
  void Close() override { FFile.Close(); }

 private:
  TOSFile FFile;
};

class TKDBOSFileSystem final : public TKDBFileSystem {
 public:
  std::unique_ptr<TKDBFile> CreateFile(const std::string& path, TFileShare share) override {
    // A read-only file is made writable first so that it can be replaced. It is emptied by the
    // create rather than unlinked: the create refuses a file someone else has open, where
    // unlinking would silently split it from its users.
    std::error_code ignored;
    // Errors are discarded. For a path that does not exist yet, this fails and Create still goes
    // on to make the file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                 ignored);
    return std::make_unique<TKDBOSFile>(TOSFile::Create(path, share));
  }

  std::unique_ptr<TKDBFile> OpenFile(const std::string& path, TFileAccess access, TFileShare share) override {
    return std::make_unique<TKDBOSFile>(TOSFile::Open(path, access, share));
  }

  void DeleteFile(const std::string& path) override { OSDeleteFile(path); }
  void RenameFile(const std::string& oldPath, const std::string& newPath) override { OSRenameFile(oldPath, newPath); }
  bool FileExists(const std::string& path) override { return OSFileExists(path); }
  void SyncFolder(const std::string& path) override { OSSyncFolder(path); }

  bool HasWritePermission(const std::string& path) override {
    struct stat status;
    // A failed stat, for example for a missing file, answers true. Mode 0444 answers false; 0644
    // or 0200 answers true.
    return stat(path.c_str(), &status) != 0 || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  }

  std::optional<TOSFileIdentity> PathIdentity(const std::string& path) override { return OSPathIdentity(path); }
  std::string CanonicalPath(const std::string& path) override { return OSCanonicalPath(path); }
};

}  // namespace

// A function-local static is built once, on first use, and the language makes that first
// construction thread-safe.
TKDBFileSystem& KDBOSFileSystem() {
  static TKDBOSFileSystem fileSystem;
  return fileSystem;
}
