// The lock manager with two sessions of this process on real lock bytes: the sessions' bytes
// conflict like those of two processes, since a handle counts its own locks.

#include <gtest/gtest.h>

#include <chrono>

#include "KDBRaised.h"
#include "TestFolder.h"
#include "engine/sessions/KDBSessionsTestSupport.h"

namespace {

// Session IDs run from 0 to 3; RefusalsAndMisuse uses 4 as the first ID out of range.
constexpr int32_t KMaxConnections = 4;
// Tests that need a second record on the same table use {6, 1}, so a refusal shows that a record
// lock's byte names its record.
const TKDBPageItemID KRecord{5, 1};

// Each test gets a new folder holding a database with two tables (FPages[0] and FPages[1]) and two
// sessions, A and B, on one handle.
class KDBDatabaseTableLockManagerTest : public ::testing::Test {
 protected:
  // One try, so that a refusal answers at once.
  bool Lock(int32_t sessionID, TKDBLockType lockType, size_t table = 0, bool allow = false) {
    // A delay of 10 with one try makes every refusal immediate.
    return Manager().LockTable(sessionID, lockType, allow, 10, 1, FDatabase.LocksFile(table));
  }
  bool Unlock(int32_t sessionID, TKDBLockType lockType, size_t table = 0) {
    // With removeAll and ignoreIfNoLock both false, one count is removed and a missing lock raises
    // 20202.
    return Manager().UnlockTable(sessionID, lockType, false, false, FDatabase.LocksFile(table));
  }
  bool LockRecord(int32_t sessionID, const TKDBPageItemID& recordID, size_t table = 0) {
    return Manager().LockRecord(sessionID, FDatabase.LocksFile(table), 10, 1, recordID);
  }
  bool UnlockRecord(int32_t sessionID, size_t table = 0) {
    // Every record unlock names KRecord, including after a lock on {6, 1}.
    return Manager().UnlockRecord(sessionID, FDatabase.LocksFile(table), KRecord);
  }
  // The session's items as "TYPE:physical|logical" on the table, in list order.
  std::vector<std::string> Items(int32_t sessionID, size_t table = 0) {
    std::vector<std::string> items;
    // Items of the other table are skipped, and list order is kept, so the expected vectors also
    // check the order in which locks were taken.
    for (const TKDBTableLockItem& item : Manager().SessionLocks(sessionID))
      if (item.TablePageNo == FPages[table])
        items.push_back(std::string(KDBLockTypeName(item.LockType)) + (item.Physical ? ":physical" : ":logical"));
    return items;
  }
  TKDBDatabaseTableLockManager& Manager() { return FDatabase.Manager(); }

  // Members are initialised in declaration order, and each one uses the one before it: the path
  // needs the folder, the pages need the path, the database needs the pages, and A and B need the
  // database. Reordering them would read members that are not yet built.
  TTestFolder FFolder;
  std::string FPath = FFolder.File("locks.kdb");
  std::vector<int32_t> FPages = KDBCreateLocksDatabase(FPath, KMaxConnections, 2);
  TLockingDatabase FDatabase{FPath, FPages, 2};
  const int32_t A = FDatabase.SessionID(0);
  const int32_t B = FDatabase.SessionID(1);
};

TEST_F(KDBDatabaseTableLockManagerTest, RequestsAreGrantedOnlyBesideCompatibleLocksOfOtherSessions) {
  struct TCase {
    TKDBLockType Held;
    TKDBLockType Requested;
    bool AllowXIRWAfterSIRW;
    bool Granted;
  };
  // The pair {ltSIRW, ltXIRW} appears twice and differs only in allowXIRWAfterSIRW: the same
  // request is refused without the flag and granted with it.
  const TCase cases[] = {
      {ltS, ltS, false, true},         {ltS, ltRW, false, false},      {ltRW, ltS, false, false},
      {ltRW, ltSIRW, false, true},     {ltSIRW, ltXIRW, false, false}, {ltSIRW, ltXIRW, true, true},
      {ltXIRW, ltSIRW, true, false},   {ltXIRW, ltXIRW, false, false}, {ltIS, ltX, false, false},
      {ltX, ltIS, false, false},       {ltSIRW, ltSIRW, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(KDBLockTypeName(c.Held)) + " held, " + KDBLockTypeName(c.Requested) + " requested");
    // ASSERT stops the loop at the first case whose held lock cannot be taken, since every later
    // case relies on the previous one having cleaned up.
    ASSERT_TRUE(Lock(B, c.Held));
    EXPECT_EQ(Lock(A, c.Requested, 0, c.AllowXIRWAfterSIRW), c.Granted);
    if (c.Requested == ltX) {
      // ltX has no byte, so its effect is checked on the file lock. For example, when ltIS is held
      // and ltX requested, the request is refused and the file is unlocked. When ltX is held and
      // ltIS requested, the file stays locked by B's ltX.
      EXPECT_EQ(FDatabase.FileLocked(0), c.Granted || c.Held == ltX);
    } else {
      EXPECT_EQ(FDatabase.ByteLocked(0, A, c.Requested), c.Granted);
    }
    if (c.Granted) {
      EXPECT_TRUE(Unlock(A, c.Requested));
    }
    EXPECT_TRUE(Unlock(B, c.Held));
    // These checks confirm that neither session left a byte or the file lock behind for the next
    // case.
    EXPECT_FALSE(FDatabase.ByteLocked(0, A, c.Requested));
    EXPECT_FALSE(FDatabase.ByteLocked(0, B, c.Held));
    EXPECT_FALSE(FDatabase.FileLocked(0));
  }
}

TEST_F(KDBDatabaseTableLockManagerTest, UnderTheExclusiveLockWeakerLocksTakeNoBytesUntilItGoes) {
  // Because ltX is taken first, every lock after it is covered by it and is recorded only
  // logically.
  ASSERT_TRUE(Lock(A, ltX));
  EXPECT_TRUE(FDatabase.FileLocked(0));
  ASSERT_TRUE(Lock(A, ltS));
  ASSERT_TRUE(Lock(A, ltRW));
  ASSERT_TRUE(LockRecord(A, KRecord));
  // A record lock is listed with type U.
  EXPECT_EQ(Items(A), (std::vector<std::string>{"X:physical", "S:logical", "RW:logical", "U:logical"}));
  for (TKDBLockType type : {ltS, ltRW, ltU}) EXPECT_FALSE(FDatabase.ByteLocked(0, A, type)) << KDBLockTypeName(type);
  EXPECT_FALSE(Lock(B, ltIS));  // the file lock keeps every other session out
  EXPECT_FALSE(LockRecord(B, {6, 1}));
  // The file lock belongs to table 0's locks file alone.
  EXPECT_TRUE(Lock(B, ltIS, 1));  // another table

  ASSERT_TRUE(Unlock(A, ltX));
  EXPECT_FALSE(FDatabase.FileLocked(0));
  // Releasing ltX hands its role to the logical locks in list order, and each of them now takes
  // its own byte.
  EXPECT_EQ(Items(A), (std::vector<std::string>{"S:physical", "RW:physical", "U:physical"}));
  for (TKDBLockType type : {ltS, ltRW, ltU}) EXPECT_TRUE(FDatabase.ByteLocked(0, A, type)) << KDBLockTypeName(type);
  EXPECT_FALSE(LockRecord(B, KRecord));  // the record lock now names its record
  EXPECT_TRUE(LockRecord(B, {6, 1}));
  // A's ltRW byte now refuses B's ltS, while B's intent lock still fits beside it.
  EXPECT_FALSE(Lock(B, ltS));
  EXPECT_TRUE(Lock(B, ltIS));
}

TEST_F(KDBDatabaseTableLockManagerTest, ASessionHoldingTheExclusiveLockChangesItsOwnBytesUnderIt) {
  // ltIS and the record lock are taken before ltX, so they hold real bytes under it.
  ASSERT_TRUE(Lock(A, ltIS));  // taken before, with its byte
  ASSERT_TRUE(LockRecord(A, KRecord));
  ASSERT_TRUE(Lock(A, ltX));
  // Without giving up ltX, A releases these bytes through the file lock it already keeps. Another
  // session's change would need that same lock and be refused.
  EXPECT_TRUE(Unlock(A, ltIS));
  EXPECT_TRUE(UnlockRecord(A));
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltIS));
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltU));
  EXPECT_TRUE(FDatabase.FileLocked(0));
  EXPECT_EQ(Items(A), (std::vector<std::string>{"X:physical"}));
}

TEST_F(KDBDatabaseTableLockManagerTest, ReleasingAPhysicalLockPassesItsByteToWeakerLogicalLocks) {
  // ltRW goes first, so the weaker ltS taken after it stays logical.
  ASSERT_TRUE(Lock(A, ltRW));
  ASSERT_TRUE(Lock(A, ltS));
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltS));
  ASSERT_TRUE(Unlock(A, ltRW));
  EXPECT_EQ(Items(A), (std::vector<std::string>{"S:physical"}));
  EXPECT_TRUE(FDatabase.ByteLocked(0, A, ltS));
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltRW));
  EXPECT_FALSE(Lock(B, ltRW));  // still kept out by the ltS
  EXPECT_TRUE(Lock(B, ltS));
}

TEST_F(KDBDatabaseTableLockManagerTest, NestedLocksKeepTheirByteUntilTheLastCount) {
  ASSERT_TRUE(Lock(A, ltIS));
  // The second count is only counted; it takes no byte of its own.
  ASSERT_TRUE(Lock(A, ltIS));
  ASSERT_TRUE(Unlock(A, ltIS));
  EXPECT_TRUE(FDatabase.ByteLocked(0, A, ltIS));
  ASSERT_TRUE(Unlock(A, ltIS));
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltIS));

  ASSERT_TRUE(Lock(A, ltS));
  ASSERT_TRUE(Lock(A, ltS));
  // removeAll drops both counts in one call, along with the byte.
  ASSERT_TRUE(Manager().UnlockTable(A, ltS, true, false, FDatabase.LocksFile(0)));  // every count
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltS));
  EXPECT_TRUE(Items(A).empty());
}

TEST_F(KDBDatabaseTableLockManagerTest, RefusalsAndMisuse) {
  ASSERT_TRUE(Lock(A, ltSIRW));
  EXPECT_FALSE(Lock(A, ltSIRW));  // one row edited per session and table
  EXPECT_EQ(KDBRaisedBy([&] { Unlock(A, ltRW); }),
            (TKDBRaised{20202, "Cannot remove table lock. Lock not found - Native error: 20202"}));
  // The same missing lock is accepted silently when ignoreIfNoLock is set.
  EXPECT_TRUE(Manager().UnlockTable(A, ltRW, false, true, FDatabase.LocksFile(0)));
  EXPECT_FALSE(UnlockRecord(A));
  // The check is done before any lock is touched: ID 4 is out of range when 4 sessions are
  // allowed.
  EXPECT_EQ(KDBRaisedBy([&] { Lock(KMaxConnections, ltS); }),
            (TKDBRaised{30741, "Invalid session ID: 4. Maximum number of sessions: 4 - Native error: 30741"}));
}

TEST_F(KDBDatabaseTableLockManagerTest, ASecondRecordLockOfTheSessionFailsAtOnce) {
  ASSERT_TRUE(LockRecord(A, KRecord));
  const auto start = std::chrono::steady_clock::now();
  // With three tries 10000 ms apart, any waiting would take far longer than the limit below.
  EXPECT_FALSE(Manager().LockRecord(A, FDatabase.LocksFile(0), 10000, 3, {6, 1}));
  // Waiting would have taken at least one delay.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
  EXPECT_FALSE(LockRecord(B, KRecord));  // the first lock still names its record
  EXPECT_TRUE(LockRecord(B, {6, 1}));
  // Table index 1 keeps its own record lock, even with A already holding one on table 0.
  EXPECT_TRUE(LockRecord(A, {6, 1}, 1));  // one per table
}

TEST_F(KDBDatabaseTableLockManagerTest, AByteThatCannotBeReleasedStaysRecorded) {
  ASSERT_TRUE(Lock(A, ltS));
  ASSERT_TRUE(LockRecord(A, KRecord));
  // Another handle keeps the table locks file's lock, as a process holding ltX would.
  TLockingDatabase other(FPath, FPages, 1);
  ASSERT_TRUE(other.LocksFile(0).LockFile());
  // The unlock cannot get the table locks file's lock, which every byte change needs, so it fails.
  EXPECT_EQ(KDBRaisedBy([&] { Unlock(A, ltS); }), (TKDBRaised{20204, "Cannot unlock table - Native error: 20204"}));
  EXPECT_EQ(KDBRaisedBy([&] { UnlockRecord(A); }), (TKDBRaised{20206, "Cannot unlock record - Native error: 20206"}));
  // Both failed releases leave their locks recorded and physical, so they can be retried once the
  // file lock is free.
  EXPECT_EQ(Items(A), (std::vector<std::string>{"S:physical", "U:physical"}));
  EXPECT_TRUE(FDatabase.ByteLocked(0, A, ltS));
  ASSERT_TRUE(other.LocksFile(0).UnlockFile());
  EXPECT_TRUE(Unlock(A, ltS));
  EXPECT_TRUE(UnlockRecord(A));
  EXPECT_FALSE(FDatabase.FileLocked(0));
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltS));
}

TEST_F(KDBDatabaseTableLockManagerTest, ATransactionTurnsItsLocksIntoWriteLocksAndGivesThemBack) {
  ASSERT_TRUE(Lock(A, ltIS));
  ASSERT_TRUE(Lock(A, ltXIRW));
  // ltXIRW was taken without allowXIRWAfterSIRW, so the record lock is logical and its U byte
  // stays free.
  ASSERT_TRUE(LockRecord(A, KRecord));  // covered by the ltXIRW
  ASSERT_TRUE(Lock(A, ltXIRW, 1));
  EXPECT_FALSE(FDatabase.ByteLocked(0, A, ltU));

  // A holds ltXIRW and nothing as strong as ltRW on both tables, so it gets ltRW on each.
  Manager().AddRWLocksBeforeCommit(A);
  EXPECT_TRUE(FDatabase.ByteLocked(0, A, ltRW));
  EXPECT_TRUE(FDatabase.ByteLocked(1, A, ltRW));
  EXPECT_FALSE(Lock(B, ltS, 1));

  EXPECT_TRUE(Manager().ClearTransactionLocks(A));
  // The row still being edited keeps its record lock, now with its byte, and an ltSIRW.
  EXPECT_EQ(Items(A, 0), (std::vector<std::string>{"IS:physical", "U:physical", "SIRW:physical"}));
  EXPECT_TRUE(Items(A, 1).empty());
  for (TKDBLockType type : {ltIS, ltSIRW, ltU}) EXPECT_TRUE(FDatabase.ByteLocked(0, A, type)) << KDBLockTypeName(type);
  for (TKDBLockType type : {ltXIRW, ltRW}) {
    EXPECT_FALSE(FDatabase.ByteLocked(0, A, type)) << KDBLockTypeName(type);
    EXPECT_FALSE(FDatabase.ByteLocked(1, A, type)) << KDBLockTypeName(type);
  }
  EXPECT_FALSE(LockRecord(B, KRecord));
  EXPECT_TRUE(Lock(B, ltS, 1));
}

TEST_F(KDBDatabaseTableLockManagerTest, ASessionsLocksCanAllBeGivenBackBeforeItsTableCloses) {
  ASSERT_TRUE(Lock(A, ltIS));
  // ltIS comes before ltX and holds a byte; ltS and the record lock come after and are logical.
  ASSERT_TRUE(Lock(A, ltX));
  ASSERT_TRUE(Lock(A, ltS));
  ASSERT_TRUE(LockRecord(A, KRecord));
  ASSERT_TRUE(Lock(A, ltS, 1));
  EXPECT_EQ(KDBRaisedBy([&] { Manager().CheckSessionLocksReleased(A); }),
            (TKDBRaised{20201, "Some table locks still exist - Native error: 20201"}));
  // A still holds locks on table 0, so its locks file cannot be forgotten.
  EXPECT_EQ(KDBRaisedBy([&] { Manager().ForgetLocksFile(FDatabase.LocksFile(0)); }).Code, 30740);

  // This also gives up the file lock that ltX kept.
  Manager().ReleaseSessionLocks(A);
  Manager().CheckSessionLocksReleased(A);
  EXPECT_FALSE(FDatabase.FileLocked(0));
  for (TKDBLockType type : {ltIS, ltS, ltU}) EXPECT_FALSE(FDatabase.ByteLocked(0, A, type)) << KDBLockTypeName(type);
  EXPECT_FALSE(FDatabase.ByteLocked(1, A, ltS));
  Manager().ForgetLocksFile(FDatabase.LocksFile(0));
  // After ForgetLocksFile, B's ltX registers table 0 again.
  EXPECT_TRUE(Lock(B, ltX));  // the table registers again with its next lock
  EXPECT_TRUE(Unlock(B, ltX));
}

// The database is opened exclusively, so the manager grants every request at once and touches
// neither bytes nor lists.
TEST(KDBDatabaseTableLockManagerExclusive, AnExclusiveDatabaseGrantsEverythingWithoutRecordingIt) {
  TTestFolder folder;
  const std::string path = folder.File("exclusive.kdb");
  const std::vector<int32_t> pages = KDBCreateLocksDatabase(path, KMaxConnections, 1);
  TKDBDatabaseOpenOptions exclusive;
  exclusive.Exclusive = true;
  TLockingDatabase database(path, pages, 1, exclusive);
  TKDBDatabaseTableLockManager& manager = database.Manager();
  const int32_t session = database.SessionID(0);
  TKDBTableLocksFile& locksFile = database.LocksFile(0);
  EXPECT_TRUE(manager.LockTable(session, ltX, false, 10, 1, locksFile));
  // A second ltSIRW and a second record lock are granted here, though a shared database would
  // refuse both.
  EXPECT_TRUE(manager.LockTable(session, ltSIRW, false, 10, 1, locksFile));
  EXPECT_TRUE(manager.LockTable(session, ltSIRW, false, 10, 1, locksFile));
  EXPECT_TRUE(manager.LockRecord(session, locksFile, 10, 1, KRecord));
  EXPECT_TRUE(manager.LockRecord(session, locksFile, 10, 1, KRecord));
  // Unlocking an ltRW that was never taken succeeds here.
  EXPECT_TRUE(manager.UnlockTable(session, ltRW, false, false, locksFile));
  EXPECT_TRUE(manager.UnlockRecord(session, locksFile, KRecord));
  manager.AddRWLocksBeforeCommit(session);
  EXPECT_TRUE(manager.ClearTransactionLocks(session));
  EXPECT_TRUE(manager.SessionLocks(session).empty());
  // Even the granted ltX left the file unlocked.
  EXPECT_FALSE(database.FileLocked(0));
  EXPECT_FALSE(database.ByteLocked(0, session, ltSIRW));
}

}  // namespace
