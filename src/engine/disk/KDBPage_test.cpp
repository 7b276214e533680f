/*
 * Unit tests for the page header's byte form, the cycle of page State stamps, page type names and
 * type checks, page buffers, per-session table states and the sorted page list. Failures are
 * checked by the message or code of the exception each call raises.
 */
#include "engine/disk/KDBPage.h"

#include <gtest/gtest.h>

#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBSortedPageList.h"

// The buffer starts filled with a non-zero byte, so any byte the encoder fails to write shows up
// in the comparison. A header with fields set is then round-tripped.
TEST(KDBPageHeaderTest, FreshHeaderBytes) {
  std::vector<uint8_t> page(40, 0xAA);
  KDBEncodePageHeader(TKDBDiskPageHeader{}, page.data());
  const std::vector<uint8_t> expected = {'K',  'D',  'B', 'P', 0, 0, 0, 0, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                         0,    0,    0,   0,   0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0,   0,   0, 0, 0, 0, 0,    0,    0,    0};
  EXPECT_EQ(page, expected);
  TKDBDiskPageHeader header;
  header.State = 0x01020304;
  header.PageType = ptTableBlob;
  header.NextPageNo = 77;
  header.ObjectID = 5;
  header.RecordPageNo = 9;
  header.RecordPageItemNo = 3;
  KDBEncodePageHeader(header, page.data());
  const TKDBDiskPageHeader decoded = KDBDecodePageHeader(page.data());
  EXPECT_EQ(decoded.State, 0x01020304);
  // The State's lowest byte lands at offset 4.
  EXPECT_EQ(page[4], 0x04);
  EXPECT_EQ(decoded.PageType, ptTableBlob);
  EXPECT_EQ(decoded.NextPageNo, 77);
  EXPECT_EQ(decoded.ObjectID, 5);
  EXPECT_EQ(decoded.RecordPageNo, 9);
  EXPECT_EQ(decoded.RecordPageItemNo, 3);
}

TEST(KDBPageHeaderTest, WrittenStampsCycleBelowTheReservedValues) {
  // The next stamp is state plus one up to 0x7FFFFFFC, which wraps to 0. Values above it and
  // negative values also go to 0, so written stamps stay in 0..0x7FFFFFFC.
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 1}, {41, 42}, {0x7FFFFFFB, 0x7FFFFFFC}, {0x7FFFFFFC, 0}, {0x7FFFFFFF, 0}, {-3, 0},
  };
  for (const auto& [state, next] : cases) EXPECT_EQ(KDBNextPageState(state), next) << state;
}

TEST(KDBPageHeaderTest, TypeNamesAndChecks) {
  EXPECT_EQ(PageTypeName(ptEAM), "EAM Page");
  EXPECT_EQ(PageTypeName(ptTableIndex), "TableIndex Page");
  EXPECT_EQ(KDBRaisedBy([] { PageTypeName(13); }).Message, "Unknown Page Type: (13) - Native error: 30382");
  EXPECT_EQ(
      KDBRaisedBy([] { CheckPageType(ptFileSystemDirectory, ptTableRecord, KDBErrSearchMapPageType); }).Message,
      "Wrong page type. Found 'FileSystemDirectory Page', but expecting: 'TableRecord Page' - Native error: 30423");
  // When the found and expected types match, nothing is raised and the code is 0.
  EXPECT_EQ(KDBRaisedBy([] { CheckPageType(ptPFS, ptPFS, KDBErrSearchMapPageType); }).Code, 0);
}

TEST(KDBPageTest, BuffersListsAndTheirErrors) {
  TTestFolder folder;
  std::recursive_mutex cSect;
  TKDBDiskPageManager manager(cSect);
  // With 512-byte pages the data size is 472, which leaves 40 bytes for the header.
  manager.CreateAndOpenDatabase(folder.File("a.kdbpr"), {}, 512);

  auto page = std::make_unique<TKDBPage>(&manager, 7);
  // Enlarging is refused before any buffer has been allocated.
  EXPECT_EQ(KDBRaisedBy([&] { page->EnlargePageBuffer(600); }).Message,
            "Invalid page buffer. Buffer is Nil - Native error: 20038");
  page->AllocPageBuffer();
  EXPECT_EQ(page->GetPageDataSize(), 472);
  page->GetPageData()[0] = 42;
  // 511 is below the current 512, so this is a shrink and is refused; growing to 600 keeps the
  // data already written.
  EXPECT_EQ(KDBRaisedBy([&] { page->EnlargePageBuffer(511); }).Message,
            "Invalid page modification - Native error: 20039");
  page->EnlargePageBuffer(600);
  EXPECT_EQ(page->GetPageData()[0], 42);

  int32_t state = 0;
  // A table state is unknown until it is set. States are kept per session ID, the system session's
  // -2 included.
  EXPECT_FALSE(page->GetTableState(3, state));
  page->SetTableState(3, 11);
  page->SetTableState(-2, 12);
  EXPECT_TRUE(page->GetTableState(3, state));
  EXPECT_EQ(state, 11);
  EXPECT_TRUE(page->GetTableState(-2, state));
  EXPECT_EQ(state, 12);

  TKDBSortedPageList list;
  // Deleting from an empty list and deleting a missing key raise different errors.
  EXPECT_EQ(KDBRaisedBy([&] { list.Delete(7); }).Message,
            "TSortedPageList.Delete - no elements in array! - Native error: 20165");
  EXPECT_EQ(KDBRaisedBy([&] { list.UpdateLRU(*page); }).Message, "Page not found - Native error: 20167");
  TKDBPage* inserted = list.Insert(std::move(page));
  list.Insert(std::make_unique<TKDBPage>(&manager, 3));
  // The list is sorted by page number, so page 3 comes first although it was inserted second.
  EXPECT_EQ(list.Items().front().Page->PageNo(), 3);
  EXPECT_EQ(list.Find(7), inserted);
  // OldestUnused gives the least recently touched page: page 7 at first, then page 3 once
  // UpdateLRU marks 7 as used.
  EXPECT_EQ(list.OldestUnused(), inserted);
  list.UpdateLRU(*inserted);
  EXPECT_EQ(list.OldestUnused()->PageNo(), 3);
  EXPECT_EQ(KDBRaisedBy([&] { list.Delete(5); }).Message,
            "TSortedPageList.Delete - element not found, key = 5, itemCount = 2 - Native error: 20166");
}
