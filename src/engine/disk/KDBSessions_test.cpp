// Session slots and table lock bytes, within one process and between real processes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "KDBRaised.h"
#include "ReportingChild.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBTableLocksFile.h"

namespace {

// The exact error ConnectSession raises when no session slot is free; child processes report the
// same refusal only as "error 20094".
const std::string KNoSlotText =
    "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode - Native "
    "error: 20094";

// kdb_disk_test_child connected to a database: its one-line report, and the process until it
// is finished or killed.
class TSessionChild : public TReportingChild {
 public:
  // Runs the helper program with the database path and a mode, "multi" or "single"; Report answers
  // its line, such as "session 0 readonly 0" or "error 20094".
  TSessionChild(const std::string& path, const std::string& mode)
      : TReportingChild({KDB_DISK_TEST_CHILD, path, mode}) {}
};

// Each test gets a new folder with sessions.kdb in it; Create must run before anything opens the
// path.
class KDBSessionsTest : public ::testing::Test {
 protected:
  void Create(int32_t maxConnections) {
    // Only the connection limit changes between tests; page size and extent size stay at their
    // defaults.
    TKDBDiskDatabaseFiles::CreateDatabase(FPath, {}, KDBDefaultPageSize, KDBDefaultPageCountInExtent, maxConnections);
  }

  // FFolder is declared before FPath, so it is built before FPath's initialiser asks it for a file
  // name; swapping the two lines would call File on an unbuilt folder.
  TTestFolder FFolder;
  std::string FPath = FFolder.File("sessions.kdb");
};

// With a limit of 2, one object's sessions get slots 0 and 1 and a third is refused. The slot
// freed by DisconnectSession is the next one handed out.
TEST_F(KDBSessionsTest, MultiUserSessionsOfOneProcessTakeSlotsInOrderAndReuseFreedOnes) {
  Create(2);
  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, FPath, {});
  bool multiUser = true, repairNeeded = false;
  // multiUser and repairNeeded are passed as lvalues; the test checks that multiUser is still true
  // after the first connect.
  EXPECT_EQ(database.ConnectSession(multiUser, repairNeeded), 0);
  EXPECT_TRUE(multiUser);
  EXPECT_EQ(database.ConnectSession(multiUser, repairNeeded), 1);
  EXPECT_EQ(database.GetDBFileConnectionsCount(), 2);
  EXPECT_EQ(KDBRaisedBy([&] { database.ConnectSession(multiUser, repairNeeded); }), (TKDBRaised{20094, KNoSlotText}));
  bool singleUser = false;
  // Once the database is open multi-user in this process, a single-user request raises 20235. A
  // separate single-user process is made read-only instead, as a later test shows.
  EXPECT_EQ(KDBRaisedBy([&] { database.ConnectSession(singleUser, repairNeeded); }), (TKDBRaised{20235, "Cannot open database in multi-user and signle-user mode at the same time - Native error: 20235"}));
  // Freeing slot 0 while slot 1 is taken makes 0 the lowest free slot, so the next connect gets 0
  // and not 2.
  database.DisconnectSession(0);
  EXPECT_EQ(database.ConnectSession(multiUser, repairNeeded), 0);
  database.DisconnectSession(0);
  database.DisconnectSession(1);
  EXPECT_FALSE(database.IsOpened());  // the last session closed the files
}

// Each child process sees the other's slot, so they report 0 and 1, and this process then gets
// slot 2.
TEST_F(KDBSessionsTest, TwoProcessesConnectAtOnceEachWithItsOwnSlot) {
  Create(KDBDefaultMaxConnections);
  TSessionChild first(FPath, "multi");
  TSessionChild second(FPath, "multi");
  EXPECT_EQ(first.Report(), "session 0 readonly 0");
  EXPECT_EQ(second.Report(), "session 1 readonly 0");

  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, FPath, {});
  bool multiUser = true, repairNeeded = false;
  EXPECT_EQ(database.ConnectSession(multiUser, repairNeeded), 2);
  EXPECT_EQ(database.GetDBFileConnectionsCount(), 3);
  // The first child ends with status 0, and the count drops from 3 to 2 because its slot no longer
  // counts.
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(database.GetDBFileConnectionsCount(), 2);
}

// With a limit of 2 both slots are taken and a third process is refused. Killing the first process
// without a disconnect must free slot 0 for the next one.
TEST_F(KDBSessionsTest, AKilledProcessFreesItsSlot) {
  Create(2);
  TSessionChild first(FPath, "multi");
  TSessionChild second(FPath, "multi");
  ASSERT_EQ(first.Report(), "session 0 readonly 0");
  ASSERT_EQ(second.Report(), "session 1 readonly 0");
  EXPECT_EQ(TSessionChild(FPath, "multi").Report(), "error 20094");
  first.Kill();
  TSessionChild next(FPath, "multi");
  EXPECT_EQ(next.Report(), "session 0 readonly 0");
}

// A single-user process keeps multi-user processes out and makes a second single-user process
// read-only. A multi-user process also makes single-user processes read-only until it finishes.
TEST_F(KDBSessionsTest, SingleUserProcessKeepsOthersOutOrBecomesReadOnly) {
  Create(KDBDefaultMaxConnections);
  {
    TSessionChild owner(FPath, "single");
    ASSERT_EQ(owner.Report(), "session 0 readonly 0");
    EXPECT_EQ(TSessionChild(FPath, "multi").Report(), "error 20094");
    // The second single-user process still gets slot 0, marked readonly 1, rather than an error.
    EXPECT_EQ(TSessionChild(FPath, "single").Report(), "session 0 readonly 1");
    owner.Kill();  // its slots go with it
    EXPECT_EQ(TSessionChild(FPath, "multi").Report(), "session 0 readonly 0");
  }
  // The children of the block above are out of scope here, so "shared" starts with every slot free
  // and gets slot 0.
  TSessionChild shared(FPath, "multi");
  ASSERT_EQ(shared.Report(), "session 0 readonly 0");
  EXPECT_EQ(TSessionChild(FPath, "single").Report(), "session 0 readonly 1");
  EXPECT_EQ(shared.Finish(), 0);
  // After the multi-user process has finished, a single-user process gets write access again.
  EXPECT_EQ(TSessionChild(FPath, "single").Report(), "session 0 readonly 0");
}

// ---- table lock bytes ------------------------------------------------------------------------

class KDBTableLocksFileTest : public KDBSessionsTest {
 protected:
  // Four sessions fix the lock file's layout: 12 * 4 = 48 bytes, and the byte for lock type t and
  // session s at t * 4 + s.
  static constexpr int32_t KSessions = 4;

  // Both managers open the same file. The lock file is created through FMine and applied in the
  // system session before either handle opens it at the returned start page.
  void SetUp() override {
    Create(KSessions);
    FMine = OpenManager();
    FOthers = OpenManager();
    TKDBTableLocksFile creator(*FMine);
    FStartPageNo = creator.CreateFile(KSessions);
    FMine->ApplyChanges(KDBSystemSessionID);
    FFile = std::make_unique<TKDBTableLocksFile>(*FMine);
    FFile->OpenFile(FStartPageNo);
    FOther = std::make_unique<TKDBTableLocksFile>(*FOthers);
    FOther->OpenFile(FStartPageNo);
  }

  // A second handle on the file stands for another process: its locks conflict with ours.
  std::unique_ptr<TKDBDiskPageManager> OpenManager() {
    auto manager = std::make_unique<TKDBDiskPageManager>(FCSect);
    bool multiUser = true, repairNeeded = false, readOnly = false;
    manager->OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
    return manager;
  }

  std::recursive_mutex FCSect;
  std::unique_ptr<TKDBDiskPageManager> FMine;
  std::unique_ptr<TKDBDiskPageManager> FOthers;
  int32_t FStartPageNo = -1;
  std::unique_ptr<TKDBTableLocksFile> FFile;
  std::unique_ptr<TKDBTableLocksFile> FOther;
};

// Each lock type owns a row of KSessions bytes. For type 3, session 2 must lock byte 3 * 4 + 2 =
// 14 and no other among the first 6 * 4 = 24.
TEST_F(KDBTableLocksFileTest, LockBytesSitAtTypeTimesSessionsPlusSession) {
  EXPECT_EQ(FFile->MaxSessionCount(), KSessions);
  TKDBInternalDBDirectAccessFile raw(*FOthers, ptTableLocks);
  raw.OpenFile(FStartPageNo);
  // 48 bytes: 24 lock bytes (6 rows of 4) and 24 record bytes (4 slots of 6, read in the record
  // test below).
  EXPECT_EQ(raw.GetSize(), 12 * KSessions);
  for (int type = ltIS; type <= ltU; ++type) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(FFile->LockTable(2, static_cast<TKDBLockType>(type)));
    for (int32_t byte = 0; byte < 6 * KSessions; ++byte)
      EXPECT_EQ(raw.IsByteLocked(byte), byte == type * KSessions + 2);
    // FOther stands for another process, so its session 1 sees session 2's lock; the owner asking
    // for session 2 sees none.
    EXPECT_TRUE(FOther->IsTableLockedByAnyOtherSession(1, static_cast<TKDBLockType>(type)));
    EXPECT_FALSE(FFile->IsTableLockedByAnyOtherSession(2, static_cast<TKDBLockType>(type)));
    ASSERT_TRUE(FFile->UnlockTable(2, static_cast<TKDBLockType>(type)));
  }
  // LockTable answers false here rather than raising.
  EXPECT_FALSE(FFile->LockTable(0, ltX));  // exclusive use has no byte
  // Sessions run from 0 to KSessions - 1, so session 4 raises 20200.
  EXPECT_EQ(KDBRaisedBy([&] { FFile->LockTable(KSessions, ltS); }), (TKDBRaised{20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections - "
                 "Native error: 20200"}));
}

// In each case the other handle holds Held as session 3, and this handle asks whether session 0
// may take Requested. The flag matters only in the ltSIRW-then-ltXIRW pair, where it turns a
// refusal into an allowance.
TEST_F(KDBTableLocksFileTest, RequestsAreAllowedOnlyBesideCompatibleLocksOfOthers) {
  struct TCase {
    TKDBLockType Held;
    TKDBLockType Requested;
    bool AllowXIRWAfterSIRW;
    bool Allowed;
  };
  const TCase cases[] = {
      {ltIS, ltS, false, true},        {ltS, ltRW, false, false},    {ltRW, ltS, false, false},
      {ltSIRW, ltSIRW, false, true},   {ltSIRW, ltXIRW, false, false}, {ltSIRW, ltXIRW, true, true},
      {ltXIRW, ltRW, false, false},    {ltU, ltXIRW, false, true},   {ltIS, ltX, false, false},
      {ltXIRW, ltU, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Held) + " held, " + std::to_string(c.Requested) + " requested");
    // Each case takes and releases its lock, so no held lock carries into the next case.
    ASSERT_TRUE(FOther->LockTable(3, c.Held));
    EXPECT_EQ(FFile->IsTableLockAllowed(0, c.Requested, c.AllowXIRWAfterSIRW), c.Allowed);
    EXPECT_TRUE(FOther->IsTableLockAllowed(3, c.Requested, c.AllowXIRWAfterSIRW));  // its own lock never counts
    ASSERT_TRUE(FOther->UnlockTable(3, c.Held));
  }
}

TEST_F(KDBTableLocksFileTest, RecordLocksRecordWhichRecordIsHeld) {
  // Session 1's record slot starts at 6 * 4 + 6 * 1 = 30 and holds page 1234 as a little-endian
  // int32, then item 7 as a uint16.
  const TKDBPageItemID record{1234, 7};
  ASSERT_TRUE(FOther->LockRecord(1, record));
  // The record ID slot of session 1 holds the page number and item number.
  TKDBInternalDBDirectAccessFile raw(*FMine, ptTableLocks);
  raw.OpenFile(FStartPageNo);
  std::array<uint8_t, 6> slot{};
  raw.ReadBuffer(slot.data(), 6, 6 * KSessions + 6 * 1);
  EXPECT_EQ(KDBGetLE<int32_t>(slot.data()), 1234);
  EXPECT_EQ(KDBGetLE<uint16_t>(slot.data() + 4), 7);
  // Row 5 times 4 sessions plus session 1 gives byte 21.
  EXPECT_TRUE(raw.IsByteLocked(5 * KSessions + 1));  // the ltU byte

  EXPECT_TRUE(FFile->IsRecordLockedByAnyOtherSession(0, record));
  // Only the exact page and item match; item 8 of the same page is not locked.
  EXPECT_FALSE(FFile->IsRecordLockedByAnyOtherSession(0, {1234, 8}));
  EXPECT_FALSE(FOther->IsRecordLockedByAnyOtherSession(1, record));
  // A session holds at most one record lock: a second LockRecord answers false until UnlockRecord.
  EXPECT_FALSE(FOther->LockRecord(1, {99, 1}));  // one record lock per session
  EXPECT_TRUE(FOther->UnlockRecord(1));
  EXPECT_FALSE(FFile->IsRecordLockedByAnyOtherSession(0, record));
}

// Every call on a TKDBTableLocksFile that was never opened raises "Nil pointer occured", each call
// with its own code.
TEST_F(KDBTableLocksFileTest, ClosedFileRaisesNilPointer) {
  TKDBTableLocksFile closed(*FMine);
  const std::pair<int32_t, std::function<void()>> calls[] = {
      {10483, [&] { closed.LockTable(0, ltS); }},
      {10489, [&] { closed.UnlockTable(0, ltS); }},
      {10490, [&] { closed.IsTableLockedByAnyOtherSession(0, ltS); }},
      {10491, [&] { closed.IsTableLockAllowed(0, ltS, false); }},
      {10492, [&] { closed.LockRecord(0, {}); }},
      {10493, [&] { closed.UnlockRecord(0); }},
      {10494, [&] { closed.IsRecordLockedByAnyOtherSession(0, {}); }},
  };
  for (const auto& [code, call] : calls)
    EXPECT_EQ(KDBRaisedBy(call), (TKDBRaised{code, "Nil pointer occured - Native error: " + std::to_string(code)}));
}

// The file lock belongs to the handle: while FFile holds it, FOther's LockFile answers false
// instead of waiting.
TEST_F(KDBTableLocksFileTest, FileLockSerialisesHandles) {
  EXPECT_TRUE(FFile->LockFile());
  EXPECT_FALSE(FOther->LockFile());
  EXPECT_TRUE(FFile->UnlockFile());
  EXPECT_TRUE(FOther->LockFile());
  EXPECT_TRUE(FOther->UnlockFile());
}

}  // namespace
