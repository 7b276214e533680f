/*
 * Unit tests of a single index page through the integer-key fixture: the raw bytes a leaf stores,
 * the state of a freshly added page, which calls a leaf or an empty page refuses, the type check
 * when a page is read back from the file, and how a full leaf takes one more entry to become
 * overfull.
 */
#include "engine/btree/KDBBTreePage.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "KDBBTreeTreeFixture.h"

namespace {

using KDBBTreePageTest = KDBIntTreeTest;

// Two entries go in out of key order. The page must hold an 18-byte header and then 11-byte
// entries sorted by key: a zero byte, the 4-byte key and the 6-byte reference, each number low
// byte first.
TEST_F(KDBBTreePageTest, PageDataHoldsTheHeaderAndTheEntriesLittleEndian) {
  Insert(0x01020304, 0x0A0B0C0D, 0x0E0F);
  Insert(-1, 7, 0);
  TKDBBTreePage root = FTree.Root(Session);
  const uint8_t* data = root.PageData();
  const std::vector<uint8_t> header(data, data + 18);
  EXPECT_EQ(header, (std::vector<uint8_t>{1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 5, 0, 2, 0, 0, 0}));
  const std::vector<uint8_t> entries(data + 18, data + 18 + 22);
  EXPECT_EQ(entries, (std::vector<uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0,  //
                                           0, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 0x0F, 0x0E}));
  EXPECT_EQ(root.Page()->PageType(), ptTableIndex);
  EXPECT_EQ(root.GetEntrySize(), 11);
  EXPECT_EQ(root.GetEntriesOffset(), 18);
}

TEST_F(KDBBTreePageTest, AFreshPageHasNoSiblings) {
  TKDBBTreePage page = TKDBBTreePage::AddIndexPage(FDatabase.PageManager(), FKeyRef, Session);
  EXPECT_FALSE(page.IsRoot());
  EXPECT_FALSE(page.IsLeaf());
  EXPECT_EQ(page.LeftPageNo(), -1);
  EXPECT_EQ(page.RightPageNo(), -1);
  EXPECT_EQ(page.KeyPrefixSize(), 0);
  EXPECT_EQ(page.EntryCount(), 0);
  EXPECT_FALSE(page.HasKeys());
}

TEST_F(KDBBTreePageTest, NodeOperationsOnALeafAndDeletesOnAnEmptyPageAreRefused) {
  // A fresh tree's root is a leaf, so both node-entry calls are refused, and with no entries
  // DeleteEntry is refused too.
  TKDBBTreePage root = FTree.Root(Session);
  EXPECT_EQ(KDBRaisedBy([&] { root.InsertNodeEntry(0, nullptr, 5); }), (TKDBRaised{20020, "Internal index error - Native error: 20020"}));
  EXPECT_EQ(KDBRaisedBy([&] { root.DeleteNodeEntry(0); }), (TKDBRaised{20024, "Internal index error - Native error: 20024"}));
  EXPECT_EQ(KDBRaisedBy([&] { root.DeleteEntry(0); }), (TKDBRaised{20025, "Index error: page is empty - Native error: 20025"}));
}

TEST_F(KDBBTreePageTest, APageOfAnotherTypeIsNotAnIndexPage) {
  const int32_t pageNo = TKDBPageGuard::Add(FDatabase.PageManager(), Session, ptTableRecord)->PageNo();
  // Read from the file, not from the cache.
  FDatabase.PageManager().SetCacheCapacity(0);
  FDatabase.PageManager().ApplyChanges(Session);
  // The page was written as a table-record page, so reading it as an index page must fail the type
  // check.
  EXPECT_EQ(KDBRaisedBy([&] { Page(pageNo); }), (TKDBRaised{20153, "Invalid page type. Possible data corruption. Expecting type 12, but found 10 - Native error: 20153"}));
}

TEST_F(KDBBTreePageTest, AFullPageTakesOneMoreEntryBeforeItSplits) {
  TKDBBTreePage root = FTree.Root(Session);
  for (int32_t i = 0; i < LeafCapacity; ++i) root.InsertEntry(i, Key(i).data(), Reference(i, 0).data());
  // A leaf filled to LeafCapacity has no room left but is not yet overfull; only the one extra
  // insert makes IsOverfull true.
  EXPECT_FALSE(root.HasRoomForEntry());
  EXPECT_FALSE(root.IsOverfull());
  root.InsertEntry(LeafCapacity, Key(99).data(), Reference(99, 0).data());
  EXPECT_TRUE(root.IsOverfull());
  EXPECT_EQ(ValueOf({root.GetPKey(LeafCapacity), root.GetPKey(LeafCapacity) + 5}), 99);
  root.SetEntryCount(0);
}

}  // namespace
