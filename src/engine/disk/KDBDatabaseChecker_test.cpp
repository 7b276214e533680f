// The database checker against files damaged in known ways.

#include "engine/disk/KDBDatabaseChecker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBSystemFilesTestSupport.h"

namespace {

// PageOffset puts page n at KFirstPage + n × KPageSize, e.g. page 4 at 380 + 4 × 512 = 2428.
// KPageSize must match the size passed to KDBCreateTestDatabase.
constexpr uint16_t KPageSize = 512;
constexpr int64_t KFirstPage = 380;

int64_t PageOffset(int32_t pageNo) { return KFirstPage + static_cast<int64_t>(pageNo) * KPageSize; }

// Little-endian bytes for patching 32-bit fields such as next-page links and file sizes.
std::vector<uint8_t> LE32(int32_t value) {
  std::vector<uint8_t> bytes(4);
  KDBPutLE(bytes.data(), value);
  return bytes;
}

class KDBDatabaseCheckerTest : public ::testing::Test {
 protected:
  // Connects once only to learn the tables' start pages and the header's page count. The cases
  // below patch bytes at those pages.
  void SetUp() override {
    // pages: 0 PFS, 1 EAM, 2 directory, 3 sessions, 4 table list, then per table metadata,
    // most-updated and locks
    KDBCreateTestDatabase(FPath, KPageSize, 20, {"EAN", "EAX"});
    std::recursive_mutex cSect;
    TKDBDiskDatabaseFiles database(cSect, FPath, {});
    bool multiUser = false, repairNeeded = false;
    database.ConnectSession(multiUser, repairNeeded);
    FTables = database.TableList().Items();
    FTotalPages = database.PageManager().GetDBHeader().TotalPageCount;
  }

  // Opened read-only and multi-user, the way a checker works beside running processes.
  TKDBCheckReport Check() {
    std::recursive_mutex cSect;
    TKDBDiskPageManager pageManager(cSect);
    bool multiUser = true, repairNeeded = false, readOnly = true;
    pageManager.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
    return TKDBDatabaseChecker(pageManager).Run();
  }

  // Rewrites one bit of the bitmap that starts 40 bytes into page 0, least significant bit first.
  // Page 11, for instance, is bit 3 of byte 41. The whole file is read and written back.
  void SetPFSBit(int32_t pageNo, bool used) {
    std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    uint8_t& byte = bytes[PageOffset(0) + 40 + pageNo / 8];
    byte = static_cast<uint8_t>(used ? byte | (1 << (pageNo % 8)) : byte & ~(1 << (pageNo % 8)));
    WriteFileBytes(FPath, bytes);
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("check.kdb");
  std::vector<TKDBTableListItem> FTables;
  int32_t FTotalPages = 0;
};

// Six pages come before the tables: PFS, EAM, directory, session slots and the table list's two.
// Each of the two tables adds three files of one page each.
TEST_F(KDBDatabaseCheckerTest, SoundFileHasNoProblemsAndCountsItsPages) {
  const TKDBCheckReport report = Check();
  EXPECT_TRUE(report.Sound()) << report.Problems.front();
  EXPECT_EQ(report.PagesInFile, FTotalPages);
  EXPECT_EQ(report.UsedPages, 6 + 3 * 2);  // the table list of two entries takes two pages
  EXPECT_EQ(report.UsedPages + report.FreePages, FTotalPages);
}

// Each case starts from the sound bytes, so damages never add up. It expects its text somewhere
// among all the problems, since one damage can set off several.
TEST_F(KDBDatabaseCheckerTest, DescribesEachDamage) {
  struct TCase {
    std::string Damage;
    std::function<void()> Apply;
    std::string Expected;
  };
  const TKDBTableListItem& ean = FTables[0];
  // The patches use the page layout these messages bear out: page type at 8, next-page link at 10,
  // file size at 41 (uncompressed size at 45), data from 50.
  const std::vector<TCase> cases = {
      {"slot file page marked free", [&] { SetPFSBit(3, false); }, "Page 3 of the session slots file is marked free."},
      {"same page in two files", [&] { PatchFileBytes(FPath, PageOffset(4) + 10, LE32(3)); },
       "Page 3 belongs both to the session slots file and to the table list."},
      {"chain loop", [&] { PatchFileBytes(FPath, PageOffset(4) + 10, LE32(4)); },
       "The table list: its page chain loops back to page 4."},
      {"wrong page type",
       [&] { PatchFileBytes(FPath, PageOffset(ean.MetaDataFilePageNo) + 8, {ptTableMostUpdated, 0}); },
       "Page " + std::to_string(ean.MetaDataFilePageNo) +
           " of the metadata file of table 'EAN' has the page type 9 instead of 8 (TableMetaData Page)."},
      {"truncated", [&] { std::filesystem::resize_file(FPath, PageOffset(FTotalPages - 1)); },
       "The file is truncated: the header counts " + std::to_string(FTotalPages) + " pages, but the file holds only " +
           std::to_string(FTotalPages - 1) + " whole pages."},
      {"interrupted commit", [&] { PatchFileBytes(FPath, 42, {1}); },
       "The database was not closed cleanly: a commit was interrupted (write state 1)."},
      {"directory size", [&] { PatchFileBytes(FPath, PageOffset(2) + 41, {7, 0, 0, 0, 7, 0, 0, 0}); },
       "The system directory's 7 bytes are not a whole number of 5-byte entries."},
      {"duplicate name", [&] { PatchFileBytes(FPath, PageOffset(4) + 50 + 272 + 3, {'n'}); },
       "The table list holds the table name 'EAn' twice."},
      {"damaged compressed metadata",
       [&] { PatchFileBytes(FPath, PageOffset(ean.MetaDataFilePageNo) + 50 + 3, {0x12, 0x34, 0x56}); },
       "The metadata file of table 'EAN': its zlib compressed contents do not decompress to 1500 bytes."},
      {"locks file size", [&] { PatchFileBytes(FPath, PageOffset(ean.LocksFilePageNo) + 41, LE32(200)); },
       "The locks file of table 'EAN' has 200 bytes, but 20 connections need 240."},
      {"page in use beyond the last used one", [&] { SetPFSBit(FTotalPages - 1, true); },
       "is in use beyond the header's last used page"},
      {"directory without the table list",
       [&] { PatchFileBytes(FPath, PageOffset(2) + 50 + 5, {9}); },
       "The system directory lists a file of unknown type 9 at page 4."},
      {"full extent with a free page", [&] { SetPFSBit(ean.LocksFilePageNo, false); },
       "marks them all in use, but page " + std::to_string(ean.LocksFilePageNo) + " is free"},
  };
  // Taken once after SetUp, before any damage, and written back before every case.
  const std::vector<uint8_t> sound = ReadFileBytes(FPath);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Damage);
    WriteFileBytes(FPath, sound);
    c.Apply();
    const TKDBCheckReport report = Check();
    std::string all;
    for (const std::string& problem : report.Problems) all += problem + "\n";
    EXPECT_NE(all.find(c.Expected), std::string::npos) << all;
  }
}

// Adds a table list page and commits it without linking it into any chain. It is then in use with
// an internal file's type, yet no file walks to it, and it must be the only problem found.
TEST_F(KDBDatabaseCheckerTest, FindsPagesInUseThatNoFileClaims) {
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect);
  bool multiUser = false, repairNeeded = false, readOnly = false;
  pageManager.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
  int32_t lost = -1;
  {
    // The guard's scope ends before ApplyChanges, so the page is released before the commit.
    TKDBPageGuard page = TKDBPageGuard::Add(pageManager, 0, ptTableList);
    lost = page->PageNo();
  }
  pageManager.ApplyChanges(0);
  pageManager.CloseDatabase();
  const TKDBCheckReport report = Check();
  ASSERT_EQ(report.Problems.size(), 1u);
  EXPECT_EQ(report.Problems[0], "Page " + std::to_string(lost) +
                                    " is in use with the page type 6 (TableList Page) but belongs to no file.");
}

}  // namespace
