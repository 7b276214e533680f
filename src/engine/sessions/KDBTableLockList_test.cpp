// One session's list of table and record locks, without any file.

#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "engine/sessions/KDBSessionsTestSupport.h"
#include "engine/sessions/KDBTableLockList.h"

namespace {

// Two different start pages, so the tests can check that locks on one table do not count for the
// other.
constexpr int32_t KTable = 7;
constexpr int32_t KOtherTable = 9;

TEST(KDBTableLockList, StrengthFollowsWhatEachTypeKeepsOut) {
  struct TCase {
    TKDBLockType A;
    TKDBLockType B;
    bool AtLeastAsStrong;
  };
  // ltU and ltIS each rank as at least as strong as the other, and ltXIRW and ltRW rank neither
  // over the other, so strength is not a simple order of the types.
  const TCase cases[] = {
      {ltX, ltIS, true},     {ltX, ltRW, true},      {ltRW, ltS, true},     {ltS, ltRW, false},
      {ltXIRW, ltSIRW, true}, {ltSIRW, ltXIRW, false}, {ltXIRW, ltRW, false}, {ltRW, ltXIRW, false},
      {ltXIRW, ltU, true},   {ltIS, ltU, true},      {ltU, ltIS, true},     {ltIS, ltX, false},
      {ltS, ltS, true},
  };
  // The message names both types, so a failing case can be told apart.
  for (const TCase& c : cases)
    EXPECT_EQ(TKDBTableLockList::IsAtLeastAsStrong(c.A, c.B), c.AtLeastAsStrong)
        << KDBLockTypeName(c.A) << " over " << KDBLockTypeName(c.B);
}

TEST(KDBTableLockList, ItemsCountUpAndLeaveWithTheirLastCount) {
  TKDBTableLockList list;
  list.AddLock(ltS, KTable, true, true);
  list.AddLock(ltS, KTable, false, false);  // counts up; the first taking's flags stay
  ASSERT_EQ(list.Items().size(), 1u);
  EXPECT_EQ(list.Items()[0].Count, 2);
  // The stored allow flag is the first taking's true, so only the check with true passes.
  EXPECT_TRUE(list.LockExists(ltS, KTable, true));
  EXPECT_FALSE(list.LockExists(ltS, KTable, false));
  EXPECT_FALSE(list.LockExists(ltS, KOtherTable));

  // Count 2 drops to 1; the lock is still held, so nothing is answered.
  EXPECT_FALSE(list.RemoveLock(ltS, KTable, false).has_value());
  const std::optional<TKDBTableLockItem> removed = list.RemoveLock(ltS, KTable, false);
  ASSERT_TRUE(removed.has_value());
  // The answered item keeps the Physical flag of the first taking, not of the second.
  EXPECT_TRUE(removed->Physical);
  EXPECT_TRUE(list.IsEmpty());

  list.AddLock(ltRW, KTable, false, false);
  list.AddLock(ltRW, KTable, false, false);
  ASSERT_TRUE(list.RemoveLock(ltRW, KTable, true).has_value());  // every count at once
  EXPECT_TRUE(list.IsEmpty());
}

TEST(KDBTableLockList, MissingLocksAndLeftoversAreErrors) {
  TKDBTableLockList list;
  EXPECT_EQ(KDBRaisedBy([&] { list.RemoveLock(ltS, KTable, false); }),
            (TKDBRaised{20202, "Cannot remove table lock. Lock not found - Native error: 20202"}));
  // An empty list passes without raising.
  list.CheckEmpty();
  list.AddLock(ltIS, KTable, false, true);
  EXPECT_EQ(KDBRaisedBy([&] { list.CheckEmpty(); }),
            (TKDBRaised{20201, "Some table locks still exist - Native error: 20201"}));
}

TEST(KDBTableLockList, StrongerLocksOfTheSameTableCoverWeakerOnes) {
  TKDBTableLockList list;
  list.AddLock(ltRW, KTable, false, true);
  // A record lock on the other table, remembering record {12, 3}.
  list.AddLock(ltU, KOtherTable, false, true, {12, 3});
  EXPECT_TRUE(list.StrongerLockExists(ltS, KTable));
  EXPECT_FALSE(list.StrongerLockExists(ltRW, KTable));     // the same type is not another lock
  EXPECT_FALSE(list.StrongerLockExists(ltS, KOtherTable));  // another table
  EXPECT_FALSE(list.StrongerLockExists(ltIS, KOtherTable));  // a record lock covers no table lock

  // Built directly, since IsWeakerNonPhysicalLock is static and reads no list.
  const TKDBTableLockItem logicalS{ltS, KTable, 1, false, false, {}};
  EXPECT_TRUE(TKDBTableLockList::IsWeakerNonPhysicalLock(logicalS, ltRW, KTable));
  EXPECT_FALSE(TKDBTableLockList::IsWeakerNonPhysicalLock(logicalS, ltRW, KOtherTable));
  EXPECT_FALSE(TKDBTableLockList::IsWeakerNonPhysicalLock(logicalS, ltSIRW, KTable));
  TKDBTableLockItem physicalS = logicalS;
  physicalS.Physical = true;
  EXPECT_FALSE(TKDBTableLockList::IsWeakerNonPhysicalLock(physicalS, ltRW, KTable));

  list.AddLock(ltS, KTable, false, false);
  // Taken logical, then marked physical; back() is this ltS because the ltRW and ltU items came
  // first.
  list.SetPhysicalLock(ltS, KTable);
  EXPECT_TRUE(list.Items().back().Physical);
}

}  // namespace
