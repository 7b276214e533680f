// Table and record locks between this process and a second one (kdb_sessions_test_child).

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "KDBRaised.h"
#include "TestFolder.h"
#include "engine/sessions/KDBSessionsTestSupport.h"

namespace {

// The record the record tests contend for: page 5, item 1. The child's "record 0 5 1" names the
// same one, and {5, 2} is another row of that page.
const TKDBPageItemID KRecord{5, 1};

class KDBLockProcessesTest : public ::testing::Test {
 protected:
  // One try with a 10 ms delay, so a refused lock comes back at once instead of waiting. table
  // picks one of FDatabase's locks files, and allow is what lets ltXIRW join a held ltSIRW in the
  // second test.
  bool Lock(TKDBLockType lockType, size_t table = 0, bool allow = false) {
    return Manager().LockTable(A, lockType, allow, 10, 1, FDatabase.LocksFile(table));
  }
  bool Unlock(TKDBLockType lockType, size_t table = 0) {
    return Manager().UnlockTable(A, lockType, false, false, FDatabase.LocksFile(table));
  }
  // Waits in another thread, delayMs x tryCount at most, while the test lets the child go.
  std::future<bool> LockLater(TKDBLockType lockType, int32_t delayMs, int32_t tryCount) {
    // The lambda copies lockType, delayMs and tryCount, and get() blocks until LockTable has
    // either won or used up its tries.
    return std::async(std::launch::async, [=, this] {
      return Manager().LockTable(A, lockType, false, delayMs, tryCount, FDatabase.LocksFile(0));
    });
  }
  std::future<bool> LockRecordLater(int32_t delayMs, int32_t tryCount) {
    return std::async(std::launch::async, [=, this] {
      return Manager().LockRecord(A, FDatabase.LocksFile(0), delayMs, tryCount, KRecord);
    });
  }
  std::unique_ptr<TLockingChild> StartChild() {
    auto child = std::make_unique<TLockingChild>(KDB_SESSIONS_TEST_CHILD, FPath, FPages);
    // A child that greets with "error <code>" fails this check but is still returned, so the
    // test's later Asks fail instead.
    EXPECT_EQ(child->Greeting(), "session 1");
    return child;
  }
  TKDBDatabaseTableLockManager& Manager() { return FDatabase.Manager(); }

  // Members initialize in declaration order, and these rely on it: FPath needs FFolder, FPages
  // creates the file before FDatabase opens it, and A reads FDatabase.
  TTestFolder FFolder;
  std::string FPath = FFolder.File("locks.kdb");
  // Four connections and two locks files, tables 0 and 1.
  std::vector<int32_t> FPages = KDBCreateLocksDatabase(FPath, 4, 2);
  TLockingDatabase FDatabase{FPath, FPages, 1};
  const int32_t A = FDatabase.SessionID(0);
};

TEST_F(KDBLockProcessesTest, ReadersShareATableAndAWriterWaitsForThem) {
  auto child = StartChild();
  ASSERT_EQ(child->Ask("lock 0 S"), "granted");
  EXPECT_TRUE(Lock(ltS));
  EXPECT_FALSE(Lock(ltRW));
  EXPECT_EQ(child->Ask("lock 0 RW"), "refused");
  ASSERT_TRUE(Unlock(ltS));
  ASSERT_EQ(child->Ask("unlock 0 S"), "released");

  ASSERT_EQ(child->Ask("lock 0 RW"), "granted");
  // The thread retries for up to 20 ms × 500 = 10 s. The 100 ms sleep lets it start retrying
  // against the child's RW before the child lets go.
  std::future<bool> read = LockLater(ltS, 20, 500);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(child->Ask("unlock 0 RW"), "released");
  EXPECT_TRUE(read.get());
  // Now this process holds S, so the child's writer is refused in turn.
  EXPECT_EQ(child->Ask("lock 0 RW"), "refused");
}

TEST_F(KDBLockProcessesTest, AnEditInATransactionMayJoinEditsOutsideOneOnlyWhenAllowed) {
  auto child = StartChild();
  ASSERT_EQ(child->Ask("lock 0 SIRW"), "granted");
  EXPECT_FALSE(Lock(ltXIRW));
  EXPECT_TRUE(Lock(ltXIRW, 0, true));
  EXPECT_EQ(child->Ask("lock 0 XIRW allow"), "refused");  // the exception is for ltXIRW beside ltSIRW only
  EXPECT_EQ(child->Ask("unlock 0 SIRW"), "released");
  // This process still holds ltXIRW, and the exception does not run the other way, so ltSIRW
  // beside it is refused.
  EXPECT_EQ(child->Ask("lock 0 SIRW"), "refused");
}

TEST_F(KDBLockProcessesTest, AnExclusiveLockKeepsEveryoneOutUntilItsProcessDies) {
  auto child = StartChild();
  ASSERT_EQ(child->Ask("lock 0 IS"), "granted");
  EXPECT_FALSE(Lock(ltX));
  ASSERT_EQ(child->Ask("unlock 0 IS"), "released");
  ASSERT_EQ(child->Ask("lock 0 X"), "granted");
  EXPECT_FALSE(Lock(ltIS));
  // The child's ltX on table 0 also keeps record locks of that table out, while table 1's locks
  // file is untouched.
  EXPECT_FALSE(Manager().LockRecord(A, FDatabase.LocksFile(0), 10, 1, KRecord));
  EXPECT_TRUE(Lock(ltIS, 1));
  // Killing the child frees its ltX without an unlock.
  child->Kill();
  EXPECT_TRUE(Lock(ltIS));
  // Session A already holds ltIS on table 1 and still gets ltX there, so a session's own lock does
  // not block it.
  EXPECT_TRUE(Lock(ltX, 1));
}

TEST_F(KDBLockProcessesTest, ALockedRecordIsWaitedForUntilItsHolderLetsGoOrDies) {
  auto child = StartChild();
  ASSERT_EQ(child->Ask("record 0 5 1"), "granted");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Manager().LockRecord(A, FDatabase.LocksFile(0), 40, 5, KRecord));
  // 40 ms × 5 tries: the refusal comes only after at least 200 ms of retrying.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40 * 5));
  ASSERT_TRUE(Manager().LockRecord(A, FDatabase.LocksFile(0), 40, 5, {5, 2}));  // another row of the page
  ASSERT_TRUE(Manager().UnlockRecord(A, FDatabase.LocksFile(0), {5, 2}));

  std::future<bool> released = LockRecordLater(20, 500);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(child->Ask("unrecord 0"), "released");
  EXPECT_TRUE(released.get());
  EXPECT_EQ(child->Ask("record 0 5 1"), "refused");
  ASSERT_TRUE(Manager().UnlockRecord(A, FDatabase.LocksFile(0), KRecord));

  ASSERT_EQ(child->Ask("record 0 5 1"), "granted");
  std::future<bool> killed = LockRecordLater(20, 500);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The waiting thread gets the record only because the kill freed it.
  child->Kill();
  EXPECT_TRUE(killed.get());
}

TEST_F(KDBLockProcessesTest, ACommitFailsWhileAnotherProcessReadsAChangedTable) {
  ASSERT_TRUE(Lock(ltXIRW, 0));
  ASSERT_TRUE(Lock(ltXIRW, 1));
  auto child = StartChild();
  ASSERT_EQ(child->Ask("lock 1 S"), "granted");
  // Both tables were edited under ltXIRW, and committing needs RW on each. RW on table 1 fails
  // against the child's S, so the whole step raises 20233.
  EXPECT_EQ(KDBRaisedBy([&] { Manager().AddRWLocksBeforeCommit(A); }),
            (TKDBRaised{20233, "Cannot commit changes. Locks of modified tables failed - Native error: 20233"}));
  // The write lock the first table got is given back.
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltRW));
  EXPECT_EQ(child->Ask("lock 0 S"), "granted");
  // A still lists two locks, as it did before the failed commit.
  EXPECT_EQ(Manager().SessionLocks(A).size(), 2u);

  ASSERT_EQ(child->Ask("unlock 0 S"), "released");
  ASSERT_EQ(child->Ask("unlock 1 S"), "released");
  // With the child's reads gone, RW is taken on both tables, and the child's readers are refused
  // until ClearTransactionLocks drops every lock of A.
  Manager().AddRWLocksBeforeCommit(A);
  EXPECT_EQ(child->Ask("lock 0 S"), "refused");
  EXPECT_EQ(child->Ask("lock 1 S"), "refused");
  EXPECT_TRUE(Manager().ClearTransactionLocks(A));
  EXPECT_TRUE(Manager().SessionLocks(A).empty());
  EXPECT_EQ(child->Ask("lock 1 S"), "granted");
  EXPECT_EQ(child->Ask("lock 0 RW"), "granted");
}

}  // namespace
