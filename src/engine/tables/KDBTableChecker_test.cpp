// The table checker on a sound file with rows, indexes and BLOB values, and on copies of it
// damaged one way each: every damage is named.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <random>

#include "TestFolder.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/tables/KDBTableChecker.h"
#include "engine/tables/KDBTableCheckerTestSupport.h"
#include "engine/tables/KDBTableTestSupport.h"

namespace {

// Holds the table checker's report and the file checker's report for one run.
struct TBothReports {
  TKDBTableCheckReport Tables;
  TKDBCheckReport File;
};

// Opens the file read-only and runs the table checker first. Its claimed pages are passed to the
// database checker, which can then tell a page claimed by a table from a lost one.
TBothReports CheckFile(const std::string& path) {
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect);
  bool multiUser = true, repairNeeded = false, readOnly = true;
  pageManager.OpenDatabase(path, {}, multiUser, false, repairNeeded, readOnly);
  TBothReports reports;
  reports.Tables = TKDBTableChecker(pageManager).Run();
  reports.File = TKDBDatabaseChecker(pageManager, &reports.Tables.ClaimedPages).Run();
  return reports;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class KDBTableCheckerTest : public ::testing::Test {
 protected:
  // Each test starts from a freshly built file.
  void SetUp() override { FTable = KDBCreateCheckedTestTable(FPath); }

  // Runs the step on the open table and commits what it changed.
  void WithOpenTable(const std::function<void(TKDBDiskTableData&, TTestCursor&)>& step) {
    TTableTestDatabase db(FPath);
    TTestCursor cursor(FTable.Name, db.SessionID());
    TKDBDiskTableData table(db.Files(), FTable.Name);
    table.OpenTable(cursor);
    step(table, cursor);
    // Changes are applied before the table is closed, so the step's work reaches the file.
    table.ApplyChanges(db.SessionID(), false);
    table.CloseTable(cursor);
  }
  // Reads the whole file on each call, so the value reflects every patch made so far.
  int32_t ReadInt32(int64_t offset) { return KDBGetLE<int32_t>(ReadFileBytes(FPath).data() + offset); }
  void WriteInt32(int64_t offset, int32_t value) {
    std::vector<uint8_t> bytes(4);
    KDBPutLE<int32_t>(bytes.data(), value);
    PatchFileBytes(FPath, offset, bytes);
  }
  // Where the page's data area begins: the page's file offset plus the disk page header.
  static int64_t DataOffset(int32_t pageNo) { return KDBCheckedTestPageOffset(pageNo) + KDBDiskPageHeaderSize; }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.kdb");
  TKDBCheckedTestTable FTable;
};

TEST_F(KDBTableCheckerTest, APageTakenButNeverWrittenIsLostSpaceUnlessSomethingClaimsIt) {
  int32_t taken = -1;
  {
    TTableTestDatabase db(FPath);
    // What a process killed before its commit leaves: a page taken from the maps, never written.
    taken = db.Files().PageManager().FreeSpaceManager()->GetPage(-1);
  }
  TBothReports reports = CheckFile(FPath);
  EXPECT_TRUE(reports.Tables.Sound()) << Joined(reports.Tables.Problems);
  EXPECT_TRUE(reports.File.Sound()) << Joined(reports.File.Problems);
  // The page is lost space, yet both reports are sound, because the tables' claims account for
  // every other page.
  EXPECT_EQ(reports.File.LostPages, std::vector<int32_t>{taken});

  // Without the tables' claims nobody can tell what the page is: it stays a problem.
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect);
  bool multiUser = true, repairNeeded = false, readOnly = true;
  pageManager.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
  // Without claims, the checker cannot tell the taken page from damage, so it names it as a
  // problem.
  EXPECT_EQ(Joined(TKDBDatabaseChecker(pageManager).Run().Problems),
            "Page " + std::to_string(taken) + " is in use but has no page signature.\n");

  // A page a table claims that holds nothing is damage, named as before.
  PatchFileBytes(FPath, KDBCheckedTestPageOffset(FTable.SomeRow.PageNo), std::vector<uint8_t>(4, 0));
  reports = CheckFile(FPath);
  EXPECT_NE(Joined(reports.File.Problems).find("Page " + std::to_string(FTable.SomeRow.PageNo) +
                                               " is in use but has no page signature."),
            std::string::npos);
  // And with a table that cannot be followed whole, no page can be called lost.
  EXPECT_TRUE(reports.File.LostPages.empty());
  // With the claims incomplete, the page taken earlier is reported again as a page without a
  // signature.
  EXPECT_NE(Joined(reports.File.Problems).find("Page " + std::to_string(taken) + " is in use but has no page signature."),
            std::string::npos);
}

TEST_F(KDBTableCheckerTest, SoundFileHasNoProblemsAndEveryTablePageIsClaimed) {
  // The item number tells a value on pages of its own from one on a shared page.
  ASSERT_EQ(FTable.LargeBlob.PageItemNo, KDBLargeBlobItemNo);
  ASSERT_NE(FTable.SmallBlob.PageItemNo, KDBLargeBlobItemNo);
  const TBothReports reports = CheckFile(FPath);
  EXPECT_TRUE(reports.Tables.Sound()) << Joined(reports.Tables.Problems);
  EXPECT_TRUE(reports.File.Sound()) << Joined(reports.File.Problems);
  EXPECT_TRUE(reports.Tables.ClaimedPages.Complete);
  // Every page a table claims is counted among the file's table data pages, and no others are.
  EXPECT_EQ(static_cast<int32_t>(reports.Tables.ClaimedPages.Owners.size()), reports.File.TableDataPages);

  ASSERT_EQ(reports.Tables.Tables.size(), 1u);
  const TKDBCheckedTable& table = reports.Tables.Tables[0];
  EXPECT_EQ(table.Name, "Zboží");
  EXPECT_EQ(table.RowCount, FTable.Rows);
  ASSERT_EQ(table.Indexes.size(), 2u);
  EXPECT_EQ(table.Indexes[0].Columns, "ID");
  EXPECT_TRUE(table.Indexes[0].Unique);
  // The columns text joins each field name with its option.
  EXPECT_EQ(table.Indexes[1].Columns, "Název NO_CASE");
  EXPECT_GT(table.Indexes[0].Pages, 1);  // a tree of more than one level
  EXPECT_GT(table.RecordPages, 1);
  EXPECT_GT(table.BlobPages, 4);
  EXPECT_EQ(table.BlobPageIndexPages, 1);
  EXPECT_EQ(table.FilePages, 3);
}

// Large values of every length around the one whose page list no longer fits its last page:
// the list runs on into the next page as one run of bytes, a number split between the two.
TEST_F(KDBTableCheckerTest, LargeValuesWhosePageListCrossesIntoAnotherPageAreSound) {
  // The BLOB page count before the new values, as a baseline.
  const int32_t pagesBefore = CheckFile(FPath).Tables.Tables.at(0).BlobPages;
  std::mt19937 random(8074);
  int32_t valuePages = 0;
  WithOpenTable([&](TKDBDiskTableData& table, TTestCursor& cursor) {
    // 111 sizes from 1880 to 1990 inclusive, so valuePages ends at 222.
    for (int32_t size = 1880; size <= 1990; ++size) {
      cursor.NewRow(table);
      // IDs 2880 to 2990 stay clear of the 1 to 150 already in the unique index.
      KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "ID", std::to_string(1000 + size));
      std::string noise(static_cast<size_t>(size), '\0');
      for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
      KDBSetBlob(table, cursor, "Foto", noise);
      ASSERT_TRUE(table.InsertRecord(cursor));
      // Each value must read back whole before the file is checked.
      ASSERT_EQ(KDBGetBlob(table, cursor, "Foto"), noise);
      valuePages += 2;  // each fills a page and part of another; its list fits or spills over
    }
    table.ClearBLOBFieldsInRecordBuffer(cursor.RecordBuffer.data(), true);
  });
  const TBothReports reports = CheckFile(FPath);
  EXPECT_TRUE(reports.Tables.Sound()) << Joined(reports.Tables.Problems);
  EXPECT_TRUE(reports.File.Sound()) << Joined(reports.File.Problems);
  // Strictly greater: the pages holding the page lists must be counted on top of the two value
  // pages each.
  EXPECT_GT(reports.Tables.Tables.at(0).BlobPages, pagesBefore + valuePages) << "list pages counted too";
  EXPECT_EQ(static_cast<int32_t>(reports.Tables.ClaimedPages.Owners.size()), reports.File.TableDataPages);
}

TEST_F(KDBTableCheckerTest, EveryDamageIsNamed) {
  // Formats a record as the checker's messages name it, so that the expected texts can be built.
  const auto name = [](TKDBPageItemID recordID) {
    return "(page " + std::to_string(recordID.PageNo) + ", slot " + std::to_string(recordID.PageItemNo) + ")";
  };
  const std::string row = name(FTable.SomeRow);
  const std::string largeValue = "The value of field 'Foto' in record " + name(FTable.LargeBlobRow) + " of table 'Zboží'";
  struct TDamage {
    std::string Name;
    std::function<void()> Do;
    std::string Named;
  };
  const std::vector<TDamage> damages = {
      {"a row missing from the indexes",
       [&] {
         WithOpenTable([&](TKDBDiskTableData& table, TTestCursor& cursor) {
           std::vector<uint8_t> stored(static_cast<size_t>(table.RecordBufferSize()));
           ASSERT_TRUE(table.ReadRecordForKey(cursor.SessionID, FTable.SomeRow, stored.data()));
           // Removes only the row's index entries; the record stays, so the checker finds a row no
           // entry names.
           table.IndexManager().DeleteRecord(cursor.SessionID, stored.data(), FTable.SomeRow);
         });
       },
       "Record " + row + " of table 'Zboží' is missing from index 'ID'."},
      {"an index entry pointing at a deleted row",
       [&] {
         WithOpenTable([&](TKDBDiskTableData& table, TTestCursor& cursor) {
           // Removes only the record; the index entries stay and now name a row that is gone.
           table.RecordManager().DeleteRecord(cursor.SessionID, FTable.SomeRow);
         });
       },
       "The index 'Název' of table 'Zboží' has an entry for record " + row + ", which holds no row."},
      {"a record page of another object",
       [&] { WriteInt32(KDBCheckedTestPageOffset(FTable.SomeRow.PageNo) + 22, FTable.TableID + 100); },
       "Record page " + std::to_string(FTable.SomeRow.PageNo) + " of table 'Zboží' belongs to the object " +
           std::to_string(FTable.TableID + 100) + " instead of the table (" + std::to_string(FTable.TableID) +
           ")."},
      {"a wrong row count",
       [&] {
         // Behind the internal file header: N, N counters, the table state, the row count.
         const int64_t offset = DataOffset(FTable.MostUpdatedPageNo) + 10 + 4 + 8 * FTable.FieldCount + 4;
         // Raises the stored count by one, so the file counts Rows + 1 against the page index's
         // Rows.
         WriteInt32(offset, ReadInt32(offset) + 1);
       },
       "The record page index of table 'Zboží' counts " + std::to_string(FTable.Rows) +
           " rows, but the table's most-updated file counts " + std::to_string(FTable.Rows + 1) + "."},
      {"a broken page list of a large value",
       [&] {
         const int64_t first = DataOffset(FTable.LargeBlob.PageNo);
         // The value's first page holds the page number of its list at byte 22 and the list's
         // offset at byte 26.
         const int32_t listPage = ReadInt32(first + 22);
         const int32_t listOffset = KDBGetLE<uint16_t>(ReadFileBytes(FPath).data() + first + 26);
         // The two numbers must lie within one data area, so the second one is not split across
         // pages.
         ASSERT_LE(listOffset + 8, TKDBCheckedTestTable::PageSize - KDBDiskPageHeaderSize);
         // Overwrites the list's second page number with one far beyond the end of the file.
         WriteInt32(DataOffset(listPage) + listOffset + 4, 0x7FFF0000);
       },
       largeValue + " names page 2147418112, which is outside the file."},
      {"a flipped byte in a compressed value",
       [&] {
         // Byte 152 of the value's first data area. XOR with 0x10 flips one bit, which the
         // decompression must then reject.
         const int64_t offset = DataOffset(FTable.LargeBlob.PageNo) + 32 + 20 + 100;
         std::vector<uint8_t> bytes = ReadFileBytes(FPath);
         PatchFileBytes(FPath, offset, {static_cast<uint8_t>(bytes[static_cast<size_t>(offset)] ^ 0x10)});
       },
       largeValue + " cannot be read: "},
  };
  // The sound bytes are saved once and written back before each damage, so each damage is checked
  // alone.
  const std::vector<uint8_t> sound = ReadFileBytes(FPath);
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    WriteFileBytes(FPath, sound);
    damage.Do();
    const TBothReports reports = CheckFile(FPath);
    const std::string problems = Joined(reports.Tables.Problems);
    // Each expected text has to appear somewhere among the table checker's problems; other
    // problems may be reported too.
    EXPECT_NE(problems.find(damage.Named), std::string::npos) << problems;
  }
}

}  // namespace
