// The transaction of kdb import and kdb delete on a real file whose writes, or the flush of its
// folder, fail at chosen points: the failure reported is the first one, nothing of a failed
// change stays, and a commit that landed counts as done.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "TestFolder.h"
#include "engine/base/KDBErrorCodes.h"
#include "engine/base/KDBException.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/sessions/KDBSessionTestTable.h"
#include "platform/os/OSError.h"
#include "tools/kdb/KdbTransaction.h"

namespace {

// The operating system's file system, except that flushing the folder fails once the rollback
// journal named has gone: the last step of a flushed commit.
class TFolderFlushFailsAfterJournal final : public TKDBFileSystem {
 public:
  std::unique_ptr<TKDBFile> CreateFile(const std::string& path, TFileShare share) override {
    return FInner.CreateFile(path, share);
  }
  std::unique_ptr<TKDBFile> OpenFile(const std::string& path, TFileAccess access, TFileShare share) override {
    return FInner.OpenFile(path, access, share);
  }
  void DeleteFile(const std::string& path) override { FInner.DeleteFile(path); }
  void RenameFile(const std::string& oldPath, const std::string& newPath) override {
    FInner.RenameFile(oldPath, newPath);
  }
  bool FileExists(const std::string& path) override { return FInner.FileExists(path); }
  bool HasWritePermission(const std::string& path) override { return FInner.HasWritePermission(path); }
  void SyncFolder(const std::string& path) override {
    if (path.ends_with("-journal") && !FInner.FileExists(path)) throw EOSError("flush folder of '" + path + "'", EIO);
    FInner.SyncFolder(path);
  }
  std::optional<TOSFileIdentity> PathIdentity(const std::string& path) override { return FInner.PathIdentity(path); }
  std::string CanonicalPath(const std::string& path) override { return FInner.CanonicalPath(path); }

 private:
  TKDBFileSystem& FInner = KDBOSFileSystem();
};

std::vector<std::string> StoredKeys(const std::string& path) {
  TSessionTestTable reader(path, true);
  reader.Open();
  return reader.Keys();
}

class KdbTransaction : public ::testing::Test {
 protected:
  void SetUp() override { KDBCreateSessionTestTable(FPath); }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.dbpr");
};

TEST_F(KdbTransaction, ALandedCommitWhoseFolderFlushFailsIsDoneWithAWarning) {
  TFolderFlushFailsAfterJournal fileSystem;
  {
    TSessionTestTable rows(FPath, true, &fileSystem);
    rows.Open();
    const std::string warning = KdbCommitChange(rows.Session, [&] { rows.Insert("a"); });
    EXPECT_NE(warning.find(std::strerror(EIO)), std::string::npos) << warning;
  }
  EXPECT_EQ(StoredKeys(FPath), std::vector<std::string>{"a"});
}

// The disk is full from the nth write of the commit on (a single failed write the file retries):
// the first goes to the journal, the later ones overwrite the file. Either way the engine undoes
// the commit (the next opener, when the disk refuses that too) and ends the transaction itself.
TEST_F(KdbTransaction, AFailedCommitRaisesTheDisksErrorAndLeavesNothing) {
  constexpr int64_t KEveryWriteAfter = 1000000;
  for (const int64_t nthWrite : {1, 2, 5}) {
    SCOPED_TRACE("write " + std::to_string(nthWrite) + " of the commit fails");
    TKDBFaultFileSystem faults;
    {
      TSessionTestTable rows(FPath, true, &faults);
      rows.Open();
      try {
        KdbCommitChange(rows.Session, [&] {
          for (const std::string key : {"a", "b", "c"}) rows.Insert(key);
          faults.FailCall(fcWrite, faults.Count(fcWrite) + nthWrite, ENOSPC, KEveryWriteAfter);
        });
        ADD_FAILURE() << "the commit did not fail";
      } catch (const EKDBException& e) {
        EXPECT_NE(e.NativeError(), KDBErrNotInTransaction.Code) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::strerror(ENOSPC)), std::string::npos) << e.what();
      }
      EXPECT_FALSE(rows.Session.FInTransaction);
    }
    EXPECT_EQ(StoredKeys(FPath), std::vector<std::string>{});
  }
}

TEST_F(KdbTransaction, AFailedChangeIsRolledBackAndItsErrorRaised) {
  TSessionTestTable rows(FPath, true);
  rows.Open();
  EXPECT_THROW(KdbCommitChange(rows.Session,
                               [&] {
                                 rows.Insert("a");
                                 throw std::runtime_error("line 2: bad");
                               }),
               std::runtime_error);
  EXPECT_FALSE(rows.Session.FInTransaction);
  rows.Close();
  EXPECT_EQ(StoredKeys(FPath), std::vector<std::string>{});
}

}  // namespace
