/*
 * Exercises TKDBBTree on one INTEGER column, with leaves of 18 entries, through the KDBIntTreeTest
 * fixture. Entries go in and out through the fixture's Insert and Delete, and the resulting shape
 * is read with WalkTree, page handles, key paths and CheckIntegrity. Several tests commit with
 * ApplyChanges first so that a later check sees only the test's own session changes. The last test
 * damages a committed three-level tree one case at a time and expects each damage to be reported
 * with its own error code.
 */
#include "engine/btree/KDBBTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "KDBRaised.h"
#include "KDBBTreeTreeFixture.h"

namespace {

// Moving along a tree raises the entry its caller passes; this one stands for the callers'.
constexpr TKDBErrorCode NoSibling{20102, "Index error: invalid page number"};

using KDBBTreeTest = KDBIntTreeTest;

// The values from, from + 1, …, to - 1; Range(0, 3) gives 0, 1, 2.
std::vector<int32_t> Range(int32_t from, int32_t to) {
  std::vector<int32_t> values(static_cast<size_t>(to - from));
  std::iota(values.begin(), values.end(), from);
  return values;
}

TEST_F(KDBBTreeTest, AnOverflowingRootSplitsInPlaceIntoTwoLinkedHalves) {
  // Nineteen values 180, 170, …, 0 go into a root leaf that holds 18, so the last insert splits
  // it: 0..80 (9 entries) stay in the lower half and 90..180 (10 entries) go to the upper half.
  for (int32_t value = LeafCapacity; value >= 0; --value) Insert(value * 10);
  TKDBBTreePage root = FTree.Root(Session);
  EXPECT_FALSE(root.IsLeaf());
  EXPECT_TRUE(root.IsRoot());
  ASSERT_EQ(root.EntryCount(), 2);
  // The root's first separator equals Key(0), the lowest value stored; the second, 90, is the
  // upper half's first key.
  EXPECT_EQ(std::vector<uint8_t>(root.GetPKey(0), root.GetPKey(0) + 5), std::vector<uint8_t>(5, 0));
  EXPECT_EQ(ValueOf({root.GetPKey(1), root.GetPKey(1) + 5}), 90);
  TKDBBTreePage lower = Page(root.ChildPageNo(0));
  TKDBBTreePage upper = Page(root.ChildPageNo(1));
  EXPECT_EQ(lower.EntryCount(), 9);
  EXPECT_EQ(upper.EntryCount(), 10);
  EXPECT_EQ(lower.RightPageNo(), upper.PageNo());
  EXPECT_EQ(upper.LeftPageNo(), lower.PageNo());
  EXPECT_FALSE(lower.IsRoot());
  EXPECT_TRUE(upper.HasKeys());
  // The three pages are given back before the walk and the integrity check read the tree again.
  root.PutIndexPage();
  lower.PutIndexPage();
  upper.PutIndexPage();
  std::vector<int32_t> expected;
  for (int32_t value = 0; value <= LeafCapacity; ++value) expected.push_back(value * 10);
  EXPECT_EQ(Values(), expected);
  FTree.CheckIntegrity(Session);
}

TEST_F(KDBBTreeTest, DeletingBelowHalfMergesAndTheLastChildCollapsesIntoTheRoot) {
  for (int32_t value : Range(0, 19)) Insert(value);
  // Taken before the deletes, so that the check at the end can see this page's number come back
  // for reuse.
  const int32_t upperPageNo = FTree.Root(Session).ChildPageNo(1);
  // The upper half (9 .. 18) falls below half at 8 entries, and 8 + 9 entries fit in one page.
  for (int32_t value : Range(9, 11)) EXPECT_TRUE(Delete(value));
  TKDBBTreePage root = FTree.Root(Session);
  EXPECT_TRUE(root.IsLeaf()) << "the root took the only child's entries";
  // 9 lower entries plus the 8 left in the upper half after deleting 9 and 10.
  EXPECT_EQ(root.EntryCount(), 17);
  root.PutIndexPage();
  std::vector<int32_t> expected = Range(0, 9);
  for (int32_t value : Range(11, 19)) expected.push_back(value);
  EXPECT_EQ(Values(), expected);
  FDatabase.PageManager().ApplyChanges(Session);
  // The merged page is free again: the next page added takes a freed number.
  const int32_t added = TKDBPageGuard::Add(FDatabase.PageManager(), Session, ptTableIndex)->PageNo();
  EXPECT_LE(added, upperPageNo);
}

TEST_F(KDBBTreeTest, EqualKeysAreKeptInRecordIDOrderAndDeletedOneByOne) {
  for (const int32_t page : {5, 3, 9, 1, 7}) Insert(42, page, 0);
  // Item 65000 is beyond the signed 16-bit range, yet it is expected after (3, 0), so items
  // compare as unsigned.
  Insert(42, 3, 65000);
  Insert(41);
  Insert(43);
  const TBTreeWalk walk = WalkTree(FTree, Session);
  std::vector<TKDBPageItemID> ids;
  for (const auto& reference : walk.References) ids.push_back(KDBReferenceToRecordID(reference.data()));
  // Equal keys fall into record ID order (page, then item), whatever order they were inserted in.
  const std::vector<TKDBPageItemID> expected = {{41, 0}, {1, 0}, {3, 0}, {3, 65000}, {5, 0}, {7, 0}, {9, 0}, {43, 0}};
  EXPECT_EQ(ids, expected);
  // Only the entry with this exact record ID goes; the other five 42s stay.
  EXPECT_TRUE(Delete(42, 3, 65000));
  EXPECT_EQ(Values(), (std::vector<int32_t>{41, 42, 42, 42, 42, 42, 43}));
}

TEST_F(KDBBTreeTest, DeletingAMissingEntryChangesNothing) {
  for (int32_t value : Range(0, 40)) Insert(value);
  // Committing here clears the session, so HasSessionChanges below reports only what the failed
  // deletes touched.
  FDatabase.PageManager().ApplyChanges(Session);
  EXPECT_FALSE(Delete(100));
  EXPECT_FALSE(Delete(5, 6, 0)) << "the key exists, the record ID does not";
  // A delete that finds nothing leaves no page changed in the session.
  EXPECT_FALSE(FDatabase.PageManager().HasSessionChanges(Session));
  EXPECT_EQ(Values(), Range(0, 40));
}

TEST_F(KDBBTreeTest, ConditionsPastTheEndsFindNothing) {
  // Stored keys are 0, 2, …, 118: 118 is the greatest, nothing is below 0, and odd values are
  // missing.
  for (int32_t value : Range(0, 60)) Insert(value * 2);
  TKDBKeyPath path;
  EXPECT_FALSE(FTree.FindByCondition(Session, true, scGreater, Key(118).data(), path));
  EXPECT_FALSE(FTree.FindByCondition(Session, true, scLowerEqual, Key(-1).data(), path));
  EXPECT_FALSE(FTree.FindByCondition(Session, true, scEqual, Key(3).data(), path));
  // Lower than 3 lands on 2, the greatest stored value below it.
  ASSERT_TRUE(FTree.FindByCondition(Session, false, scLower, Key(3).data(), path));
  std::vector<uint8_t> key(5);
  FTree.ReadEntry(Session, path, key.data(), nullptr);
  EXPECT_EQ(ValueOf(key), 2);
}

TEST_F(KDBBTreeTest, PositionsMoveThroughEveryEntryBothWaysAndStopAtTheEnds) {
  // 200 entries need more than one leaf of 18, so the path has at least two levels.
  for (int32_t value : Range(0, 200)) Insert(value);
  TKDBKeyPath path;
  ASSERT_TRUE(FTree.GetFirstPosition(Session, path));
  EXPECT_GE(path.Count, 2);
  std::vector<uint8_t> key(5);
  std::vector<int32_t> forward;
  do {
    FTree.ReadEntry(Session, path, key.data(), nullptr);
    forward.push_back(ValueOf(key));
  } while (FTree.Next(Session, path, NoSibling));
  EXPECT_EQ(forward, Range(0, 200));
  ASSERT_TRUE(FTree.GetLastPosition(Session, path));
  std::vector<int32_t> backward;
  do {
    FTree.ReadEntry(Session, path, key.data(), nullptr);
    // Prior walks from the end, so each value goes to the front to give ascending order again.
    backward.insert(backward.begin(), ValueOf(key));
  } while (FTree.Prior(Session, path, NoSibling));
  EXPECT_EQ(backward, Range(0, 200));
  // Every page taken was given back: the commit refuses pages still in use.
  EXPECT_NO_THROW(FDatabase.PageManager().ApplyChanges(Session));
}

TEST_F(KDBBTreeTest, MovingFromAPageWithoutSiblingRaisesTheCallersCode) {
  for (int32_t value : Range(0, 40)) Insert(value);
  TKDBKeyPath path;
  ASSERT_TRUE(FTree.GetFirstPosition(Session, path));
  ASSERT_EQ(path.Count, 2);
  // A stale path: the root claims more children, the leaf level stands on the last leaf.
  path.Items[0] = {FTree.RootPageNo(), 0, 99};
  // The leaf level is set on entry 0 of 1 on the last leaf, so any step forward leaves this page.
  path.Items[1] = {FTree.Root(Session).ChildPageNo(FTree.Root(Session).EntryCount() - 1), 0, 1};
  EXPECT_EQ(KDBRaisedBy([&] { FTree.Next(Session, path, NoSibling); }),
            (TKDBRaised{20102, "Index error: invalid page number - Native error: 20102"}));
  // Even after the exception, no page is left taken.
  EXPECT_NO_THROW(FDatabase.PageManager().ApplyChanges(Session));
}

TEST_F(KDBBTreeTest, FreeingAllPagesLeavesAnEmptyRootOrNothing) {
  for (int32_t value : Range(0, 300)) Insert(value);
  FDatabase.PageManager().ApplyChanges(Session);
  // With true an empty root remains, which stays usable for the insert below; with false (at 310)
  // the root page goes too and RootPageNo becomes -1.
  FTree.FreeAllPages(Session, true);
  EXPECT_TRUE(Values().empty());
  TKDBKeyPath path;
  EXPECT_FALSE(FTree.GetFirstPosition(Session, path));
  FTree.CheckIntegrity(Session);
  Insert(1);
  EXPECT_EQ(Values(), std::vector<int32_t>{1});
  FTree.FreeAllPages(Session, false);
  EXPECT_EQ(FTree.RootPageNo(), -1);
  EXPECT_NO_THROW(FDatabase.PageManager().ApplyChanges(Session));
}

TEST_F(KDBBTreeTest, ChangesStayInTheSessionUntilCommitted) {
  for (int32_t value : Range(0, 50)) Insert(value);
  FDatabase.PageManager().ApplyChanges(Session);
  // These 50 values stay uncommitted in Session.
  for (int32_t value : Range(50, 100)) Insert(value);
  const auto valuesOf = [&](int32_t sessionID) {
    std::vector<int32_t> values;
    for (const auto& key : WalkTree(FTree, sessionID).Keys) values.push_back(ValueOf(key));
    return values;
  };
  // Session 1 sees only what was committed.
  EXPECT_EQ(valuesOf(1), Range(0, 50));
  EXPECT_EQ(valuesOf(Session), Range(0, 100));
  // Dropping the uncommitted changes leaves the committed 50 values.
  FDatabase.PageManager().CancelChanges(Session);
  EXPECT_EQ(valuesOf(Session), Range(0, 50));
}

// Breaks a committed three-level tree one way and names what CheckIntegrity must report.
struct TCorruption {
  // Shown through SCOPED_TRACE when the case fails.
  const char* Name;
  // Changes committed pages only as session changes, which the loop cancels after each case.
  std::function<void()> Corrupt;
  // The NativeError that CheckIntegrity must raise.
  int32_t Code;
};

TEST_F(KDBBTreeTest, IntegrityCheckNamesTheBrokenPage) {
  // 600 entries cannot fit two levels: a root of 22 children over leaves of 18 holds at most 396,
  // so the tree gets a third level.
  for (int32_t value : Range(0, 600)) Insert(value * 2);
  FDatabase.PageManager().ApplyChanges(Session);
  FTree.CheckIntegrity(Session);
  // MarkDirty makes the change a session change, which the checker reads and CancelChanges undoes.
  const auto setKey = [](TKDBBTreePage& page, int32_t entry, int32_t value) {
    page.UpdateKey(entry, Key(value).data());
    page.MarkDirty();
  };
  const auto child = [this](int32_t pageNo, int32_t entry) { return Page(Page(pageNo).ChildPageNo(entry)); };
  const int32_t root = FTree.RootPageNo();
  const std::vector<TCorruption> cases = {
      {"leaf entries swapped",
       [&] {
         TKDBBTreePage leaf = child(child(root, 0).PageNo(), 0);
         // 5000 exceeds every stored value (at most 1198), so the first leaf's first entry is now
         // greater than those after it.
         setKey(leaf, 0, 5000);
       },
       20028},
      {"node keys out of order",
       [&] {
         TKDBBTreePage node = child(root, 0);
         // -10 is below entry 1's key, breaking the order within the node.
         setKey(node, 2, -10);
       },
       20029},
      {"separator below the child before it",
       [&] {
         TKDBBTreePage node = child(root, 0);
         const int32_t value = ValueOf({node.GetPKey(1), node.GetPKey(1) + 5});
         // Keys are even, so the child before ends at value - 2, and value - 4 is below that last
         // key.
         setKey(node, 1, value - 4);
       },
       20030},
      {"separator above its child",
       [&] {
         TKDBBTreePage node = child(root, 0);
         const int32_t value = ValueOf({node.GetPKey(1), node.GetPKey(1) + 5});
         // value + 1 is odd, so it lies above the child's first key value and matches no stored
         // key.
         setKey(node, 1, value + 1);
       },
       20031},
      {"circular child",
       [&] {
         TKDBBTreePage node = child(root, 0);
         uint8_t reference[4];
         // The first child of the root's first child now points back at the root, as a 4-byte
         // little-endian page number.
         KDBPutLE(reference, root);
         node.UpdateReference(0, reference);
         node.MarkDirty();
       },
       20032},
      {"left link broken",
       [&] {
         TKDBBTreePage leaf = child(child(root, 0).PageNo(), 1);
         leaf.SetLeftPageNo(-1);
         leaf.MarkDirty();
       },
       20033},
      {"right link broken",
       [&] {
         TKDBBTreePage leaf = child(child(root, 0).PageNo(), 0);
         leaf.SetRightPageNo(-1);
         leaf.MarkDirty();
       },
       20034},
  };
  ASSERT_FALSE(FTree.Root(Session).IsLeaf());
  ASSERT_FALSE(child(root, 0).IsLeaf()) << "the cases need three levels";
  // Each case must start from the committed tree, so each one is cancelled and checked clean
  // before the next one runs.
  for (const TCorruption& test : cases) {
    SCOPED_TRACE(test.Name);
    test.Corrupt();
    try {
      FTree.CheckIntegrity(Session);
      ADD_FAILURE() << "no error";
    } catch (const EKDBException& error) {
      EXPECT_EQ(error.NativeError(), test.Code) << error.what();
      EXPECT_NE(std::string(error.what()).find("Index integrity error"), std::string::npos) << error.what();
    }
    FDatabase.PageManager().CancelChanges(Session);
    FTree.CheckIntegrity(Session);
  }
}

}  // namespace
