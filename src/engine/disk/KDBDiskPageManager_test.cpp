/*
 * Tests for the disk page manager, run against a real file in a fresh test folder per test. They
 * cover the byte layout of a new file, rejection of files that are not databases, commit and
 * rollback per session, page isolation between sessions, the shared page cache, synchronising with
 * another manager over the same file in multi-user mode, lock bytes, object IDs and file errors.
 * Every manager in a test shares the fixture's recursive mutex. The helpers write text at the
 * start of a page's data through page guards and read it back up to the first zero byte.
 */
#include "engine/disk/KDBDiskPageManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDatabaseFreeSpaceManager.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBPageGuard.h"

namespace {

// Bytes of the fixed areas of a file created by this engine.
constexpr int64_t KDBHeaderLockByte = 360;
// The three lock bytes at 358 to 360 fall inside the "lock bytes and reserved" range checked by
// the new-file test. The object-ID lock byte at 376 is the same offset as the stored last object
// ID.
constexpr int64_t KDBTablesLockByte = 359;
constexpr int64_t KDBFreeSpaceLockByte = 358;
constexpr int64_t KDBObjectIDLockByte = 376;
// Also the size of a freshly created file, because the fixed areas end here. Page N starts at 380
// + N * page size.
constexpr int64_t KDBFirstPageOffset = 380;

// FFolder is declared before FPath, so it exists when FPath is initialised from it; reordering
// these members would break that.
class KDBDiskPageManagerTest : public ::testing::Test {
 protected:
  // Creates the file at FPath and leaves it open. The caller must close it or let the pointer
  // destroy it before the test opens the file again.
  std::unique_ptr<TKDBDiskPageManager> Created(uint16_t pageSize = KDBDefaultPageSize) {
    auto manager = std::make_unique<TKDBDiskPageManager>(FCSect);
    manager->CreateAndOpenDatabase(FPath, {}, pageSize);
    return manager;
  }

  // OpenDatabase takes its flags by reference and may change them. The repair flag is passed back
  // through the optional pointer, and the read-only flag is dropped.
  std::unique_ptr<TKDBDiskPageManager> Opened(bool multiUser, bool* repairNeeded = nullptr) {
    auto manager = std::make_unique<TKDBDiskPageManager>(FCSect);
    bool repair = false;
    bool readOnly = false;
    manager->OpenDatabase(FPath, {}, multiUser, false, repair, readOnly);
    if (repairNeeded) *repairNeeded = repair;
    return manager;
  }

  // A new page of the session holding the text, not yet committed.
  static int32_t AddTextPage(TKDBDiskPageManager& manager, int32_t sessionID, const std::string& text) {
    // The page stays uncommitted and private to the session until ApplyChanges or CancelChanges.
    // The guard gives the page back when this function returns.
    TKDBPageGuard page = TKDBPageGuard::Add(manager, sessionID, ptTableRecord);
    std::memcpy(page->GetPageData(), text.data(), text.size());
    return page->PageNo();
  }

  static void SetText(TKDBDiskPageManager& manager, int32_t sessionID, int32_t pageNo, const std::string& text) {
    // The page must be marked dirty, or the change does not become a session change to commit or
    // roll back.
    TKDBPageGuard page = TKDBPageGuard::Get(manager, sessionID, pageNo, true, ptTableRecord);
    std::memcpy(page->GetPageData(), text.data(), text.size());
    page->SetIsDirty(true);
  }

  // With synchronize false, the cached copy is used without checking the file. strnlen caps the
  // text at the page data size when no zero byte is found.
  static std::string TextOf(TKDBDiskPageManager& manager, int32_t sessionID, int32_t pageNo, bool synchronize = true) {
    TKDBPageGuard page = TKDBPageGuard::Get(manager, sessionID, pageNo, synchronize, ptTableRecord);
    const auto* data = reinterpret_cast<const char*>(page->GetPageData());
    return std::string(data, strnlen(data, page->GetPageDataSize()));
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("test.kdbpr");
  std::recursive_mutex FCSect;
};

}  // namespace

TEST_F(KDBDiskPageManagerTest, NewFileHasTheFixedAreas) {
  Created()->CloseDatabase();
  const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
  // 380 is KDBFirstPageOffset: a new file holds the fixed areas and no page at all.
  ASSERT_EQ(bytes.size(), 380u) << "the fixed areas and no page";
  struct TField {
    const char* Name;
    size_t Offset;
    std::vector<uint8_t> Expected;
  };
  const std::vector<TField> fields = {
      {"Signature", 0, std::vector<uint8_t>(KDBSignature, KDBSignature + 16)},
      {"HeaderSize", 16, {76, 0}},
      {"Version 6.05", 18, {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x18, 0x40}},
      {"PageSize", 26, {0x00, 0x10}},
      {"PageCountInExtent", 28, {8, 0}},
      {"TotalPageCount", 30, {0, 0, 0, 0}},
      {"LastUsedPageNo", 34, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"State", 38, {0, 0, 0, 0}},
      {"WriteChangesState", 42, {2}},
      {"Encrypted", 43, {0}},
      {"Reserved", 44, std::vector<uint8_t>(32, 0)},
      {"CryptoHeaderSize", 76, {0x18, 0x01}},
      {"CryptoAlgorithm, CryptoMode, ControlBlock, CRC, reserved", 78, std::vector<uint8_t>(278, 0)},
      {"LockedByteSize", 356, {20, 0}},
      {"lock bytes and reserved", 358, std::vector<uint8_t>(18, 0)},
      {"last object ID", 376, {0, 0, 0, 0}},
  };
  // Each field is compared as a slice of Expected.size() bytes from its offset, so the table must
  // cover only offsets below 380.
  for (const TField& field : fields)
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + field.Offset, bytes.begin() + field.Offset + field.Expected.size()),
              field.Expected)
        << field.Name;
}

TEST_F(KDBDiskPageManagerTest, ReopenReadsTheHeaderBack) {
  // A 1024-byte page leaves 1024 - 40 = 984 data bytes, so each page reserves 40 bytes ahead of
  // its data.
  auto created = Created(1024);
  const int32_t pageNo = AddTextPage(*created, 0, "kept");
  created->ApplyChanges(0);
  created->CloseDatabase();

  bool repairNeeded = true;
  auto manager = Opened(false, &repairNeeded);
  EXPECT_FALSE(repairNeeded);
  EXPECT_FALSE(manager->ReadOnly());
  EXPECT_EQ(manager->GetPageSize(), 1024);
  EXPECT_EQ(manager->GetPageDataSize(), 1024 - 40);
  EXPECT_EQ(manager->GetDBHeader().Version, 6.05);
  EXPECT_EQ(manager->GetDBHeader().PageCountInExtent, 8);
  EXPECT_EQ(manager->GetDBHeader().TotalPageCount, 6);
  EXPECT_EQ(manager->GetDBHeader().LastUsedPageNo, pageNo);
  // State is 1 after exactly one commit that had changes.
  EXPECT_EQ(manager->GetDBHeader().State, 1);
  EXPECT_EQ(TextOf(*manager, 0, pageNo), "kept");
  bool multiUser = false;
  bool readOnly = false;
  // Opening again on a manager that is already open is refused, even for the same path.
  EXPECT_EQ(KDBRaisedBy([&] { manager->OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly); }).Message,
            "Error - database file " + FPath + " is in use. - Native error: 10462");
}

TEST_F(KDBDiskPageManagerTest, OpenRefusesWhatIsNotADatabase) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    int32_t Code;
    std::string Message;
  };
  Created()->CloseDatabase();
  const std::vector<uint8_t> database = ReadFileBytes(FPath);
  std::vector<uint8_t> wrongCipherSize = database;
  // Overwrites the crypto header size at offset 76 with 300, which no longer matches the fixed
  // layout.
  KDBPutLE<int16_t>(wrongCipherSize.data() + 76, 300);
  std::vector<uint8_t> tinyPages = database;
  // A page size of 40 equals the per-page reserve seen above, leaving 0 data bytes.
  KDBPutLE<uint16_t>(tinyPages.data() + 26, 40);
  const std::string text = "This is a plain text file and no database at all.";
  // A file too short for a signature, or with the wrong one, fails with 10470 and shows its first
  // 16 bytes. A file with a good signature but bad fixed areas fails with 20237.
  const std::vector<TCase> cases = {
      {"text file", std::vector<uint8_t>(text.begin(), text.end()), 10470,
       "Invalid file format. Found signature: 'This is a plain ', expected: 'KDBSTORAGEENGINE' - Native error: 10470"},
      {"empty file",
       {},
       10470,
       "Invalid file format. Found signature: '', expected: 'KDBSTORAGEENGINE' - Native error: 10470"},
      {"fixed areas cut short", std::vector<uint8_t>(database.begin(), database.begin() + 370), 20237,
       "Invalid database format - Native error: 20237"},
      {"inconsistent cipher header size", wrongCipherSize, 20237, "Invalid database format - Native error: 20237"},
      {"page size without room for data", tinyPages, 20237, "Invalid database format - Native error: 20237"},
  };
  for (const TCase& test : cases) {
    WriteFileBytes(FPath, test.Bytes);
    TKDBDiskPageManager manager(FCSect);
    bool multiUser = false;
    bool repairNeeded = false;
    bool readOnly = false;
    const TKDBRaised raised =
        KDBRaisedBy([&] { manager.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly); });
    EXPECT_EQ(raised.Code, test.Code) << test.Name;
    EXPECT_EQ(raised.Message, test.Message) << test.Name;
    // CloseDatabase must be callable after a failed open, because the same manager type is reused
    // in the loop.
    manager.CloseDatabase();
  }
}

TEST_F(KDBDiskPageManagerTest, FileCutInsideThePagesOpensButMissingPagesCannotBeRead) {
  auto created = Created();
  const int32_t first = AddTextPage(*created, 0, "first");
  const int32_t second = AddTextPage(*created, 0, "second");
  created->ApplyChanges(0);
  created->CloseDatabase();
  // Keeps only 100 bytes of the second page. With a 4096-byte page and second = 3, the file ends
  // at 380 + 3 * 4096 + 100 = 12768.
  std::filesystem::resize_file(FPath, KDBFirstPageOffset + int64_t{second} * KDBDefaultPageSize + 100);

  auto manager = Opened(false);
  EXPECT_EQ(TextOf(*manager, 0, first), "first");
  EXPECT_EQ(KDBRaisedBy([&] { TextOf(*manager, 0, second); }).Message,
            "Error reading database file page. Page No: " + std::to_string(second) + ", type 10 - Native error: 20299");
}

TEST_F(KDBDiskPageManagerTest, HeaderBehindOtherBytesIsFoundAndUsed) {
  auto created = Created();
  const int32_t pageNo = AddTextPage(*created, 0, "shifted");
  created->ApplyChanges(0);
  created->CloseDatabase();
  // Puts 1000 'z' bytes in front of a complete database file.
  std::vector<uint8_t> bytes(1000, 'z');
  const std::vector<uint8_t> database = ReadFileBytes(FPath);
  bytes.insert(bytes.end(), database.begin(), database.end());
  WriteFileBytes(FPath, bytes);

  auto manager = Opened(false);
  EXPECT_EQ(manager->OffsetToDBHeader(), 1000);
  // Every fixed offset moves by 1000: the first page starts at 1000 + 380 = 1380.
  EXPECT_EQ(manager->OffsetToFirstPage(), 1380);
  EXPECT_EQ(TextOf(*manager, 0, pageNo), "shifted");
  EXPECT_EQ(manager->GetNextObjectID(), 1);
  // The object-ID counter is written at 1000 + 376 = 1376. It holds 1 after the first ID is handed
  // out.
  EXPECT_EQ(ReadFileBytes(FPath)[1376], 1) << "the counter lives behind the shifted areas";
}

TEST_F(KDBDiskPageManagerTest, CommitMarksTheHeaderAndAFailedCommitLeavesTheFileAsItWas) {
  auto manager = Created();
  const int32_t pageNo = AddTextPage(*manager, 0, "first");
  manager->ApplyChanges(0);
  TKDBDBHeader header = FileDBHeader(FPath);
  EXPECT_EQ(header.State, 1);
  EXPECT_EQ(header.WriteChangesState, 2);

  // A commit with no session changes leaves State at 1, so State counts only commits that wrote
  // something.
  manager->ApplyChanges(0);
  EXPECT_EQ(FileDBHeader(FPath).State, 1) << "nothing to commit, nothing written";

  // Two sessions both free the same page: the second commit fails in the middle of writing.
  manager->RemovePage(0, pageNo);
  // Session 1 frees the page that session 0 has already freed. Its commit therefore fails partway
  // through writing.
  manager->RemovePage(1, pageNo);
  manager->ApplyChanges(0);
  EXPECT_EQ(FileDBHeader(FPath).State, 2);
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  // The bytes and journal checks show that the rollback journal restored the file and was then
  // deleted. The failing session's changes are dropped too.
  EXPECT_EQ(KDBRaisedBy([&] { manager->ApplyChanges(1); }).Code, 30427);
  EXPECT_EQ(ReadFileBytes(FPath), before) << "what the failed commit wrote is undone";
  EXPECT_FALSE(std::filesystem::exists(TKDBRollbackJournal::FileNameFor(FPath)));
  EXPECT_FALSE(manager->HasSessionChanges(1));
  manager->CloseDatabase();

  bool repairNeeded = false;
  Opened(false, &repairNeeded);
  EXPECT_FALSE(repairNeeded);
}

TEST_F(KDBDiskPageManagerTest, ACommitIntoAFileDeletedOrReplacedUnderItIsRefused) {
  // Runs once with the file simply deleted and once with a different file written at the same
  // path.
  for (const bool replaced : {false, true}) {
    auto manager = Created();
    AddTextPage(*manager, 0, "kept");
    std::filesystem::remove(FPath);
    if (replaced) WriteFileBytes(FPath, std::vector<uint8_t>(4096, 'x'));
    // In both runs the manager notices the path no longer holds the file it opened and refuses
    // with 30720.
    EXPECT_EQ(KDBRaisedBy([&] { manager->ApplyChanges(0); }).Code, 30720) << (replaced ? "replaced" : "deleted");
    // The uncommitted page must be cancelled first, because CloseDatabase refuses to close with
    // non-committed pages.
    manager->CancelChanges(0);
    manager->CloseDatabase();
    if (replaced) {
      // The refused commit wrote nothing into the replacement file.
      EXPECT_EQ(ReadFileBytes(FPath), std::vector<uint8_t>(4096, 'x')) << "the new file is untouched";
    }
  }
}

TEST_F(KDBDiskPageManagerTest, RefusedCommitLeavesTheFileClean) {
  auto manager = Created();
  // The guard keeps the new page in use, and a page in use cannot be written.
  TKDBPageGuard held = TKDBPageGuard::Add(*manager, 0, ptTableRecord);
  EXPECT_EQ(KDBRaisedBy([&] { manager->ApplyChanges(0); }).Message, "Cannot write used page - Native error: 20086");
  // The refusal happens before the file is marked: WriteChangesState keeps the value a finished
  // commit leaves.
  EXPECT_EQ(FileDBHeader(FPath).WriteChangesState, 2);
  held.Release();
  manager->ApplyChanges(0);
  EXPECT_EQ(FileDBHeader(FPath).State, 1);
}

TEST_F(KDBDiskPageManagerTest, ChangesArePrivateToTheSessionUntilCommit) {
  auto manager = Created();
  const int32_t pageNo = AddTextPage(*manager, 0, "old");
  manager->ApplyChanges(0);

  SetText(*manager, 0, pageNo, "new");
  EXPECT_EQ(TextOf(*manager, 0, pageNo), "new");
  // Session 1 reads the committed copy, because session 0's dirty page is private to it.
  EXPECT_EQ(TextOf(*manager, 1, pageNo), "old");
  {
    // Session 1 still holds its copy while session 0 commits.
    TKDBPageGuard stale = TKDBPageGuard::Get(*manager, 1, pageNo, true, ptTableRecord);
    manager->ApplyChanges(0);
    // The pinned copy is not changed under its holder by the other session's commit.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stale->GetPageData()), 3), "old");
  }
  // Once session 1's guard is released, its next read sees the committed text.
  EXPECT_EQ(TextOf(*manager, 1, pageNo), "new");
  EXPECT_EQ(TextOf(*manager, 0, pageNo), "new");
}

TEST_F(KDBDiskPageManagerTest, RollbackDiscardsChangesAndAddedPages) {
  auto manager = Created();
  const int32_t kept = AddTextPage(*manager, 0, "committed");
  manager->ApplyChanges(0);
  SetText(*manager, 0, kept, "discarded");
  const int32_t added = AddTextPage(*manager, 0, "added");
  // Removing an existing page is also a session change, so the rollback must undo the removal.
  manager->RemovePage(0, kept);
  manager->CancelChanges(0);

  EXPECT_FALSE(manager->HasSessionChanges(0));
  EXPECT_EQ(TextOf(*manager, 0, kept), "committed");
  auto* freeSpace = dynamic_cast<TKDBDatabaseFreeSpaceManager*>(manager->FreeSpaceManager());
  // The kept page is still marked used in the free-space map after the rollback.
  EXPECT_TRUE(freeSpace->GetPageUsageFromPFS(kept));
  EXPECT_FALSE(freeSpace->GetPageUsageFromPFS(added)) << "the added page went back to the free-space map";
  // The added page keeps the removed state, as it does when a page is added and removed before a
  // commit.
  EXPECT_EQ(manager->InternalReadPageState(added), KDBPageStateRemoved);
}

// A change larger than the memory a session may hold: the pages it adds go to the file ahead of
// the commit, the pages it changes stay private, and a rollback still takes everything back.
TEST_F(KDBDiskPageManagerTest, ALargeChangeWritesItsNewPagesAheadAndStillCommitsOrRollsBackWhole) {
  auto manager = Created(1024);
  // Per the comment, a limit of 0 is raised to 64 dirty pages.
  manager->SetDirtyBytesLimit(0);  // the least: 64 pages
  const int32_t existing = AddTextPage(*manager, 0, "before");
  manager->ApplyChanges(0);
  // The first pass rolls the change back and the second commits it, both over the same committed
  // page.
  for (const bool commit : {false, true}) {
    SetText(*manager, 0, existing, commit ? "after!" : "undone");
    std::vector<int32_t> added;
    for (int i = 0; i < 500; ++i) added.push_back(AddTextPage(*manager, 0, "page " + std::to_string(i)));
    // 500 pages are added, yet no more than 64 + 1 dirty pages are held at once: added pages are
    // written out early instead.
    EXPECT_LE(manager->PeakDirtyPageCount(), 64 + 1);
    EXPECT_EQ(TextOf(*manager, 1, existing), "before") << "another session sees no change before the commit";
    EXPECT_EQ(TextOf(*manager, 0, added[3]), "page 3");  // the session reads back what it wrote early
    auto* freeSpace = dynamic_cast<TKDBDatabaseFreeSpaceManager*>(manager->FreeSpaceManager());
    if (!commit) {
      manager->CancelChanges(0);
      // Rolling back frees every page that was written early, not just the ones still in memory.
      for (const int32_t pageNo : added) ASSERT_FALSE(freeSpace->GetPageUsageFromPFS(pageNo)) << pageNo;
      EXPECT_EQ(TextOf(*manager, 0, existing), "before");
      continue;
    }
    manager->ApplyChanges(0);
    // The manager is destroyed before the same file is opened again, so the reopened data comes
    // from the file.
    manager.reset();
    manager = Opened(false);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(TextOf(*manager, 0, added[size_t(i)]), "page " + std::to_string(i));
    EXPECT_EQ(TextOf(*manager, 0, existing), "after!");
  }
}

TEST_F(KDBDiskPageManagerTest, PageAddedAndRemovedInOneSessionIsFreedAtCommit) {
  auto manager = Created();
  const int32_t pageNo = AddTextPage(*manager, 0, "short-lived");
  manager->RemovePage(0, pageNo);
  manager->ApplyChanges(0);
  auto* freeSpace = dynamic_cast<TKDBDatabaseFreeSpaceManager*>(manager->FreeSpaceManager());
  // The page never reached another session, so it is freed rather than kept. It is left neither
  // cached nor marked in the free-space map.
  EXPECT_FALSE(freeSpace->GetPageUsageFromPFS(pageNo));
  EXPECT_EQ(manager->SharedPages().Find(pageNo), nullptr);
  EXPECT_EQ(manager->InternalReadPageState(pageNo), KDBPageStateRemoved);
}

TEST_F(KDBDiskPageManagerTest, GetPageRules) {
  auto created = Created();
  const int32_t pageNo = AddTextPage(*created, 0, "x");
  created->ApplyChanges(0);
  created->CloseDatabase();
  auto manager = Opened(false);
  // The type is checked when the page is read from the file.
  EXPECT_EQ(KDBRaisedBy([&] { manager->GetPage(0, pageNo, true, ptTableIndex); }).Message,
            "Invalid page type. Possible data corruption. Expecting type 12, but found 10 - Native error: 20153");
  // A page that fails the type check is not cached, so a later read goes to the file again.
  EXPECT_EQ(manager->SharedPages().Find(pageNo), nullptr) << "a page of the wrong type is not cached";

  TKDBPage* first = manager->GetPage(0, pageNo, true, ptTableRecord);
  // KDBAnyPageType skips the type check. A second get by the same session returns the same cached
  // object and raises its use count to 2.
  TKDBPage* second = manager->GetPage(0, pageNo, true, KDBAnyPageType);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->UseCount(), 2);
  // While one session holds the page, any other session's get is refused.
  EXPECT_EQ(KDBRaisedBy([&] { manager->GetPage(1, pageNo, true, ptTableRecord); }).Message,
            "Page is used by other session - Native error: 20090");
  // Unlike the held added page earlier, held pages with no changes do not block a commit.
  EXPECT_EQ(KDBRaisedBy([&] { manager->ApplyChanges(0); }).Code, 0) << "nothing changed";
  // Each successful get needs its own PutPage: here two puts bring the use count from 2 to 0.
  manager->PutPage(first);
  manager->PutPage(second);
  EXPECT_EQ(manager->GetPage(1, pageNo, true, ptTableRecord)->UseCount(), 1);
  // Gives back session 1's page, found through the cache because no pointer was kept.
  manager->PutPage(manager->SharedPages().Find(pageNo));

  const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
      {[&] { manager->GetPage(-1, pageNo, true, ptTableRecord); }, "Invalid Session ID - Native error: 20186"},
      {[&] { manager->GetPage(0, 0, true, ptPFS); }, "Cannot delete PFS or EAM page. PageNo=0 - Native error: 30434"},
      {[&] { manager->RemovePage(0, 1); }, "Cannot delete PFS or EAM page. PageNo=1 - Native error: 30434"},
      {[&] { manager->GetPage(0, 50, true, ptTableRecord); },
       "Error reading database file page. Page No: 50, type 10 - Native error: 20299"},
  };
  for (const auto& [call, message] : refusals) EXPECT_EQ(KDBRaisedBy(call).Message, message);
  EXPECT_EQ(manager->SharedPages().Find(50), nullptr) << "an unreadable page is not cached";
}

TEST_F(KDBDiskPageManagerTest, SharedCacheEvictsTheLeastRecentlyUsedUnusedPages) {
  auto created = Created();
  std::vector<int32_t> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(AddTextPage(*created, 0, "page " + std::to_string(i)));
  created->ApplyChanges(0);
  created->CloseDatabase();

  auto manager = Opened(false);
  // The cache holds at most 3 unused pages. Pages in use are kept even above that number.
  manager->SetCacheCapacity(3);
  const TKDBSortedPageList& cache = manager->SharedPages();
  auto cached = [&] {
    std::vector<int32_t> numbers;
    for (const TKDBPageElement& element : cache.Items()) numbers.push_back(element.Page->PageNo());
    return numbers;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TextOf(*manager, 0, pages[i]), "page " + std::to_string(i));
  TKDBPage* hit = cache.Find(pages[0]);
  // Reading page 0 again makes it more recent than page 2.
  EXPECT_EQ(TextOf(*manager, 0, pages[0]), "page 0");
  EXPECT_EQ(cache.Find(pages[0]), hit) << "a hit reads nothing";

  TextOf(*manager, 0, pages[3]);
  // Reading page 3 evicts page 1, the least recently used: the last reads were 2, then 0, then 3.
  EXPECT_EQ(cached(), (std::vector<int32_t>{pages[0], pages[2], pages[3]})) << "page 1 was the oldest";

  // A page in use is never evicted, so the cache may stay above its capacity.
  TKDBPageGuard held = TKDBPageGuard::Get(*manager, 0, pages[2], true, ptTableRecord);
  // With page 2 pinned, reading page 4 evicts page 0 and reading page 1 evicts page 3. That leaves
  // pages 1, 2 and 4.
  TextOf(*manager, 0, pages[4]);
  TextOf(*manager, 0, pages[1]);
  EXPECT_EQ(cached(), (std::vector<int32_t>{pages[1], pages[2], pages[4]}));
  TKDBPageGuard alsoHeld = TKDBPageGuard::Get(*manager, 0, pages[4], true, ptTableRecord);
  TKDBPageGuard heldToo = TKDBPageGuard::Get(*manager, 0, pages[1], true, ptTableRecord);
  TKDBPageGuard fourth = TKDBPageGuard::Get(*manager, 0, pages[0], true, ptTableRecord);
  // All four pages are in use, so nothing can be evicted and the cache holds 4.
  EXPECT_EQ(cache.ItemCount(), 4);
  fourth.Release();
  // Giving back the last page brings the cache down to its capacity of 3 by evicting that page.
  EXPECT_EQ(cache.ItemCount(), 3);
  EXPECT_EQ(cache.Find(pages[0]), nullptr);
}

TEST_F(KDBDiskPageManagerTest, CommittedChangesOfAnotherManagerAreSeenAfterSynchronize) {
  Created()->CloseDatabase();
  auto writer = Opened(true);
  auto reader = Opened(true);
  // Opening a writable file with multi-user requested keeps the mode on.
  ASSERT_TRUE(reader->MultiUser());
  const int32_t pageNo = AddTextPage(*writer, 0, "one");
  writer->ApplyChanges(0);
  // The reader had not cached this page yet, so it reads the committed data from the file.
  EXPECT_EQ(TextOf(*reader, 0, pageNo), "one");

  SetText(*writer, 0, pageNo, "two");
  EXPECT_EQ(TextOf(*reader, 0, pageNo), "one") << "not committed yet";
  writer->ApplyChanges(0);
  // Reading without synchronize gets the reader's old cached copy, even after the writer's commit.
  EXPECT_EQ(TextOf(*reader, 0, pageNo, false), "one") << "the cached copy is used as it is";
  {
    TKDBPageGuard page = TKDBPageGuard::Get(*reader, 0, pageNo, true, ptTableRecord);
    EXPECT_TRUE(page->Reloaded());
    // The reloaded copy carries the state stamp the writer stored in the file for this page.
    EXPECT_EQ(page->State(), writer->InternalReadPageState(pageNo));
  }
  EXPECT_EQ(TextOf(*reader, 0, pageNo), "two");
  {
    TKDBPageGuard page = TKDBPageGuard::Get(*reader, 0, pageNo, true, ptTableRecord);
    // The stamp has not changed since the last reload, so the cached copy is kept without reading
    // the page again.
    EXPECT_FALSE(page->Reloaded()) << "an unchanged stamp keeps the cached copy";
  }
  // Both allocate through the header lock and the maps in the file: no page is handed out twice.
  const int32_t byWriter = AddTextPage(*writer, 0, "w");
  const int32_t byReader = AddTextPage(*reader, 0, "r");
  EXPECT_NE(byWriter, byReader);
  writer->ApplyChanges(0);
  reader->ApplyChanges(0);
  // Four commits with changes (400, 405, 421, 422) raise State from 0 to 4, one per commit,
  // whichever manager makes it.
  EXPECT_EQ(FileDBHeader(FPath).State, 4);
}

TEST_F(KDBDiskPageManagerTest, PagesCheckedUnderTheCurrentTableStateAreNotCheckedAgain) {
  Created()->CloseDatabase();
  auto writer = Opened(true);
  auto reader = Opened(true);
  const int32_t pageNo = AddTextPage(*writer, 0, "one");
  writer->ApplyChanges(0);

  // The reader works with table 7 under a shared lock, its most-updated data loaded in state 100.
  TKDBDiskTablePagesCacheManager& tables = reader->TablePagesCacheManager();
  // The reader records a shared lock on table 7, table state 100 and work on that table. After
  // that, pages it checks are tied to that state.
  tables.TableIsSLocked(0, 7);
  tables.SetIsMostUpdatedLoaded(0, 7, 100);
  tables.BeginWorkWithTable(0, 7);
  EXPECT_EQ(TextOf(*reader, 0, pageNo), "one");

  SetText(*writer, 0, pageNo, "two");
  writer->ApplyChanges(0);
  // The page was checked under table state 100, which has not been recorded as changed, so it is
  // not checked again.
  EXPECT_EQ(TextOf(*reader, 0, pageNo), "one") << "same table state: the cached copy is trusted";

  // Relocking finds the table changed: the page is checked again.
  tables.TableIsSUnlocked(0, 7);
  tables.TableIsSLocked(0, 7);
  tables.SetIsMostUpdatedLoaded(0, 7, 101);
  EXPECT_EQ(TextOf(*reader, 0, pageNo), "two");
  tables.EndWorkWithTable(0, 7);
  int32_t state = 0;
  // With no work table left, there is no table state to trust.
  EXPECT_FALSE(tables.GetWorkTableState(0, state));
}

TEST_F(KDBDiskPageManagerTest, LockBytesAreHeldAndReleased) {
  auto manager = Created();
  manager->CloseDatabase();
  manager = Opened(true);
  TKDBDatabaseFile observer;
  // A second handle opened read-only with sharing allowed, used only to probe which bytes are
  // locked.
  observer.OpenFile(FPath, amReadOnly, smShareDenyNone);

  struct TLock {
    const char* Name;
    bool (TKDBDiskPageManager::*Lock)();
    bool (TKDBDiskPageManager::*Unlock)();
    int64_t Byte;
  };
  const std::vector<TLock> locks = {
      {"header", &TKDBDiskPageManager::LockDBHeader, &TKDBDiskPageManager::UnlockDBHeader, KDBHeaderLockByte},
      {"tables", &TKDBDiskPageManager::LockTables, &TKDBDiskPageManager::UnlockTables, KDBTablesLockByte},
      {"free space", &TKDBDiskPageManager::LockFreeSpaceManager, &TKDBDiskPageManager::UnlockFreeSpaceManager,
       KDBFreeSpaceLockByte},
      {"object ID", &TKDBDiskPageManager::LockLastObjectID, &TKDBDiskPageManager::UnlockLastObjectID,
       KDBObjectIDLockByte},
  };
  for (const TLock& lock : locks) {
    // Bytes 30 to 385 cover all four lock bytes, so this checks that none is locked before each
    // lock is taken.
    EXPECT_FALSE(observer.IsRegionLocked(30, 356)) << lock.Name;
    EXPECT_TRUE(((*manager).*lock.Lock)()) << lock.Name;
    EXPECT_TRUE(observer.IsByteLocked(lock.Byte)) << lock.Name;
    // Checks the 356 bytes just below the lock byte. For the header byte 360 that is bytes 4 to
    // 359, which include the other lock bytes 358 and 359.
    EXPECT_FALSE(observer.IsRegionLocked(lock.Byte - 356, 356)) << lock.Name << " locks one byte only";
    EXPECT_TRUE(((*manager).*lock.Unlock)()) << lock.Name;
    EXPECT_FALSE(observer.IsByteLocked(lock.Byte)) << lock.Name;
  }

  // The header lock nests inside one manager.
  EXPECT_TRUE(manager->LockDBHeader());
  // Each LockDBHeader is counted. The byte is released only by the matching last unlock, and one
  // more unlock returns false.
  EXPECT_TRUE(manager->LockDBHeader());
  EXPECT_TRUE(manager->UnlockDBHeader());
  EXPECT_TRUE(observer.IsByteLocked(KDBHeaderLockByte));
  EXPECT_TRUE(manager->UnlockDBHeader());
  EXPECT_FALSE(observer.IsByteLocked(KDBHeaderLockByte));
  EXPECT_FALSE(manager->UnlockDBHeader());
}

TEST_F(KDBDiskPageManagerTest, LockedHeaderTimesOut) {
  auto manager = Created();
  AddTextPage(*manager, 0, "waiting");
  // Closing with an uncommitted page is refused, so the page has to be cancelled first.
  EXPECT_EQ(KDBRaisedBy([&] { manager->CloseDatabase(); }).Message,
            "Cannot free non-commited pages - Native error: 20097");
  manager->CancelChanges(0);
  manager->CloseDatabase();

  manager = Opened(true);
  // Limits how long a lock is retried, so the locked-header cases fail quickly.
  manager->SetLockRetries(3, 1);
  TKDBDatabaseFile holder;
  holder.OpenFile(FPath, amReadWrite, smShareDenyNone);
  ASSERT_TRUE(holder.LockByte(KDBHeaderLockByte));

  // Adding a page needs the header lock. When it cannot be had, the add fails and leaves no
  // session change behind.
  EXPECT_EQ(KDBRaisedBy([&] { AddTextPage(*manager, 0, "x"); }).Message, "Database is locked - Native error: 20231");
  EXPECT_FALSE(manager->HasSessionChanges(0));
  ASSERT_TRUE(holder.UnlockByte(KDBHeaderLockByte));
  AddTextPage(*manager, 0, "x");
  ASSERT_TRUE(holder.LockByte(KDBHeaderLockByte));
  // A commit blocked by the header lock fails before it marks the file and keeps the session's
  // changes.
  EXPECT_EQ(KDBRaisedBy([&] { manager->ApplyChanges(0); }).Message, "Database is locked - Native error: 20213");
  EXPECT_TRUE(manager->HasSessionChanges(0)) << "the changes wait for the next commit";
  EXPECT_EQ(FileDBHeader(FPath).WriteChangesState, 2);

  TKDBDiskPageManager other(FCSect);
  other.SetLockRetries(2, 1);
  bool multiUser = true;
  bool repairNeeded = false;
  bool readOnly = false;
  // Opening in multi-user mode also needs the header lock, so a second manager cannot open while
  // it is held.
  EXPECT_EQ(KDBRaisedBy([&] { other.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly); }).Code, 20230);
  // With only the header byte held, handing out object IDs still works.
  EXPECT_EQ(KDBRaisedBy([&] { manager->GetNextObjectID(); }).Code, 0) << "the object-ID lock is a byte of its own";
  ASSERT_TRUE(holder.LockByte(KDBObjectIDLockByte));
  EXPECT_EQ(KDBRaisedBy([&] { manager->GetNextObjectID(); }).Message,
            "Cannot get NextObjectID. File area is Locked. - Native error: 30401");

  ASSERT_TRUE(holder.UnlockByte(KDBHeaderLockByte));
  // Once the header byte is released, the changes kept from the refused commit are written.
  manager->ApplyChanges(0);
  EXPECT_FALSE(manager->HasSessionChanges(0));
}

TEST_F(KDBDiskPageManagerTest, ObjectIDs) {
  auto manager = Created();
  EXPECT_EQ(manager->GetNextObjectID(), 1);
  EXPECT_EQ(manager->GetNextObjectID(), 2);
  manager->CloseDatabase();
  manager = Opened(false);
  // The counter is kept in the file, so a reopened manager continues at 3.
  EXPECT_EQ(manager->GetNextObjectID(), 3);
  manager->CloseDatabase();

  // A read-only file hands out IDs above the counter without writing it.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  TKDBDiskPageManager reader(FCSect);
  bool multiUser = true;
  bool repairNeeded = false;
  bool readOnly = false;
  reader.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
  // A file without write permission is opened read-only, and the multi-user request is turned off.
  EXPECT_TRUE(readOnly);
  EXPECT_FALSE(multiUser);
  EXPECT_TRUE(reader.ReadOnly());
  for (int i = 0; i < 3; ++i) {
    const int32_t id = reader.GetNextObjectID();
    EXPECT_GE(id, 4);
    // IDs come from the range 4 to 4 + 9999 above the stored counter, and the counter byte at 376
    // stays 3.
    EXPECT_LE(id, 4 + 9999);
  }
  EXPECT_EQ(ReadFileBytes(FPath)[376], 3);
  EXPECT_EQ(KDBRaisedBy([] {
              std::recursive_mutex cSect;
              // A manager that never opened a file cannot hand out IDs.
              TKDBDiskPageManager(cSect).GetNextObjectID();
            }).Message,
            "Error - database file is not opened. - Native error: 30399");
}

TEST_F(KDBDiskPageManagerTest, FileErrorsOfTheManager) {
  auto manager = Created();
  EXPECT_EQ(KDBRaisedBy([&] { manager->CreateAndOpenDatabase(FPath, {}); }).Message,
            "Error - database file " + FPath + " is in use. - Native error: 10461");
  uint8_t buffer[8] = {};
  const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
      {[&] { manager->GetPageFileOffset(-1); }, "Invalid PageNo = -1 - Native error: 10471"},
      {[&] { manager->ReadPageRegion(buffer, 2, 8, 4090); },
       "Error - invalid page offset = 4090, page size = 4096 - Native error: 10476"},
      {[&] { manager->WritePageRegion(buffer, 2, 8, 4089); },
       "Error - invalid page offset = 4089, page size = 4096 - Native error: 10477"},
  };
  for (const auto& [call, message] : refusals) EXPECT_EQ(KDBRaisedBy(call).Message, message);

  const int32_t pageNo = AddTextPage(*manager, 0, "region");
  manager->ApplyChanges(0);
  // Offset 40 is where page data starts, after the 40-byte page reserve. The write replaces "reg"
  // of "region" with "REG", giving "REGion".
  manager->WritePageRegion("REG", pageNo, 3, 40);
  manager->ReadPageRegion(buffer, pageNo, 6, 40);
  EXPECT_EQ(std::string(buffer, buffer + 6), "REGion");
  // Region writes go straight to the file: the byte lands at 380 + pageNo * 4096 + 40.
  EXPECT_EQ(ReadFileBytes(FPath)[KDBFirstPageOffset + int64_t{pageNo} * 4096 + 40], 'R');

  manager->CloseDatabase();
  const std::vector<std::pair<std::function<void()>, std::string>> closed = {
      {[&] { manager->ReadDBHeader(); }, "Error - database file is not opened. - Native error: 10459"},
      {[&] { manager->WriteDBHeader(); }, "Error - database file is not opened. - Native error: 10460"},
      {[&] { manager->ReadCryptoHeader(); }, "Error - database file is not opened. - Native error: 30436"},
      {[&] { manager->WriteCryptoHeader(); }, "Error - database file is not opened. - Native error: 30437"},
      {[&] { manager->ReadLockedBytes(); }, "Error - database file is not opened. - Native error: 30441"},
      {[&] { manager->WriteLockedBytes(); }, "Error - database file is not opened. - Native error: 30443"},
      {[&] { manager->GetPage(0, 2, true, ptTableRecord); },
       "Error - database file is not opened. - Native error: 30455"},
  };
  // After CloseDatabase, each header, crypto, lock-byte and page call is refused with its own
  // error code.
  for (const auto& [call, message] : closed) EXPECT_EQ(KDBRaisedBy(call).Message, message);
}
