#include "engine/disk/KDBDatabaseFreeSpaceManager.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBDiskTestSupport.h"

namespace {

class KDBFreeSpaceTest : public ::testing::Test {
 protected:
  void Create(uint16_t pageSize = KDBDefaultPageSize) {
    FManager.CreateAndOpenDatabase(FPath, {}, pageSize);
    FFreeSpace = dynamic_cast<TKDBDatabaseFreeSpaceManager*>(FManager.FreeSpaceManager());
  }

  int32_t Total() const { return const_cast<TKDBDiskPageManager&>(FManager).GetDBHeader().TotalPageCount; }
  int32_t LastUsed() const { return const_cast<TKDBDiskPageManager&>(FManager).GetDBHeader().LastUsedPageNo; }

  // The page type and the first data byte of a page as the file holds them.
  std::pair<uint16_t, uint8_t> StoredPage(int32_t pageNo) const {
    const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    const size_t offset = 380 + static_cast<size_t>(pageNo) * FManager.GetPageSize();
    return {KDBGetLE<uint16_t>(bytes.data() + offset + 8), bytes[offset + 40]};
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("space.kdbpr");
  std::recursive_mutex FCSect;
  TKDBDiskPageManager FManager{FCSect};
  TKDBDatabaseFreeSpaceManager* FFreeSpace = nullptr;
};

}  // namespace

TEST_F(KDBFreeSpaceTest, FirstAllocationCreatesTheMaps) {
  Create();
  EXPECT_EQ(FFreeSpace->GetPage(-1), 2);
  EXPECT_EQ(Total(), 6);
  EXPECT_EQ(LastUsed(), 2);
  EXPECT_EQ(FileSizeOf(FPath), 380 + 6 * 4096);
  EXPECT_EQ(StoredPage(0), (std::pair<uint16_t, uint8_t>{ptPFS, 0b111})) << "PFS page: pages 0, 1 and 2 in use";
  EXPECT_EQ(StoredPage(1), (std::pair<uint16_t, uint8_t>{ptEAM, 1})) << "EAM page: extent 0 has free pages";
  for (const int32_t pageNo : {0, 1, 2}) EXPECT_TRUE(FFreeSpace->GetPageUsageFromPFS(pageNo)) << pageNo;
  EXPECT_FALSE(FFreeSpace->GetPageUsageFromPFS(3));
  EXPECT_EQ(FFreeSpace->GetPage(-1), 3);
}

TEST_F(KDBFreeSpaceTest, PlacementOfTheMapPages) {
  Create();
  // 4096-byte pages, 8 per extent: P = 32448, A = 129792 (a multiple of P).
  EXPECT_EQ(FFreeSpace->PFSPageNo(1), 32448);
  EXPECT_EQ(FFreeSpace->EAMPageNo(0), 1);
  EXPECT_EQ(FFreeSpace->EAMPageNo(1), 129793);
  for (const int32_t pageNo : {0, 1, 32448, 64896, 129792, 129793})
    EXPECT_TRUE(FFreeSpace->IsSystemPage(pageNo)) << pageNo;
  for (const int32_t pageNo : {2, 32447, 32449, 129794}) EXPECT_FALSE(FFreeSpace->IsSystemPage(pageNo)) << pageNo;
}

TEST_F(KDBFreeSpaceTest, GrowthInStepsAcrossManyMapPages) {
  // 64-byte pages: P = 192 pages per PFS page, A = 768 pages per EAM page.
  Create(64);
  std::set<int32_t> allocated;
  int32_t total = 0;
  for (int i = 0; i < 1700; ++i) {
    const int32_t before = Total();
    const int32_t pageNo = FFreeSpace->GetPage(-1);
    ASSERT_FALSE(FFreeSpace->IsSystemPage(pageNo)) << pageNo;
    ASSERT_TRUE(allocated.insert(pageNo).second) << "page " << pageNo << " handed out twice";
    total = Total();
    if (total != before) {
      const int32_t step = before == 0 ? 6 : std::max(before / 10, 8);
      EXPECT_GE(total - before, step) << "growth from " << before;
      EXPECT_LE(total - before, step + 2) << "growth from " << before << " only steps over map pages";
      ASSERT_FALSE(FFreeSpace->IsSystemPage(total - 1)) << "the file ends with a map page at " << total;
    }
  }
  EXPECT_EQ(*allocated.rbegin(), LastUsed());
  EXPECT_GT(total, 1536) << "the file reached the third EAM page";
  for (int32_t index = 0; index * 192 < total; ++index)
    EXPECT_EQ(StoredPage(FFreeSpace->PFSPageNo(index)).first, ptPFS) << "PFS page " << index;
  for (int32_t index = 0; index * 768 < total; ++index)
    EXPECT_EQ(StoredPage(FFreeSpace->EAMPageNo(index)).first, ptEAM) << "EAM page " << index;
  EXPECT_EQ(FFreeSpace->EAMPageNo(1), 769);

  // A released page in the middle is handed out again before the file grows (the free pages at
  // the end, in the last EAM page, go first).
  FFreeSpace->FreePage(500);
  int32_t pageNo = -1;
  while (pageNo != 500 && Total() == total) pageNo = FFreeSpace->GetPage(-1);
  EXPECT_EQ(pageNo, 500);
  EXPECT_EQ(Total(), total);
}

TEST_F(KDBFreeSpaceTest, ReleaseShrinksTheFileByWholeSteps) {
  Create();
  for (int32_t expected = 2; expected <= 13; ++expected) ASSERT_EQ(FFreeSpace->GetPage(-1), expected);
  ASSERT_EQ(Total(), 14);
  for (int32_t pageNo = 13; pageNo >= 7; --pageNo) {
    FFreeSpace->FreePage(pageNo);
    EXPECT_EQ(Total(), 14) << "fewer free pages at the end than one step (8) after freeing " << pageNo;
    EXPECT_EQ(LastUsed(), pageNo - 1);
  }
  FFreeSpace->FreePage(6);
  EXPECT_EQ(Total(), 6);
  EXPECT_EQ(LastUsed(), 5);
  EXPECT_EQ(FileSizeOf(FPath), 380 + 6 * 4096);

  // Freeing below the end leaves the file as it is.
  FFreeSpace->FreePage(3);
  EXPECT_EQ(Total(), 6);
  EXPECT_EQ(LastUsed(), 5);
  EXPECT_EQ(FFreeSpace->GetPage(-1), 3);
}

TEST_F(KDBFreeSpaceTest, ShrinkingNeverEndsTheFileOnAMapPage) {
  // 64-byte pages, 8 per extent: P = 192, A = 768, so EAM page 1 lies at page 769, right behind
  // PFS page 4. Filling 3041 pages grows the file to 3345; releasing its pages from the top then
  // cuts whole steps that would leave it ending on PFS page 4 once page 770 is free.
  Create(64);
  while (Total() <= 3041) FFreeSpace->GetPage(-1);
  ASSERT_EQ(Total(), 3345);
  for (int32_t pageNo = LastUsed(); pageNo >= 2; --pageNo) {
    if (FFreeSpace->IsSystemPage(pageNo)) continue;
    FFreeSpace->FreePage(pageNo);
    EXPECT_FALSE(FFreeSpace->IsSystemPage(Total() - 1))
        << "after freeing " << pageNo << " the file ends on map page " << Total() - 1;
    if (pageNo == 770) {
      int32_t again = -1;
      ASSERT_NO_THROW(again = FFreeSpace->GetPage(-1)) << "every map page the total implies is in the file";
      EXPECT_EQ(again, 770);
      FFreeSpace->FreePage(again);
    }
  }
  EXPECT_EQ(LastUsed(), -1);
  EXPECT_EQ(FFreeSpace->GetPage(-1), 2) << "the emptied file starts over";
}

TEST_F(KDBFreeSpaceTest, Refusals) {
  Create();
  FFreeSpace->GetPage(-1);
  const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
      {[&] { FFreeSpace->FreePage(4); }, "Page: 4 already free - Native error: 30427"},
      {[&] { FFreeSpace->FreePage(6); }, "Page: 6 cannot be addressed. TotalPageCount=6 - Native error: 30430"},
      {[&] { FFreeSpace->CheckPageNoForSystemPages(1); },
       "Cannot delete PFS or EAM page. PageNo=1 - Native error: 30434"},
  };
  for (const auto& [call, message] : refusals) EXPECT_EQ(KDBRaisedBy(call).Message, message);
  EXPECT_EQ(LastUsed(), 2) << "a refused release changes nothing";
  EXPECT_TRUE(FFreeSpace->GetPageUsageFromPFS(2));

  // A map page overwritten with something else is reported with the code of the step.
  PatchFileBytes(FPath, 380 + 8, {ptTableRecord, 0});
  EXPECT_EQ(KDBRaisedBy([&] { FFreeSpace->FreePage(2); }).Message,
            "Wrong page type. Found 'TableRecord Page', but expecting: 'PFS Page' - Native error: 30424");
}
