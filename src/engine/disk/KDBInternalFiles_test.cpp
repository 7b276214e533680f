// Internal files over page chains: transacted files through the page cache (with compression),
// direct-access files in the file itself, the system directory and the table list.

#include <gtest/gtest.h>

#include <filesystem>

#include "KDBRaised.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBInternalDBDirectAccessFile.h"
#include "engine/disk/KDBInternalDBTransactedAccessFile.h"

namespace {

constexpr uint16_t KSmallPageSize = 512;  // data area 472 bytes: files span pages quickly
// The page header is 40 bytes, as the offsets of 40 used in the tests below show.
constexpr int32_t KDataSize = KSmallPageSize - KDBDiskPageHeaderSize;
constexpr int32_t KSession = 0;

// The i / 251 term shifts the repeating i * 7 sequence every 251 bytes, so bytes read from the
// wrong offset or page differ from the expected ones.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

class KDBInternalFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Page size 512, then the pages per extent and the maximum connections, in the order the later
    // test passes the named defaults.
    TKDBDiskDatabaseFiles::CreateDatabase(FPath, {}, KSmallPageSize, 8, 500);
    FPageManager = Open();
  }

  // Each call gives a separate page manager on the same file, used as another connection that sees
  // only what reached the file.
  std::unique_ptr<TKDBDiskPageManager> Open() {
    auto manager = std::make_unique<TKDBDiskPageManager>(FCSect);
    bool multiUser = false, repairNeeded = false, readOnly = false;
    manager->OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
    return manager;
  }

  // The file offset of a byte of a page.
  int64_t Offset(int32_t pageNo, int32_t offsetInPage) const {
    return FPageManager->GetPageFileOffset(pageNo) + offsetInPage;
  }

  // Reads the file itself, so only committed or direct writes are seen; offset 10 of the page
  // header holds NextPageNo.
  int32_t NextPageOnDisk(int32_t pageNo) const {
    const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    return KDBGetLE<int32_t>(bytes.data() + Offset(pageNo, 10));
  }

  // The page's bit in PFS page 0, as the file holds it.
  bool UsedInMaps(int32_t pageNo) const {
    const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    // Byte pageNo / 8 of page 0's data area, bit pageNo % 8: page 19 is bit 3 of byte 2.
    return (bytes[Offset(0, KDBDiskPageHeaderSize + pageNo / 8)] >> (pageNo % 8)) & 1;
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("files.kdb");
  std::recursive_mutex FCSect;
  std::unique_ptr<TKDBDiskPageManager> FPageManager;
};

// ---- transacted files ------------------------------------------------------------------------

TEST_F(KDBInternalFilesTest, TransactedFileSpansPagesAndIsSeenByOthersOnlyAfterCommit) {
  TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
  const int32_t start = file.CreateFile(KSession);
  // (3 * 472 + 10 + 471) / 472 = 4 pages.
  const std::vector<uint8_t> data = Pattern(3 * KDataSize);
  file.WriteFile(KSession, data.data(), 0, acaNone, static_cast<int32_t>(data.size()));
  EXPECT_EQ(file.ReadWholeFile(KSession, true), data);  // the writer sees its own pages

  // The commit is what makes the pages reach the file, so the second manager can read them.
  FPageManager->ApplyChanges(KSession);
  auto other = Open();
  TKDBInternalDBTransactedAccessFile reader(*other, ptTableMetaData);
  reader.OpenFile(start);
  EXPECT_EQ(reader.GetSize(KSession), static_cast<int32_t>(data.size()));
  EXPECT_EQ(reader.ReadWholeFile(KSession, true), data);

  // (3 D + 10) bytes need four pages, linked in order and ending with -1.
  int32_t pageNo = start;
  int32_t pages = 0;
  for (; pageNo != -1; pageNo = NextPageOnDisk(pageNo)) ++pages;
  EXPECT_EQ(pages, 4);
}

TEST_F(KDBInternalFilesTest, ShrinkingCutsTheChainAndFreesTheSurplusPagesAtCommit) {
  TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
  const int32_t start = file.CreateFile(KSession);
  // 944 bytes take 3 pages; the 472 bytes written next take 2, so the third page becomes surplus.
  const std::vector<uint8_t> big = Pattern(2 * KDataSize);
  file.WriteFile(KSession, big.data(), 0, acaNone, static_cast<int32_t>(big.size()));
  FPageManager->ApplyChanges(KSession);
  const int32_t second = NextPageOnDisk(start);
  const int32_t third = NextPageOnDisk(second);
  ASSERT_NE(third, -1);

  const std::vector<uint8_t> small = Pattern(KDataSize);  // two pages
  file.WriteFile(KSession, small.data(), 0, acaNone, static_cast<int32_t>(small.size()));
  // The surplus page is only removed with the commit, so the file still marks it used.
  EXPECT_TRUE(UsedInMaps(third));  // not before the commit
  FPageManager->ApplyChanges(KSession);
  EXPECT_EQ(NextPageOnDisk(second), -1);
  EXPECT_FALSE(UsedInMaps(third));
  EXPECT_EQ(file.ReadWholeFile(KSession, true), small);

  // Growing again appends fresh pages behind the new last page.
  file.WriteFile(KSession, big.data(), 0, acaNone, static_cast<int32_t>(big.size()));
  FPageManager->ApplyChanges(KSession);
  EXPECT_EQ(file.ReadWholeFile(KSession, true), big);
}

TEST_F(KDBInternalFilesTest, RollbackKeepsTheCommittedContents) {
  TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
  file.CreateFile(KSession);
  const std::vector<uint8_t> first = Pattern(100);
  file.WriteFile(KSession, first.data(), 0, acaNone, 100);
  FPageManager->ApplyChanges(KSession);
  const std::vector<uint8_t> second = Pattern(2 * KDataSize);
  file.WriteFile(KSession, second.data(), 0, acaNone, static_cast<int32_t>(second.size()));
  // Cancelling drops the uncommitted two-page write, including its resize, and the committed 100
  // bytes come back.
  FPageManager->CancelChanges(KSession);
  EXPECT_EQ(file.ReadWholeFile(KSession, true), first);
}

TEST_F(KDBInternalFilesTest, CompressedFilesKeepAlgorithmAndSizesAndReadBackPlain) {
  // Compressible text: the stored size must be far below the plain size.
  std::string text;
  for (int i = 0; i < 400; ++i) text += "field " + std::to_string(i % 7) + " of table metadata; ";
  const auto* plain = reinterpret_cast<const uint8_t*>(text.data());
  const auto size = static_cast<int32_t>(text.size());
  // Each pair gives the algorithm and its mode: zlib at levels 1 and 9, bzip2 with block size 9;
  // each round uses a new file.
  for (const auto& [algorithm, mode] : {std::pair{acaZLIB, uint8_t{1}}, {acaZLIB, uint8_t{9}}, {acaBZIP, uint8_t{9}}}) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
    file.CreateFile(KSession);
    file.WriteFile(KSession, plain, mode, algorithm, size);
    int32_t stored = 0, uncompressed = 0;
    bool reloaded = false;
    TKDBCompressionAlgorithm found = acaNone;
    file.GetFileSize(KSession, stored, true, reloaded, found, uncompressed);
    EXPECT_EQ(found, algorithm);
    EXPECT_EQ(uncompressed, size);
    EXPECT_LT(stored, size / 4);
    std::vector<uint8_t> head(10);
    // Reading 10 bytes still decompresses the whole stored stream and copies only the first 10
    // bytes.
    file.ReadFile(KSession, head.data(), true, 10);
    EXPECT_EQ(std::string(head.begin(), head.end()), text.substr(0, 10));
    const std::vector<uint8_t> all = file.ReadWholeFile(KSession, true);
    EXPECT_EQ(std::string(all.begin(), all.end()), text);
  }
}

TEST_F(KDBInternalFilesTest, ZlibLevelReachesTheCompressor) {
  const std::vector<uint8_t> data = Pattern(4000);
  int32_t storedSize[2] = {};
  for (int i = 0; i < 2; ++i) {
    TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
    file.CreateFile(KSession);
    // The mode is handed to zlib as the level; level 0 stores the data without packing, so framing
    // makes the result larger than the input.
    file.WriteFile(KSession, data.data(), i == 0 ? 0 : 9, acaZLIB, 4000);
    int32_t uncompressed = 0;
    bool reloaded = false;
    TKDBCompressionAlgorithm algorithm = acaNone;
    file.GetFileSize(KSession, storedSize[i], true, reloaded, algorithm, uncompressed);
  }
  // Level 0 stores the bytes, level 9 packs them.
  EXPECT_GT(storedSize[0], 4000);
  EXPECT_LT(storedSize[1], storedSize[0]);
}

TEST_F(KDBInternalFilesTest, TransactedFileErrors) {
  TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
  std::vector<uint8_t> buffer(600);
  auto closedText = [](const std::string& operation) {
    return "Cannot perform this operation (" + operation + ") on closed internal file - Native error: 30389";
  };
  // Each closed-file error carries the name its method passes to CheckOpened; SetFileSize names
  // itself SetSize.
  EXPECT_EQ(KDBRaisedBy([&] { file.GetSize(KSession); }), (TKDBRaised{30389, closedText("GetSize")}));
  EXPECT_EQ(KDBRaisedBy([&] { file.SetFileSize(KSession, 1, acaNone, 1); }), (TKDBRaised{30389, closedText("SetSize")}));
  EXPECT_EQ(KDBRaisedBy([&] { file.ReadFile(KSession, buffer.data(), true, 1); }), (TKDBRaised{30389, closedText("ReadFile")}));
  EXPECT_EQ(KDBRaisedBy([&] { file.WriteFile(KSession, buffer.data(), 0, acaNone, 1); }), (TKDBRaised{30389, closedText("WriteFile")}));
  EXPECT_EQ(KDBRaisedBy([&] { file.LockFile(); }), (TKDBRaised{30389, closedText("LockFile")}));
  EXPECT_EQ(KDBRaisedBy([&] { file.UnlockFile(); }), (TKDBRaised{30389, closedText("UnlockFile")}));
  // InitFileHeader has its own check and error instead of CheckOpened.
  EXPECT_EQ(KDBRaisedBy([&] { file.InitFileHeader(KSession); }), (TKDBRaised{20301, "Invalid page number - Native error: 20301"}));

  const int32_t start = file.CreateFile(KSession);
  EXPECT_EQ(KDBRaisedBy([&] { file.CreateFile(KSession); }), (TKDBRaised{30383, "Cannot create Internal file. File already exists. StartPageNo=" + std::to_string(start) +
                     " - Native error: 30383"}));
  // The empty header's uncompressed size of 0 is not below a count of 0, so no error.
  file.ReadFile(KSession, buffer.data(), true, 0);  // nothing to read in an empty file: fine
  EXPECT_EQ(KDBRaisedBy([&] { file.ReadFile(KSession, buffer.data(), true, 1); }), (TKDBRaised{30387, "Cannot Read internal file. FileSize=0. ReadSize=1 - Native error: 30387"}));
  // 600 bytes take 2 pages; the commit must come first so the other manager finds the start page.
  file.WriteFile(KSession, buffer.data(), 0, acaNone, 600);
  FPageManager->ApplyChanges(KSession);
  EXPECT_TRUE(file.LockFile());
  auto other = Open();
  // The lock taken by one manager is seen by another opened on the same file.
  EXPECT_TRUE(other->IsPageByteLocked(start, 0));
  EXPECT_TRUE(file.UnlockFile());
}

TEST_F(KDBInternalFilesTest, DamagedChainsAndContentsRaiseTheirErrors) {
  TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
  const int32_t start = file.CreateFile(KSession);
  // 472 bytes plus the 10-byte header take 2 pages.
  std::vector<uint8_t> data = Pattern(KDataSize);  // two pages
  file.WriteFile(KSession, data.data(), 0, acaNone, static_cast<int32_t>(data.size()));
  FPageManager->ApplyChanges(KSession);
  // Offset 10 of the page header is NextPageNo; -1 makes the start page the whole chain.
  PatchFileBytes(FPath, Offset(start, 10), {0xFF, 0xFF, 0xFF, 0xFF});  // cut the chain after page 1

  auto damaged = Open();
  TKDBInternalDBTransactedAccessFile reader(*damaged, ptTableMetaData);
  reader.OpenFile(start);
  // The header still claims 472 bytes, but the lone start page holds 472 - 10 = 462.
  EXPECT_EQ(KDBRaisedBy([&] { reader.ReadWholeFile(KSession, true); }), (TKDBRaised{30388, "Cannot Read internal file. Expected bytes=472. Obtained bytes=462 - Native error: 30388"}));
  // The same size needs 2 pages and the old size 2 as well, so the missing link at index 1 raises
  // 20300 in ResizeChain.
  EXPECT_EQ(KDBRaisedBy([&] { reader.WriteFile(KSession, data.data(), 0, acaNone, static_cast<int32_t>(data.size())); }), (TKDBRaised{20300, "Error getting 1-th table file page. Probably database is corrupted and needs repair. - "
                        "Native error: 20300"}));
  // Drops whatever the failed write left in that session.
  damaged->CancelChanges(KSession);

  // A size far beyond the whole database file is refused without taking that much memory.
  PatchFileBytes(FPath, Offset(start, 41), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F});
  auto huge = Open();
  TKDBInternalDBTransactedAccessFile hugeReader(*huge, ptTableMetaData);
  hugeReader.OpenFile(start);
  // ReadWholeFile sees the uncompressed size above StoredBytesLimit and raises the short read
  // without allocating that size.
  EXPECT_EQ(KDBRaisedBy([&] { hugeReader.ReadWholeFile(KSession, true); }).Code, 30388);
}

TEST_F(KDBInternalFilesTest, DamagedCompressedContentsRaise20189) {
  TKDBInternalDBTransactedAccessFile file(*FPageManager, ptTableMetaData);
  const int32_t start = file.CreateFile(KSession);
  const std::vector<uint8_t> data(2000, 'x');
  file.WriteFile(KSession, data.data(), 6, acaZLIB, 2000);
  FPageManager->ApplyChanges(KSession);
  // Overwrites four bytes inside the compressed stream, four bytes after its start in the data
  // area, so decompression fails or gives the wrong length.
  PatchFileBytes(FPath, Offset(start, 40 + 10 + 4), {0x00, 0x11, 0x22, 0x33});

  auto damaged = Open();
  TKDBInternalDBTransactedAccessFile reader(*damaged, ptTableMetaData);
  reader.OpenFile(start);
  EXPECT_EQ(KDBRaisedBy([&] { reader.ReadWholeFile(KSession, true); }), (TKDBRaised{20189, "Table file decompression error. Possible table corruption - Native error: 20189"}));
}

// ---- direct-access files ---------------------------------------------------------------------

TEST_F(KDBInternalFilesTest, DirectFileBytesLiveWhereTheLayoutSays) {
  TKDBInternalDBDirectAccessFile file(*FPageManager, ptTableLocks);
  // (2 * 472 + 10 + 471) / 472 = 3 pages.
  const int32_t size = 2 * KDataSize;  // (2 D + 10) bytes: three pages
  const int32_t start = file.CreateFile(size);
  // The chain is committed before the first direct write.
  FPageManager->ApplyChanges(KDBSystemSessionID);
  ASSERT_EQ(file.FilePages().size(), 3u);

  // Position D - 10 is the first byte of the second page, at offset 40.
  const int32_t boundary = KDataSize - 10;
  const std::vector<uint8_t> bytes = {0xA1, 0xB2, 0xC3};
  // Byte 461 lands on the last byte of page 0 (offset 511), bytes 462 and 463 on offsets 40 and 41
  // of page 1.
  file.WriteBuffer(bytes.data(), 3, boundary - 1);
  const std::vector<uint8_t> onDisk = ReadFileBytes(FPath);
  EXPECT_EQ(onDisk[Offset(file.FilePages()[0], KSmallPageSize - 1)], 0xA1);
  EXPECT_EQ(onDisk[Offset(file.FilePages()[1], 40)], 0xB2);
  EXPECT_EQ(onDisk[Offset(file.FilePages()[1], 41)], 0xC3);

  // Another handle opens the file from its start page and sees the bytes at once.
  auto other = Open();
  TKDBInternalDBDirectAccessFile reader(*other, ptTableLocks);
  reader.OpenFile(start);
  EXPECT_EQ(reader.GetSize(), size);
  EXPECT_EQ(reader.FilePages(), file.FilePages());
  std::vector<uint8_t> read(3);
  reader.ReadBuffer(read.data(), 3, boundary - 1);
  EXPECT_EQ(read, bytes);

  // A lock on a file byte is the lock on its place in the page.
  EXPECT_TRUE(file.LockByte(boundary));
  EXPECT_TRUE(other->IsPageByteLocked(file.FilePages()[1], 40));
  EXPECT_TRUE(reader.IsByteLocked(boundary));
  // The lock is held through the first manager, so the second cannot take it.
  EXPECT_FALSE(reader.LockByte(boundary));
  // The locked byte lies inside this range.
  EXPECT_TRUE(reader.IsRegionLocked(0, size));  // spans all three pages
  // The range starts just past the locked byte.
  EXPECT_FALSE(reader.IsRegionLocked(boundary + 1, size - boundary - 1));
  EXPECT_FALSE(reader.IsRegionLocked(boundary, 0));
  EXPECT_TRUE(file.UnlockByte(boundary));
  EXPECT_FALSE(reader.IsByteLocked(boundary));
}

TEST_F(KDBInternalFilesTest, DirectFileErrors) {
  TKDBInternalDBDirectAccessFile file(*FPageManager, ptTableLocks);
  std::vector<uint8_t> buffer(16);
  // Every operation on a closed direct file raises 20156 with its own name.
  for (const char* operation : {"GetSize", "DirectReadBuffer", "DirectWriteBuffer", "LockFile", "UnlockFile",
                                "LockByte", "UnlockByte", "IsByteLocked", "IsRegionLocked"}) {
    const TKDBRaised raised = KDBRaisedBy([&] {
      const std::string name = operation;
      if (name == "GetSize") file.GetSize();
      if (name == "DirectReadBuffer") file.ReadBuffer(buffer.data(), 1, 0);
      if (name == "DirectWriteBuffer") file.WriteBuffer(buffer.data(), 1, 0);
      if (name == "LockFile") file.LockFile();
      if (name == "UnlockFile") file.UnlockFile();
      if (name == "LockByte") file.LockByte(0);
      if (name == "UnlockByte") file.UnlockByte(0);
      if (name == "IsByteLocked") file.IsByteLocked(0);
      if (name == "IsRegionLocked") file.IsRegionLocked(0, 1);
    });
    EXPECT_EQ(raised.Code, 20156);
    EXPECT_EQ(raised.Message, std::string("Cannot perform this operation (") + operation +
                                  ") on closed internal file - Native error: 20156");
  }
  const int32_t start = file.CreateFile(100);
  FPageManager->ApplyChanges(KDBSystemSessionID);
  EXPECT_EQ(KDBRaisedBy([&] { file.CreateFile(100); }), (TKDBRaised{20157, "Cannot create Internal file. File already exists. StartPageNo=" + std::to_string(start) +
                     " - Native error: 20157"}));
  // 90 + 16 = 106 passes the 100-byte size.
  EXPECT_EQ(KDBRaisedBy([&] { file.WriteBuffer(buffer.data(), 16, 90); }), (TKDBRaised{20158, "Cannot write after end of file. FileSize=100. Position=90, Count=16 - Native error: 20158"}));
  EXPECT_EQ(KDBRaisedBy([&] { file.ReadBuffer(buffer.data(), 1, 101); }), (TKDBRaised{20159, "Seek position bigger then file size. FileSize=100. Position=101 - Native error: 20159"}));
  // Byte 100 is the end position: LocatePosition accepts it, LocateByte refuses it.
  EXPECT_EQ(KDBRaisedBy([&] { file.LockByte(100); }).Code, 20159);

  TKDBInternalDBDirectAccessFile wrongType(*FPageManager, ptActiveSessionList);
  // The page found is of the file's type ptTableLocks, the type expected is ptActiveSessionList.
  EXPECT_EQ(KDBRaisedBy([&] { wrongType.OpenFile(start); }), (TKDBRaised{20155, "Invalid PageType found: 7 but expecting: 5 - Native error: 20155"}));
}

TEST_F(KDBInternalFilesTest, DirectFileWithAShortChainIsLimitedToItsFirstPage) {
  TKDBInternalDBDirectAccessFile file(*FPageManager, ptTableLocks);
  // 3 * 472 bytes take 4 pages; cutting the link after the start page leaves 472 - 10 = 462 bytes.
  const int32_t start = file.CreateFile(3 * KDataSize);
  FPageManager->ApplyChanges(KDBSystemSessionID);
  PatchFileBytes(FPath, Offset(start, 10), {0xFF, 0xFF, 0xFF, 0xFF});
  TKDBInternalDBDirectAccessFile reader(*FPageManager, ptTableLocks);
  reader.OpenFile(start);
  EXPECT_EQ(reader.GetSize(), KDataSize - 10);
  EXPECT_EQ(reader.FilePages(), std::vector<int32_t>{start});

  // A chain that leads back to itself is refused instead of walked for ever.
  PatchFileBytes(FPath, Offset(start, 10), {static_cast<uint8_t>(start), 0, 0, 0});
  EXPECT_EQ(KDBRaisedBy([&] { reader.OpenFile(start); }).Code, 30710);
}

// ---- the system directory and the table list -------------------------------------------------

TEST(KDBSystemFiles, NewDatabaseHasTheDirectoryAtPageTwoWithSessionsThenTables) {
  TTestFolder folder;
  const std::string path = folder.File("new.kdb");
  TKDBDiskDatabaseFiles::CreateDatabase(path, {}, KDBDefaultPageSize, KDBDefaultPageCountInExtent,
                                        KDBDefaultMaxConnections);
  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, path, {});
  bool multiUser = true, repairNeeded = true;
  // Both flags are passed in by reference and changed by the call; repairNeeded must come back
  // false.
  database.ConnectSession(multiUser, repairNeeded);
  EXPECT_FALSE(repairNeeded);
  const auto& items = database.SystemDirectory().Items();
  // The list of active sessions sits at page 3 and the table list at page 4.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].FileID, dbftActiveSessionsList);
  EXPECT_EQ(items[0].FirstPageNo, 3);
  EXPECT_EQ(items[1].FileID, dbftTablesList);
  EXPECT_EQ(items[1].FirstPageNo, 4);
  EXPECT_EQ(database.MaxSessionCount(), 500);
  EXPECT_TRUE(database.GetTablesList(0).empty());
  EXPECT_EQ(database.PageManager().GetDBHeader().TotalPageCount, 6);
}

TEST_F(KDBInternalFilesTest, SystemDirectoryMustStartAtPageTwo) {
  TKDBSystemDirectory directory(*FPageManager);  // page 2 is taken already
  // The next page added would get this number, not 2, since page 2 already holds the directory.
  const int32_t nextPage = FPageManager->GetDBHeader().LastUsedPageNo + 1;
  EXPECT_EQ(KDBRaisedBy([&] { directory.CreateDirectory(); }), (TKDBRaised{30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=" + std::to_string(nextPage) +
                     ". Real PageNo=2. - Native error: 30392"}));
  // Drops the page the failed CreateDirectory added in the system session.
  FPageManager->CancelChanges(KDBSystemSessionID);
}

TEST(KDBSystemFiles, CreateRefusesConnectionCountsBelowOne) {
  TTestFolder folder;
  EXPECT_EQ(KDBRaisedBy([&] { TKDBDiskDatabaseFiles::CreateDatabase(folder.File("x.kdb"), {}, 4096, 8, 0); }), (TKDBRaised{30715, "Invalid maximum number of connections 0 - Native error: 30715"}));
  // A refused creation leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(folder.File("x.kdb")));
}

TEST_F(KDBInternalFilesTest, TableListKeepsTablesInOrderAndComparesNamesByAsciiCase) {
  FPageManager.reset();  // a single-user connection wants the file to itself
  TKDBDiskDatabaseFiles database(FCSect, FPath, {});
  bool multiUser = false, repairNeeded = false;
  const int32_t session = database.ConnectSession(multiUser, repairNeeded);
  // The numbers are the table number, then the locks, most updated and metadata page numbers, in
  // the order FindTableInList gives them back.
  database.AddTableToList(session, 11, "příjem", 21, 31, 41);
  database.AddTableToList(session, 12, "EAN", 22, 32, 42);
  database.AddTableToList(session, 13, "Registrační číslo", 23, 33, 43);
  // "ean" differs from "EAN" only in ASCII case, so it counts as the same name.
  EXPECT_EQ(KDBRaisedBy([&] { database.AddTableToList(session, 14, "ean", 1, 2, 3); }), (TKDBRaised{30395, "Cannot create table. Table 'ean' already exists - Native error: 30395"}));
  // Only ASCII letters fold: "Ř" and "ř" are different names.
  database.AddTableToList(session, 15, "PŘÍJEM", 25, 35, 45);
  int32_t id = 0, locks = 0, mostUpdated = 0, metadata = 0;
  // The lookup folds ASCII case too, so "ean" finds "EAN".
  database.FindTableInList(session, "ean", id, locks, mostUpdated, metadata);
  EXPECT_EQ(std::vector<int32_t>({id, locks, mostUpdated, metadata}), std::vector<int32_t>({12, 22, 32, 42}));

  database.RemoveTableFromList(session, "EAN");
  database.RenameTableInList(session, "PŘÍJEM", "archiv");
  // The ASCII letters P, J, E, M fold while ř and í match exactly, so "PříJEM" is the same name as
  // "příjem".
  EXPECT_EQ(KDBRaisedBy([&] { database.RenameTableInList(session, "archiv", "PříJEM"); }), (TKDBRaised{30714, "Cannot rename table. Table 'PříJEM' already exists - Native error: 30714"}));
  // A rename that only changes the case of the table's own name is allowed.
  database.RenameTableInList(session, "archiv", "Archiv");
  EXPECT_EQ(KDBRaisedBy([&] { database.FindTableInList(session, "EAN", id, locks, mostUpdated, metadata); }), (TKDBRaised{30396, "Table 'EAN' not exists. - Native error: 30396"}));
  EXPECT_EQ(KDBRaisedBy([&] { database.RemoveTableFromList(session, "EAN"); }), (TKDBRaised{30405, "Table 'EAN' not exists. - Native error: 30405"}));
  EXPECT_EQ(KDBRaisedBy([&] { database.RenameTableInList(session, "EAN", "X"); }), (TKDBRaised{30397, "Table 'EAN' not exists. - Native error: 30397"}));
  // A 256-byte name does not fit between the length byte and the table number at offset 256 of a
  // stored item.
  EXPECT_EQ(KDBRaisedBy([&] { database.AddTableToList(session, 16, std::string(256, 'n'), 1, 2, 3); }).Code, 30713);
  database.PageManager().ApplyChanges(session);

  // Another connection reads the committed list; the last table went into the freed place.
  std::recursive_mutex otherSect;
  TKDBDatabaseOpenOptions readOnly;
  readOnly.ReadOnly = true;
  TKDBDiskDatabaseFiles reopened(otherSect, FPath, readOnly);
  // A connection must connect a session before it can read the table list.
  EXPECT_EQ(KDBRaisedBy([&] { reopened.GetTablesList(0); }).Code, 30717);
  bool otherMultiUser = false;
  reopened.ConnectSession(otherMultiUser, repairNeeded);
  // The tables come back in the order they were added, with EAN gone and the rename applied.
  EXPECT_EQ(reopened.GetTablesList(0), std::vector<std::string>({"příjem", "Registrační číslo", "Archiv"}));
}

TEST(KDBSystemFiles, TableListItemsHaveTheirStoredLayout) {
  const std::vector<uint8_t> bytes = KDBEncodeTableList({{"EAN", 7, 100, 200, 300}});
  // One item is 1 length byte, 255 name bytes and four int32 numbers: 1 + 255 + 16 = 272.
  ASSERT_EQ(bytes.size(), 272u);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "EAN");
  EXPECT_EQ(KDBGetLE<int32_t>(&bytes[256]), 7);
  EXPECT_EQ(KDBGetLE<int32_t>(&bytes[260]), 100);  // metadata
  EXPECT_EQ(KDBGetLE<int32_t>(&bytes[264]), 200);  // most updated
  EXPECT_EQ(KDBGetLE<int32_t>(&bytes[268]), 300);  // locks
  const std::vector<TKDBTableListItem> decoded = KDBDecodeTableList(bytes);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].TableName, "EAN");
  EXPECT_EQ(decoded[0].LocksFilePageNo, 300);
}

}  // namespace
