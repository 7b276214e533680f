/*
 * Tests that a memory page manager shows pages to another session only after ApplyChanges.
 * CancelChanges drops a session's new pages and frees their numbers, and removal and number reuse
 * take effect with the commit.
 */
#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "engine/disk/KDBMemoryPageManager.h"
#include "engine/disk/KDBPageGuard.h"

namespace {

constexpr uint16_t DataPageType = 12;

class KDBMemoryPageManagerTest : public ::testing::Test {
 protected:
  int32_t AddPageHolding(int32_t session, uint8_t value) {
    TKDBPageGuard page(FPages, FPages.AddPage(session, DataPageType));
    page->GetPageData()[0] = value;
    return page->PageNo();
  }
  uint8_t ValueOf(int32_t session, int32_t pageNo) {
    TKDBPageGuard page(FPages, FPages.GetPage(session, pageNo, false, DataPageType));
    return page->GetPageData()[0];
  }

  std::recursive_mutex FCSect;
  TKDBMemoryPageManager FPages{FCSect, 256, 32};
};

TEST_F(KDBMemoryPageManagerTest, CommittedPagesAreSharedAndRolledBackOnesVanish) {
  const int32_t kept = AddPageHolding(0, 7);
  FPages.ApplyChanges(0);
  EXPECT_EQ(ValueOf(1, kept), 7);

  const int32_t dropped = AddPageHolding(0, 9);
  // Session 1 cannot read session 0's uncommitted page; the read raises code 20299 instead of
  // returning a value.
  EXPECT_EQ(KDBRaisedBy([&] { ValueOf(1, dropped); }).Code, 20299);
  FPages.CancelChanges(0);
  EXPECT_EQ(AddPageHolding(0, 1), dropped);  // the number comes back
  FPages.ApplyChanges(0);
  // Stored now are the kept page and the new page that took the dropped page's number.
  EXPECT_EQ(FPages.StoredPageCount(), 2u);
}

TEST_F(KDBMemoryPageManagerTest, RemovedPagesGoWithTheCommitAndTheirNumbersAreReused) {
  const int32_t first = AddPageHolding(0, 1);
  AddPageHolding(0, 2);
  FPages.ApplyChanges(0);
  FPages.RemovePage(0, first);
  FPages.ApplyChanges(0);
  EXPECT_EQ(FPages.StoredPageCount(), 1u);
  EXPECT_EQ(AddPageHolding(0, 3), first);
  // Adding pages 1 and 2 moved the count to 3; reusing page 1 from the free set leaves it at 3.
  EXPECT_EQ(FPages.GetPageCount(), 3);
}

}  // namespace
