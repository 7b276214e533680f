// kdb info and check on a file holding a table with rows, indexes and BLOB values, sound and
// damaged.

#include <gtest/gtest.h>

#include <map>

#include "KdbCliRuns.h"
#include "TestFolder.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBPageHeader.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/tables/KDBTableCheckerTestSupport.h"
#include "engine/tables/KDBTableTestSupport.h"

namespace {

class KdbTablesCli : public ::testing::Test {
 protected:
  void SetUp() override { FTable = KDBCreateCheckedTestTable(FPath); }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.dbpr");
  TKDBCheckedTestTable FTable;
};

TEST_F(KdbTablesCli, InfoShowsRowsIndexesAndPagesOfEachTable) {
  const TProcessResult info = Kdb({"info", FPath});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  EXPECT_TRUE(Contains(info.Out, "Tables (1):\n  Zboží (ID " + std::to_string(FTable.TableID) + "; ")) << info.Out;
  for (const std::string& line : std::vector<std::string>{"\n    " + std::to_string(FTable.Rows) + " rows\n", "\n    index ID (ID), unique: ",
                                 "\n    index Název (Název NO_CASE): ", "\n    pages: "})
    EXPECT_TRUE(Contains(info.Out, line)) << line << " missing in\n" << info.Out;
  EXPECT_FALSE(Contains(info.Out, "Problems:")) << info.Out;

  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Out;
  EXPECT_TRUE(Contains(check.Out, ": no problems found (")) << check.Out;
}

TEST_F(KdbTablesCli, CheckNotesPagesLeftTakenByAProgramStoppedBeforeItsCommit) {
  {
    TTableTestDatabase db(FPath);
    db.Files().PageManager().FreeSpaceManager()->GetPage(-1);
  }
  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Out;
  EXPECT_TRUE(Contains(check.Out, ": no problems found (")) << check.Out;
  EXPECT_TRUE(Contains(check.Out, "\nNote: 1 page is taken but holds nothing: a program was stopped before it "
                                  "committed what it had begun. No data is lost, only its space.\n"))
      << check.Out;
}

TEST_F(KdbTablesCli, CheckNamesADamagedTable) {
  // The row's record page now claims to belong to another object.
  std::vector<uint8_t> owner(4, 0xEE);
  PatchFileBytes(FPath, KDBCheckedTestPageOffset(FTable.SomeRow.PageNo) + 22, owner);
  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(Contains(check.Out, "Problem: Record page " + std::to_string(FTable.SomeRow.PageNo) +
                                      " of table 'Zboží' belongs to the object -286331154 instead of the table"))
      << check.Out;
  EXPECT_TRUE(Contains(check.Out, " problems found.\n")) << check.Out;

  const TProcessResult info = Kdb({"info", FPath});
  EXPECT_EQ(info.ExitCode, 0) << info.Err;
  EXPECT_TRUE(Contains(info.Out, " (kdb check lists them)\n")) << info.Out;
}

// Every command on a damaged file ends with an error message or a report: exit 0 or 1, never a
// signal, a sanitizer report or a hang.
TEST_F(KdbTablesCli, DamagedTableFilesNeverCrashTheCommands) {
  constexpr int32_t pageSize = TKDBCheckedTestTable::PageSize;
  const std::vector<uint8_t> sound = ReadFileBytes(FPath);
  const auto pages = static_cast<int32_t>((sound.size() - TKDBCheckedTestTable::FileOffsetOfPage0) / pageSize);

  std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
  for (int32_t page = 3; page < pages; page += 9) {
    const size_t length = KDBCheckedTestPageOffset(page) + static_cast<size_t>(page % 3) * 400;
    damaged.emplace_back("truncated to " + std::to_string(length),
                         std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(length)));
  }
  // One byte of each page, chosen by the page's type and taking turns among what matters on it:
  // a B-tree page's leaf flag, entry count and first entry; a record page's owner, slot bitmap
  // and first row; a BLOB page's item count, first stored size and stored bytes; else the type.
  const std::map<uint16_t, std::vector<size_t>> offsetsByType = {
      {ptTableIndex, {41, 54, 60}}, {ptTableRecord, {22, 40, 60}}, {ptTableBlob, {40, 48, 100}}};
  for (int32_t page = 0; page < pages; ++page) {
    const size_t start = static_cast<size_t>(KDBCheckedTestPageOffset(page));
    const auto found = offsetsByType.find(KDBGetLE<uint16_t>(sound.data() + start + 8));
    const size_t offset = found == offsetsByType.end() ? 8 : found->second[static_cast<size_t>(page) % 3];
    std::vector<uint8_t> bytes = sound;
    bytes[start + offset] ^= 0xFF;
    damaged.emplace_back("byte " + std::to_string(offset) + " of page " + std::to_string(page) + " flipped",
                         std::move(bytes));
  }

  ExpectCommandsSurviveDamage(FFolder.File("victim.dbpr"), damaged);
}

}  // namespace
