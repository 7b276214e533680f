// Faults of the file system under the engine: each one reaches the caller as the engine's error
// for it, and a process stopped anywhere in a commit leaves a file that the next open finds either
// with the whole commit or without it.

#include "engine/disk/KDBFaultFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ReportingChild.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBPageGuard.h"
#include "engine/disk/KDBPageHeader.h"
#include "platform/os/OSError.h"

namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::Matcher;
using ::testing::StartsWith;

constexpr int32_t KSession = 0;
// Page n starts at KFirstPageOffset + n * KDBDefaultPageSize in the file; both PageOffset and
// RewrittenBytes locate pages from this offset.
constexpr int64_t KFirstPageOffset = 380;
// This is the size of a page's data area, after its header; a page that a commit fully rewrote
// holds this many 'n' bytes.
constexpr size_t KPageDataSize = KDBDefaultPageSize - KDBDiskPageHeaderSize;

// Each test gets its own folder and file path, plus a fault file system over the default inner
// one; every manager from OpenedOverFaults shares FCSect.
class KDBFaultFileSystemTest : public ::testing::Test {
 protected:
  // A database with pageCount committed pages whose data areas are all 'o'; answers their numbers.
  std::vector<int32_t> CreateWithPages(int pageCount) {
    // This manager is built without FFaults, so the setup's file calls never reach the fault
    // counts or the armed faults.
    std::recursive_mutex cSect;
    TKDBDiskPageManager manager(cSect);
    manager.CreateAndOpenDatabase(FPath, {});
    std::vector<int32_t> pageNumbers;
    for (int i = 0; i < pageCount; ++i) {
      TKDBPageGuard page = TKDBPageGuard::Add(manager, KSession, ptTableRecord);
      std::memset(page->GetPageData(), 'o', page->GetPageDataSize());
      pageNumbers.push_back(page->PageNo());
    }
    // All pages are committed in one ApplyChanges. The database is closed before returning, so
    // tests can read the file's bytes directly.
    manager.ApplyChanges(KSession);
    manager.CloseDatabase();
    return pageNumbers;
  }

  // The returned manager does all its file work through FFaults, so faults armed afterwards hit
  // its reads, writes, flushes, locks and folder syncs.
  std::unique_ptr<TKDBDiskPageManager> OpenedOverFaults() {
    auto manager = std::make_unique<TKDBDiskPageManager>(FCSect, FFaults);
    bool multiUser = false, repairNeeded = false, readOnly = false;
    manager->OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
    // The lock case below fails up to 1000 lock calls in a row, so the manager must give up within
    // its retry setting rather than wait through all of them.
    manager->SetLockRetries(3, 1);
    return manager;
  }

  // The page is marked dirty with 'n' bytes, so the next ApplyChanges writes it; RewrittenBytes
  // later counts those 'n' bytes.
  static void Rewrite(TKDBDiskPageManager& manager, int32_t pageNo) {
    TKDBPageGuard page = TKDBPageGuard::Get(manager, KSession, pageNo, false, ptTableRecord);
    std::memset(page->GetPageData(), 'n', page->GetPageDataSize());
    page->SetIsDirty(true);
  }

  // For example, page 2 starts at 380 + 2 * KDBDefaultPageSize. The int64_t widening keeps large
  // page numbers from overflowing int32_t.
  static int64_t PageOffset(int32_t pageNo) { return KFirstPageOffset + int64_t{pageNo} * KDBDefaultPageSize; }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("faults.kdb");
  TKDBFaultFileSystem FFaults;
  std::recursive_mutex FCSect;
};

// How much of a page's data area a crashed commit rewrote: the number of leading 'n' bytes when
// all the others are still 'o', else -1.
int64_t RewrittenBytes(const std::vector<uint8_t>& file, int32_t pageNo) {
  // rewritten stops at the first byte that is not 'n'. With 10 'n' bytes followed by 'o' bytes it
  // returns 10; an untouched page returns 0; a page with 'n' bytes then 'z' bytes returns -1.
  const auto data = file.begin() + KFirstPageOffset + int64_t{pageNo} * KDBDefaultPageSize + KDBDiskPageHeaderSize;
  const auto end = data + KPageDataSize;
  const auto rewritten = std::find_if(data, end, [](uint8_t byte) { return byte != 'n'; });
  return std::all_of(rewritten, end, [](uint8_t byte) { return byte == 'o'; }) ? rewritten - data : -1;
}

}  // namespace

// Each case opens a fresh manager and arms its fault relative to the running count, so calls made
// by earlier cases and by the open itself never shift the target.
TEST_F(KDBFaultFileSystemTest, EachFaultReachesTheCallerAsTheEngineError) {
  const int32_t pageNo = CreateWithPages(1)[0];
  const std::string page = std::to_string(pageNo);
  const std::string pageOffset = std::to_string(PageOffset(pageNo));
  struct TCase {
    const char* Name;
    TKDBFileCall Call;
    // A value of 1 means the very next call of the kind.
    int64_t CallsAhead;  // which of the coming calls of the kind fails first
    int64_t Times;       // how many in a row fail
    int ErrorCode;
    std::function<void(TKDBDiskPageManager&)> Act;
    int32_t Code;  // 0: the engine hides the fault
    Matcher<std::string> Message;
  };
  const auto getPage = [&](TKDBDiskPageManager& manager) {
    TKDBPageGuard::Get(manager, KSession, pageNo, false, ptTableRecord);
  };
  const auto commit = [&](TKDBDiskPageManager& manager) {
    Rewrite(manager, pageNo);
    manager.ApplyChanges(KSession);
  };
  // The first two cases differ only in Times: one failed read is recovered by reading again, two
  // in a row reach the caller.
  const std::vector<TCase> cases = {
      {"a page read failing once is tried again", fcRead, 1, 1, EIO, getPage, 0, Eq("")},
      {"a page read failing twice", fcRead, 1, 2, EIO, getPage, 20299,
       Eq("Error reading database file page. Page No: " + page + ", type 10 - Native error: 20299")},
      {"a direct read of page bytes", fcRead, 1, 2, EIO,
       [&](TKDBDiskPageManager& manager) {
         // Four bytes are read at offset 4 within the page, so the expected message gives the
         // position as PageOffset(pageNo) + 4.
         uint8_t state[4];
         manager.ReadPageRegion(state, pageNo, 4, 4);
       },
       10474,
       AllOf(StartsWith("Cannot Read from file: '" + FPath + "' Position = " + std::to_string(PageOffset(pageNo) + 4) +
                        ", Count = 4, "),
             EndsWith("ErrorCode:5. ErrorMessage: Input/output error - Native error: 10474"))},
      // The commit writes the journal (its header with the before-images), the header, the page.
      {"the page write of a commit", fcWrite, 3, 2, ENOSPC, commit, 10469,
       AllOf(StartsWith("Cannot Write to file: '" + FPath + "' Position = " + pageOffset + ", Count = 4096, "),
             EndsWith("ErrorCode:28. ErrorMessage: No space left on device - Native error: 10469"))},
      {"a flush", fcFlush, 1, 2, EIO, [](TKDBDiskPageManager& manager) { manager.DatabaseFile().FlushFileBuffers(); },
       30379,
       Eq("Cannot flush file buffers for file: '" + FPath +
          "'. ErrorCode:5. ErrorMessage: Input/output error - Native error: 30379")},
      {"the header lock of a commit", fcLock, 1, 1000, EINVAL, commit, 20213,
       Eq("Database is locked - Native error: 20213")},
  };
  for (const TCase& test : cases) {
    std::unique_ptr<TKDBDiskPageManager> manager = OpenedOverFaults();
    // Counts keep growing across cases. For example, if 7 reads have already been counted,
    // CallsAhead 1 arms read 8.
    FFaults.FailCall(test.Call, FFaults.Count(test.Call) + test.CallsAhead, test.ErrorCode, test.Times);
    const TKDBRaised raised = KDBRaisedBy([&] { test.Act(*manager); });
    // Disarming before the checks keeps leftover faults, such as the lock case's 1000 failures,
    // out of CancelChanges and CloseDatabase below.
    FFaults.Disarm();
    EXPECT_EQ(raised.Code, test.Code) << test.Name;
    EXPECT_THAT(raised.Message, test.Message) << test.Name;
    // This discards the dirty page a failed commit leaves, so the next case starts from the
    // committed file.
    manager->CancelChanges(KSession);
    manager->CloseDatabase();
  }
  // After all the cases, the header and the page must look as they did before the failed commits;
  // 2 is the same state the crash test expects after every reopen.
  EXPECT_EQ(int{FileDBHeader(FPath).WriteChangesState}, 2) << "the failed commit was undone";
  EXPECT_EQ(RewrittenBytes(ReadFileBytes(FPath), pageNo), 0) << "the failed commit was undone";
}

TEST_F(KDBFaultFileSystemTest, ATornWriteLeavesExactlyItsFirstBytes) {
  // The file is created through FFaults, so its writes are counted and can be armed.
  std::unique_ptr<TKDBFile> file = FFaults.CreateFile(FPath, fsExclusive);
  const std::string before(100, 'o'), after(100, 'n');
  file->WriteAt(0, before.data(), before.size());
  // With 100 bytes written and 37 kept, the file should hold 37 'n' bytes then 63 'o' bytes.
  FFaults.TearWrite(FFaults.Count(fcWrite) + 1, 37, EIO);
  try {
    file->WriteAt(0, after.data(), after.size());
    ADD_FAILURE() << "the torn write raised nothing";
  } catch (const EOSError& error) {
    EXPECT_EQ(error.ErrorCode(), EIO);
  }
  // The file is closed before its bytes are read from disk.
  file->Close();
  const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(37, 'n') + std::string(63, 'o'));
  // The count is 2: the first write and the torn one, which is counted although it failed.
  EXPECT_EQ(FFaults.Count(fcWrite), 2);
}

TEST_F(KDBFaultFileSystemTest, ACommitStoppedAtAnyWriteIsWholeOrAbsentAtTheNextOpen) {
  const std::vector<int32_t> pages = CreateWithPages(3);
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  const int32_t stateBefore = FileDBHeader(FPath).State;
  const std::string journal = TKDBRollbackJournal::FileNameFor(FPath);
  // The commit writes the journal (its header and the before-images), the database header
  // (marked as being written), the three pages, and the header again; then it removes the
  // journal. Each write is tried whole and torn.
  constexpr int KCommitWrites = 6;
  bool sawCommitted = false;
  // write runs from 1 to 7. Write 7 is past the commit's last write, so that child commits fully
  // and exits normally.
  for (int write = 1; write <= KCommitWrites + 1; ++write) {
    for (const std::string kept : {"all", "1000", "10"}) {
      const std::string name = "write " + std::to_string(write) + ", kept " + kept;
      // Each run starts from the same committed bytes, whatever the previous run left behind.
      WriteFileBytes(FPath, before);
      std::vector<std::string> arguments = {KDB_DISK_TEST_CHILD, FPath, "commit", std::to_string(write), kept};
      for (const int32_t pageNo : pages) arguments.push_back(std::to_string(pageNo));
      TReportingChild child(arguments);
      const bool committed = child.Report() == "committed";
      // The child either reports "committed" and exits with 0, or it is stopped by the armed
      // SIGKILL, whose exit status is 128 + SIGKILL.
      EXPECT_EQ(child.Finish(), committed ? 0 : 128 + SIGKILL) << name;
      EXPECT_EQ(committed, write > KCommitWrites) << name;
      EXPECT_EQ(std::filesystem::exists(journal), !committed) << name << ": a stopped commit leaves its journal";

      // Nothing is armed here, so this open finds the journal a stopped child left and puts the
      // file back.
      OpenedOverFaults()->CloseDatabase();
      EXPECT_FALSE(std::filesystem::exists(journal)) << name << ": the next open puts the file back";
      const TKDBDBHeader header = FileDBHeader(FPath);
      EXPECT_EQ(int{header.WriteChangesState}, 2) << name;
      // A finished commit advances State by exactly 1; a stopped one must leave it unchanged.
      EXPECT_EQ(header.State, stateBefore + (committed ? 1 : 0)) << name;
      const std::vector<uint8_t> after = ReadFileBytes(FPath);
      // The byte-for-byte check applies only to stopped commits; a finished commit changes the
      // header and the pages.
      if (!committed) {
        EXPECT_EQ(after, before) << name << ": byte for byte as before the commit";
      }
      // Every page is either fully rewritten or untouched; a torn page would give a count in
      // between, or -1.
      for (const int32_t pageNo : pages)
        EXPECT_EQ(RewrittenBytes(after, pageNo), committed ? int64_t{KPageDataSize} : 0) << name << ", page " << pageNo;
      sawCommitted = sawCommitted || committed;
    }
  }
  // This fails the test if no run ever reached the committed case.
  EXPECT_TRUE(sawCommitted);
}

TEST_F(KDBFaultFileSystemTest, AFlushedCommitForcesTheJournalBeforeItsWritesAndTheFileBeforeTheJournalGoes) {
  const int32_t pageNo = CreateWithPages(1)[0];
  std::unique_ptr<TKDBDiskPageManager> manager = OpenedOverFaults();
  for (const bool flush : {false, true}) {
    Rewrite(*manager, pageNo);
    const int64_t flushesBefore = FFaults.Count(fcFlush);
    manager->ApplyChanges(KSession, flush);
    // A flushed commit makes exactly two flushes, and an unflushed commit makes none.
    EXPECT_EQ(FFaults.Count(fcFlush) - flushesBefore, flush ? 2 : 0) << (flush ? "flushed" : "not flushed");
  }
  // A flush that fails undoes the commit: nothing is reported done that may not be on the disk.
  {
    TKDBPageGuard page = TKDBPageGuard::Get(*manager, KSession, pageNo, false, ptTableRecord);
    std::memset(page->GetPageData(), 'z', page->GetPageDataSize());
    page->SetIsDirty(true);
  }
  // The first flush, of the journal, succeeds; the second and the one after it fail, so the commit
  // fails after its writes have reached the file.
  FFaults.FailCall(fcFlush, FFaults.Count(fcFlush) + 2, EIO, 2);
  EXPECT_EQ(KDBRaisedBy([&] { manager->ApplyChanges(KSession, true); }).Code, 30379);
  FFaults.Disarm();
  manager->CloseDatabase();
  // 'z' bytes left anywhere in the page would give -1 here; a full count of 'n' bytes means the
  // last successful commit's data is back.
  EXPECT_EQ(RewrittenBytes(ReadFileBytes(FPath), pageNo), int64_t{KPageDataSize}) << "as the earlier commits left it";
}

TEST_F(KDBFaultFileSystemTest, AJournalLeftBehindIsPutBackOnlyByAProcessThatMayWrite) {
  const std::vector<int32_t> pages = CreateWithPages(1);
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  // The child is stopped at write 3 of its commit, so a journal is left beside the file.
  TReportingChild child({KDB_DISK_TEST_CHILD, FPath, "commit", "3", "all", std::to_string(pages[0])});
  EXPECT_EQ(child.Finish(), 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(TKDBRollbackJournal::FileNameFor(FPath)));

  // This manager is not given FFaults and opens read-only. It must refuse to put the file back and
  // raise 30732, leaving the journal for a writer.
  TKDBDiskPageManager reader(FCSect);
  bool multiUser = false, repairNeeded = false, readOnly = true;
  EXPECT_EQ(KDBRaisedBy([&] { reader.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly); }).Code,
            30732);
  // The failed open is closed, which must leave the journal for the writer that opens next.
  reader.CloseDatabase();
  // A writable open rolls the journal back, which restores the bytes from before the child's
  // commit.
  OpenedOverFaults()->CloseDatabase();
  EXPECT_EQ(ReadFileBytes(FPath), before);
}

// ---- which journal belongs to which file ------------------------------------------------------

TEST_F(KDBFaultFileSystemTest, AJournalThatDoesNotBelongToTheFileAsItIsIsSetAsideNeverPlayed) {
  const std::vector<int32_t> pages = CreateWithPages(1);
  const std::vector<uint8_t> backup = ReadFileBytes(FPath);
  {
    std::unique_ptr<TKDBDiskPageManager> manager = OpenedOverFaults();
    Rewrite(*manager, pages[0]);
    manager->ApplyChanges(KSession);
    manager->CloseDatabase();
  }
  // A writer dies in its commit; then an older copy of the file is put back under its name.
  TReportingChild child({KDB_DISK_TEST_CHILD, FPath, "commit", "3", "all", std::to_string(pages[0])});
  EXPECT_EQ(child.Finish(), 128 + SIGKILL);
  const std::string journal = TKDBRollbackJournal::FileNameFor(FPath);
  ASSERT_TRUE(std::filesystem::exists(journal));
  // The journal now holds before-images of a state the file no longer has.
  WriteFileBytes(FPath, backup);

  OpenedOverFaults()->CloseDatabase();
  // Playing the journal would write the other state's pages into the restored copy; instead it is
  // only renamed aside.
  EXPECT_EQ(ReadFileBytes(FPath), backup) << "none of the other state's pages written into the copy";
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_TRUE(std::filesystem::exists(TKDBRollbackJournal::SetAsideNameFor(journal)));
}

TEST_F(KDBFaultFileSystemTest, EveryPathOfTheFileFindsTheSameJournal) {
  const std::vector<int32_t> pages = CreateWithPages(1);
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  const std::string link = FFolder.File("link.kdb");
  // The child commits through the symbolic link, but the journal is named from the canonical path,
  // so it lands beside FPath.
  std::filesystem::create_symlink(FPath, link);
  TReportingChild child({KDB_DISK_TEST_CHILD, link, "commit", "3", "all", std::to_string(pages[0])});
  EXPECT_EQ(child.Finish(), 128 + SIGKILL);
  EXPECT_TRUE(std::filesystem::exists(TKDBRollbackJournal::FileNameFor(FPath)));
  EXPECT_FALSE(std::filesystem::exists(TKDBRollbackJournal::FileNameFor(link)));
  OpenedOverFaults()->CloseDatabase();
  EXPECT_EQ(ReadFileBytes(FPath), before) << "the commit the writer through the link began is undone";

  // A second name in the folder's own right cannot lead to the same journal: refused.
  const std::string hardLink = FFolder.File("second-name.kdb");
  // A hard link has no single canonical name shared with FPath, so an open through it is refused
  // with 30737 instead of looking for a journal under another name.
  std::filesystem::create_hard_link(FPath, hardLink);
  TKDBDiskPageManager manager(FCSect);
  bool multiUser = false, repairNeeded = false, readOnly = false;
  EXPECT_EQ(KDBRaisedBy([&] { manager.OpenDatabase(hardLink, {}, multiUser, false, repairNeeded, readOnly); }).Code,
            30737);
}

TEST_F(KDBFaultFileSystemTest, AFlushedCommitPutsTheJournalsNameOnTheDiskBeforeOverwritingTheFile) {
  const int32_t pageNo = CreateWithPages(1)[0];
  std::unique_ptr<TKDBDiskPageManager> manager = OpenedOverFaults();
  Rewrite(*manager, pageNo);
  // Only calls made from here on are examined, so those of the open and the rewrite are excluded.
  const size_t start = FFaults.CallOrder().size();
  manager->ApplyChanges(KSession, true);
  const std::vector<TKDBFileCall> calls = FFaults.CallOrder();
  std::vector<TKDBFileCall> writesAndFlushes;
  for (size_t i = start; i < calls.size(); ++i)
    if (calls[i] != fcRead && calls[i] != fcLock) writesAndFlushes.push_back(calls[i]);
  // The journal written and flushed, its name flushed, then the file overwritten.
  ASSERT_GE(writesAndFlushes.size(), 4u);
  // The journal is written in one write, flushed, and its name synced to the folder before the
  // first write to the database file.
  EXPECT_THAT(std::vector<TKDBFileCall>(writesAndFlushes.begin(), writesAndFlushes.begin() + 4),
              ::testing::ElementsAre(fcWrite, fcFlush, fcSyncFolder, fcWrite));
}
