/*
 * Tests the byte locks of TOSFile between two handles of the test process and against child
 * processes. The fixture writes a small file into a test folder and opens handles on it with
 * fsDenyNone. The tests check that a held byte refuses other handles and that refused calls and
 * lock tests change no lock. They also check that unlocking releases only the holder's own byte,
 * and that closing, exiting or being killed releases a lock while moving a handle keeps it.
 * Offsets run from 0 up to just below OSFirstReservedLockOffset.
 */
#include "platform/os/ByteLock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "OSTestSupport.h"
#include "platform/os/OSError.h"
#include "platform/os/OSFile.h"

namespace {

// Offsets a lock must work at: inside the file, beyond its end, and up to the top of the range.
const int64_t LockOffsets[] = {0, 1 << 20, int64_t{1} << 40, OSFirstReservedLockOffset - 1};

class ByteLockTest : public testing::Test {
 protected:
  // fsDenyNone lets several handles have the file open at once, which every test needs.
  TOSFile OpenShared(TFileAccess access = faReadWrite) const { return TOSFile::Open(Path, access, fsDenyNone); }

  TTestFolder Folder;
  // Folder is declared first and so is built first, which lets this initialiser write into it.
  const std::string Path = Folder.WriteFile("db", "0123456789");
};

TEST_F(ByteLockTest, TwoHandlesOfOneProcessConflict) {
  // Read-only handles cannot hold write locks; their exclusive locks must conflict all the same.
  const std::pair<TFileAccess, TFileAccess> accessPairs[] = {
      {faReadWrite, faReadWrite}, {faRead, faReadWrite}, {faReadWrite, faRead}, {faRead, faRead}};
  for (const auto& [accessA, accessB] : accessPairs) {
    for (const int64_t offset : LockOffsets) {
      // Names the access pair and the offset in any failure inside the loops.
      SCOPED_TRACE(testing::Message() << "access " << int(accessA) << "/" << int(accessB) << ", offset " << offset);
      TOSFile a = OpenShared(accessA), b = OpenShared(accessB);
      ASSERT_TRUE(a.LockByte(offset));
      EXPECT_FALSE(b.LockByte(offset));
      // LockByte refuses a byte the same handle already holds, although the bare OFD lock would
      // grant it again.
      EXPECT_FALSE(a.LockByte(offset)) << "a byte the handle holds is not granted again";
      EXPECT_FALSE(b.UnlockByte(offset)) << "only the holder unlocks";
      // IsByteLocked reports the byte as held whichever handle holds it.
      EXPECT_TRUE(a.IsByteLocked(offset)) << "the handle's own lock counts";
      EXPECT_TRUE(b.IsByteLocked(offset));
      EXPECT_FALSE(b.LockByte(offset)) << "the refused calls left the lock in place";

      EXPECT_TRUE(a.UnlockByte(offset));
      // A second unlock of a byte already released reports false.
      EXPECT_FALSE(a.UnlockByte(offset));
      EXPECT_FALSE(b.IsByteLocked(offset));
      // After the release the roles swap: b gets the byte and a is refused.
      EXPECT_TRUE(b.LockByte(offset));
      EXPECT_FALSE(a.LockByte(offset));
    }
  }
}

TEST_F(ByteLockTest, LockCoversOneByteAndUnlockOnlyItsOwn) {
  TOSFile a = OpenShared(), b = OpenShared();
  ASSERT_TRUE(a.LockByte(5));
  ASSERT_TRUE(a.LockByte(6));
  // The neighbouring bytes stay free to another handle, because each lock covers only one byte.
  EXPECT_TRUE(b.LockByte(4));
  EXPECT_TRUE(b.LockByte(7));
  ASSERT_TRUE(a.UnlockByte(5));
  EXPECT_TRUE(b.LockByte(5));
  EXPECT_FALSE(b.LockByte(6)) << "unlocking a neighbour must not release byte 6";
}

TEST_F(ByteLockTest, LockTestsKeepNoLock) {
  TOSFile a = OpenShared(), b = OpenShared();
  EXPECT_FALSE(b.IsByteLocked(7));
  EXPECT_FALSE(b.IsRegionLocked(0, 1000));
  EXPECT_TRUE(a.LockByte(7));
  // Any lock inside the region counts.
  EXPECT_TRUE(b.IsRegionLocked(0, 1000));
  EXPECT_TRUE(a.UnlockByte(7));
  EXPECT_TRUE(b.LockByte(7)) << "the tests of a kept nothing";
}

TEST_F(ByteLockTest, RegionTestSeesLocksInsideTheRegionOnly) {
  TOSFile a = OpenShared(), b = OpenShared();
  ASSERT_TRUE(a.LockByte(100));
  struct TRegionCase {
    int64_t Offset, Count;
    bool Locked;
  };
  // A region is [offset, offset + count). 90 + 10 ends at 99, just before the locked byte 100,
  // while 90 + 11 reaches it. A zero or negative count covers nothing.
  const TRegionCase cases[] = {{90, 10, false}, {90, 11, true}, {100, 1, true},
                               {101, 50, false}, {100, 0, false}, {100, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "region " << c.Offset << " + " << c.Count);
    EXPECT_EQ(b.IsRegionLocked(c.Offset, c.Count), c.Locked);
    // The holder and the other handle must get the same answers.
    EXPECT_EQ(a.IsRegionLocked(c.Offset, c.Count), c.Locked);
  }
}

TEST_F(ByteLockTest, ClosingReleasesAndMovingKeepsTheLocks) {
  TOSFile a = OpenShared(), b = OpenShared();
  ASSERT_TRUE(a.LockByte(3));
  // Moving hands over the descriptor, so the lock stays held and the moved-from handle is left
  // closed.
  TOSFile moved = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_FALSE(b.LockByte(3));
  EXPECT_FALSE(moved.LockByte(3)) << "the moved handle still knows it holds the byte";
  moved.Close();
  // Close releases the lock, so the other handle now gets the byte.
  EXPECT_TRUE(b.LockByte(3));
}

TEST_F(ByteLockTest, OffsetsOutsideTheLockableRangeAreRefused) {
  TOSFile a = OpenShared();
  // Each of these offsets must fail with EINVAL: a negative one, the first reserved one, and
  // OSShareByte.
  for (const int64_t offset : {int64_t{-1}, OSFirstReservedLockOffset, OSShareByte}) {
    SCOPED_TRACE(offset);
    try {
      a.LockByte(offset);
      ADD_FAILURE() << "no error";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), EINVAL);
    }
    EXPECT_THROW(a.IsByteLocked(offset), EOSError);
  }
  // A region that starts at a lockable offset but reaches the reserved one is refused too.
  EXPECT_THROW(a.IsRegionLocked(OSFirstReservedLockOffset - 1, 2), EOSError);
}

TEST_F(ByteLockTest, AnotherProcessCannotTakeAHeldByteUntilItIsReleased) {
  TOSFile a = OpenShared();
  for (const TFileAccess childAccess : {faReadWrite, faRead}) {
    for (const int64_t offset : LockOffsets) {
      SCOPED_TRACE(testing::Message() << "child access " << int(childAccess) << ", offset " << offset);
      ASSERT_TRUE(a.LockByte(offset));
      // The child reports busy or locked for a lock attempt, and held or free for a test.
      EXPECT_EQ(ChildOutcome(Path, childAccess, fsDenyNone, "lock", offset), "busy");
      EXPECT_EQ(ChildOutcome(Path, childAccess, fsDenyNone, "test", offset), "held");
      ASSERT_TRUE(a.UnlockByte(offset));
      EXPECT_EQ(ChildOutcome(Path, childAccess, fsDenyNone, "test", offset), "free");
      // The next access pass locks this offset again with a, which succeeds only once the child's
      // lock is gone.
      EXPECT_EQ(ChildOutcome(Path, childAccess, fsDenyNone, "lock", offset), "locked");
    }
  }
}

TEST_F(ByteLockTest, ALockOfAnotherProcessHoldsUntilReleased) {
  TOSFile a = OpenShared();
  for (const int64_t offset : LockOffsets) {
    SCOPED_TRACE(offset);
    TChildProcess holder(Path, faReadWrite, fsDenyNone, "lock", offset);
    ASSERT_EQ(holder.Outcome(), "locked");
    EXPECT_FALSE(a.LockByte(offset));
    EXPECT_TRUE(a.IsByteLocked(offset));
    // The holder finishing with 0, and the byte then showing free, show that its exit released the
    // lock.
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_FALSE(a.IsByteLocked(offset));
    EXPECT_TRUE(a.LockByte(offset));
    EXPECT_TRUE(a.UnlockByte(offset));
  }
}

TEST_F(ByteLockTest, AKilledHolderReleasesItsLock) {
  TOSFile a = OpenShared();
  TChildProcess holder(Path, faReadWrite, fsDenyNone, "lock", 42);
  ASSERT_EQ(holder.Outcome(), "locked");
  EXPECT_FALSE(a.LockByte(42));
  // Killing the holder closes its descriptors, and that releases the lock without any unlock call.
  holder.Kill();
  EXPECT_TRUE(a.LockByte(42));
}

}  // namespace
