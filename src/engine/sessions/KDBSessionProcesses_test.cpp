// Sessions of several processes on one table: shared reads, a writer making readers wait,
// exclusive opens, the locks of an edit freed however their holder ends, processes inserting at
// the same time, and commits of a process killed at every point of its writes.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "ConversingChild.h"
#include "TestFolder.h"
#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/sessions/KDBSessionTestTable.h"
#include "engine/tables/KDBTableChecker.h"

namespace {

// A child conversing over a multi-user session with the table open.
std::unique_ptr<TConversingChild> TableChild(const std::string& path, bool open = true) {
  auto child = std::make_unique<TConversingChild>(std::vector<std::string>{KDB_SESSION_TABLE_CHILD, path, "converse"});
  EXPECT_EQ(child->Answer().rfind("session ", 0), 0u);
  if (open) {
    EXPECT_EQ(child->Ask("open"), "opened");
  }
  return child;
}

// Every problem the checkers find in the file, one line each; pages taken that hold nothing count
// as one: the space a killed transaction had taken must have gone back. All but one: a page is
// noted in its transaction's record only once the maps hold it taken for good, so a kill between
// the two loses that page's space (noting it earlier could give back a page another process took
// after the maps were put back).
std::string CheckProblems(const std::string& path) {
  std::recursive_mutex cSect;
  TKDBDiskPageManager pages(cSect);
  bool multiUser = false, repairNeeded = false, readOnly = true;
  pages.OpenDatabase(path, {}, multiUser, false, repairNeeded, readOnly);
  const TKDBTableCheckReport tables = TKDBTableChecker(pages).Run();
  const TKDBCheckReport file = TKDBDatabaseChecker(pages, &tables.ClaimedPages).Run();
  std::string problems;
  for (const auto& problem : tables.Problems) problems += problem + "\n";
  for (const auto& problem : file.Problems) problems += problem + "\n";
  if (repairNeeded) problems += "the file asks for repair\n";
  if (file.LostPages.size() > 1) problems += std::to_string(file.LostPages.size()) + " pages taken that hold nothing\n";
  return problems;
}

class KDBSessionProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override { KDBCreateSessionTestTable(FPath); }

  void ExpectKilledTransactionsLeaveTheAcknowledgedCommits(const std::vector<int64_t>& killAt, int64_t writes,
                                                           int largeRows);

  std::vector<std::string> KeysNow() {
    TSessionTestTable rows(FPath, true);
    rows.Open();
    return rows.Keys();
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("processes.kdb");
};

}  // namespace

TEST_F(KDBSessionProcessesTest, ReadersShareTheTableAndAWriterMakesThemWait) {
  auto reader = TableChild(FPath);
  auto other = TableChild(FPath);
  EXPECT_EQ(reader->Ask("insert a").rfind("inserted ", 0), 0u);
  EXPECT_EQ(reader->Ask("lock S"), "granted");
  EXPECT_EQ(other->Ask("lock S"), "granted") << "two readers at once";
  EXPECT_EQ(other->Ask("count"), "count 1");
  EXPECT_EQ(other->Ask("lock RW"), "refused") << "no writing while another process reads";
  EXPECT_EQ(other->Ask("unlock S"), "released");
  EXPECT_EQ(reader->Ask("unlock S"), "released");

  EXPECT_EQ(reader->Ask("lock RW"), "granted");
  other->Send("count");
  EXPECT_EQ(other->Answer(500), "") << "a read waits while another process writes";
  EXPECT_EQ(reader->Ask("insert b").rfind("inserted ", 0), 0u);
  EXPECT_EQ(reader->Ask("unlock RW"), "released");
  EXPECT_EQ(other->Answer(), "count 2") << "and then sees what was written";
}

TEST_F(KDBSessionProcessesTest, AnExclusiveOpenIsRefusedWhileAnotherProcessHasTheTableOpen) {
  auto holder = TableChild(FPath);
  auto exclusive = TableChild(FPath, false);
  EXPECT_EQ(exclusive->Ask("open exclusive"), "error 20208");
  EXPECT_EQ(holder->Ask("close"), "closed");
  EXPECT_EQ(exclusive->Ask("open exclusive"), "opened");
  EXPECT_EQ(holder->Ask("open"), "error 20209");
}

TEST_F(KDBSessionProcessesTest, TheLocksOfAnEditAreFreedHoweverTheirHolderEnds) {
  const std::vector<std::string> endings = {"commit", "rollback", "disconnect", "kill"};
  for (const std::string& ending : endings) {
    auto holder = TableChild(FPath);
    auto other = TableChild(FPath);
    // An edit in a transaction: the intent lock on the table and the row's lock; posting gives
    // the row back, the intent lock stays until the transaction ends.
    const bool inTransaction = ending == "commit" || ending == "rollback";
    if (inTransaction) {
      EXPECT_EQ(holder->Ask("start"), "done");
      EXPECT_EQ(holder->Ask("lock XIRW"), "granted") << ending;
      EXPECT_EQ(holder->Ask("record 5 0"), "granted") << ending;
      EXPECT_EQ(holder->Ask("unrecord 5 0"), "released") << ending;
      EXPECT_EQ(other->Ask("lock SIRW 3"), "refused") << ending << ": no edit beside an open transaction";
    } else {
      EXPECT_EQ(holder->Ask("lock SIRW"), "granted") << ending;
      EXPECT_EQ(holder->Ask("record 5 0"), "granted") << ending;
      EXPECT_EQ(other->Ask("lock SIRW"), "granted") << ending << ": edits of other rows go on";
      EXPECT_EQ(other->Ask("record 5 1"), "granted") << ending;
      EXPECT_EQ(other->Ask("unrecord 5 1"), "released") << ending;
      EXPECT_EQ(other->Ask("record 5 0 3"), "refused") << ending << ": the row is locked";
    }
    if (ending == "kill") holder->Kill();
    else {
      EXPECT_EQ(holder->Ask(ending), "done") << ending;
    }
    if (inTransaction) {
      EXPECT_EQ(other->Ask("lock SIRW"), "granted") << ending;
    }
    EXPECT_EQ(other->Ask("record 5 0"), "granted") << ending;
  }
}

TEST_F(KDBSessionProcessesTest, FourProcessesInsertingAtOnceLoseAndDuplicateNothing) {
  constexpr int KRowsEach = 2500;
  std::vector<std::unique_ptr<TConversingChild>> writers;
  for (const char* prefix : {"A", "B", "C", "D"})
    writers.push_back(std::make_unique<TConversingChild>(
        std::vector<std::string>{KDB_SESSION_TABLE_CHILD, FPath, "insert", prefix, std::to_string(KRowsEach)}));
  for (auto& writer : writers) {
    EXPECT_EQ(writer->Answer(300000), "done");
    EXPECT_EQ(writer->Finish(), 0);
  }
  std::vector<std::string> keys = KeysNow();
  std::set<std::string> expected;
  for (const char* prefix : {"A", "B", "C", "D"})
    for (int i = 1; i <= KRowsEach; ++i) expected.insert(std::string(prefix) + "-" + std::to_string(i));
  EXPECT_EQ(keys.size(), expected.size()) << "no row lost or written twice";
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), expected);
  EXPECT_EQ(CheckProblems(FPath), "");
}

// The crash child's second transaction killed after each of the given writes (and once after
// one more write than it has, which never comes): what was acknowledged is there, nothing else,
// no journal stays, and once a new session has opened the file no page is left taken. Answers
// the transaction's writes.
static int64_t TransactionWrites(const std::string& path, int largeRows) {
  std::vector<std::string> args{KDB_SESSION_TABLE_CHILD, path, "crash", "0"};
  if (largeRows > 0) args.push_back(std::to_string(largeRows));
  TConversingChild probe(args);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(probe.Answer(), "committed " + std::to_string(k));
  const std::string finished = probe.Answer();
  EXPECT_EQ(finished.rfind("finished ", 0), 0u) << finished;
  return std::stoll(finished.substr(9));
}

void KDBSessionProcessesTest::ExpectKilledTransactionsLeaveTheAcknowledgedCommits(const std::vector<int64_t>& killAt,
                                                                                  int64_t writes, int largeRows) {
  const std::vector<uint8_t> empty = ReadFileBytes(FPath);
  const std::string journal = TKDBRollbackJournal::FileNameFor(FPath);
  const auto rowsOf = [&](int k) { return k == 2 && largeRows > 0 ? largeRows : KDBCrashTestRows(k); };
  for (const int64_t write : killAt) {
    WriteFileBytes(FPath, empty);
    // Every other time a process has the table open all along and reads it right after the
    // crash (the first reader puts the file back in order); else the next open does it.
    std::unique_ptr<TSessionTestTable> reader;
    if (write % 2 == 1) {
      reader = std::make_unique<TSessionTestTable>(FPath, true);
      reader->Open();
      EXPECT_EQ(reader->Keys(), std::vector<std::string>{});
    }
    std::vector<std::string> args{KDB_SESSION_TABLE_CHILD, FPath, "crash", std::to_string(write)};
    if (largeRows > 0) args.push_back(std::to_string(largeRows));
    TConversingChild child(args);
    int acknowledged = 0;
    for (std::string line = child.Answer(); line.rfind("committed ", 0) == 0; line = child.Answer())
      acknowledged = std::stoi(line.substr(10));
    const bool killed = write <= writes;
    EXPECT_EQ(child.Finish(), killed ? 128 + SIGKILL : 0) << "write " << write;
    EXPECT_EQ(acknowledged, killed ? 1 : 4) << "write " << write;
    if (!killed) {
      EXPECT_FALSE(std::filesystem::exists(journal));
    }

    std::vector<std::string> expected;
    for (int k = 1; k <= acknowledged; ++k)
      for (int i = 1; i <= rowsOf(k); ++i) expected.push_back(std::to_string(k) + "-" + std::to_string(i));
    const auto sorted = [](std::vector<std::string> keys) {
      std::sort(keys.begin(), keys.end());
      return keys;
    };
    expected = sorted(expected);
    if (reader) {
      EXPECT_EQ(sorted(reader->Keys()), expected) << "the reader, after write " << write << " of " << writes;
      EXPECT_FALSE(std::filesystem::exists(journal)) << "write " << write;
      reader.reset();
    }
    EXPECT_EQ(sorted(KeysNow()), expected) << "a new session, after write " << write;
    EXPECT_FALSE(std::filesystem::exists(journal)) << "write " << write;
    EXPECT_EQ(CheckProblems(FPath), "") << "killed after write " << write << " of " << writes;
  }
}

TEST_F(KDBSessionProcessesTest, AProcessKilledAtAnyWriteOfATransactionLeavesExactlyTheAcknowledgedCommits) {
  const int64_t writes = TransactionWrites(FPath, 0);
  ASSERT_GE(writes, 15) << "the transaction takes pages and its commit writes many";
  KDBCreateSessionTestTable(FPath);
  RecordProperty("TransactionWrites", static_cast<int>(writes));
  // Every write of the second transaction (pages taken from the maps, then the commit).
  std::vector<int64_t> killAt;
  for (int64_t write = 1; write <= writes + 1; ++write) killAt.push_back(write);
  ExpectKilledTransactionsLeaveTheAcknowledgedCommits(killAt, writes, 0);
}

// A transaction larger than its memory allows writes the pages it added ahead of its commit;
// killed on the way, those pages go back to the maps when the next session opens the file.
TEST_F(KDBSessionProcessesTest, ALargeTransactionKilledBeforeItsCommitLeavesNoPageTaken) {
  constexpr int KLargeRows = 6000;
  const int64_t writes = TransactionWrites(FPath, KLargeRows);
  KDBCreateSessionTestTable(FPath);
  // Points spread over its writes: pages taken, pages written ahead, the commit's own writes.
  std::vector<int64_t> killAt;
  for (int point = 1; point <= 10; ++point) killAt.push_back(std::max<int64_t>(1, writes * point / 11));
  killAt.push_back(writes);
  ExpectKilledTransactionsLeaveTheAcknowledgedCommits(killAt, writes, KLargeRows);
}
