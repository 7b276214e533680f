// kdb backup, run as a person runs it: copies that read back the same rows and check clean,
// copies taken while another program keeps committing, a change a dead writer left half done,
// and the refusals that keep an existing file or the database itself from being overwritten.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "ConversingChild.h"
#include "KdbCliRuns.h"
#include "TestFolder.h"
#include "engine/disk/KDBRollbackJournal.h"
#include "engine/sessions/KDBSessionTestTable.h"

namespace {

// The names in the folder, temporary files included.
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

void ExpectChecksClean(const std::string& path) {
  const TProcessResult check = Kdb({"check", path});
  EXPECT_EQ(check.ExitCode, 0) << path << "\n" << check.Out << check.Err;
}

class KdbBackupCli : public ::testing::Test {
 protected:
  void CreateTable() {
    ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
    const TProcessResult table =
        Kdb({"create-table", FPath, "příjem", "--field", "Tx:INTEGER:required", "--field", "N:INTEGER:required",
             "--field", "Název:STRING(40)", "--field", "Pozn:MEMO", "--index", "ByKey:Tx;N:unique", "--index",
             "ByNázev:Název:ci"});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
  }

  // Transaction tx as a CSV file for kdb import: rows (tx, 1) .. (tx, rows) with notes of about
  // noteSize bytes.
  std::string TransactionCsv(int tx, int rows, size_t noteSize = 20) {
    std::ostringstream csv;
    csv << "\"Tx\",\"N\",\"Název\",\"Pozn\"\r\n";
    for (int n = 1; n <= rows; ++n)
      csv << '"' << tx << "\",\"" << n << "\",\"Zboží " << tx << "/" << n << "\",\"" << std::string(noteSize, 'p') << n
          << "\"\r\n";
    return FFolder.WriteFile("tx" + std::to_string(tx) + ".csv", csv.str());
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.dbpr");
};

TEST_F(KdbBackupCli, TheCopyReadsBackTheSameRowsAndAnExistingCopyIsKept) {
  CreateTable();
  for (int tx = 1; tx <= 3; ++tx) ASSERT_EQ(Kdb({"import", FPath, "příjem", TransactionCsv(tx, 40)}).ExitCode, 0);
  ASSERT_EQ(Kdb({"delete", FPath, "příjem", "--filter", "Tx = 2"}).ExitCode, 0);
  const std::string copy = FFolder.File("záloha.dbpr");

  const TProcessResult backup = Kdb({"backup", FPath, copy});
  ASSERT_EQ(backup.ExitCode, 0) << backup.Err;
  EXPECT_TRUE(Contains(backup.Out, copy)) << backup.Out;
  ExpectChecksClean(copy);
  for (const std::string index : {"ByKey", "ByNázev"}) {
    const TProcessResult original = Kdb({"dump", FPath, "příjem", "--index", index});
    ASSERT_EQ(original.ExitCode, 0) << original.Err;
    EXPECT_EQ(Kdb({"dump", copy, "příjem", "--index", index}).Out, original.Out) << index;
  }
  EXPECT_EQ(Kdb({"count", copy, "příjem", "--filter", "Název = 'zboží 3/7'", "--ci"}).Out, "1\n");
  // The copy is a database of its own: it takes rows without touching the original.
  ASSERT_EQ(Kdb({"import", copy, "příjem", TransactionCsv(4, 5)}).ExitCode, 0);
  EXPECT_EQ(Kdb({"count", copy, "příjem"}).Out, "85\n");
  EXPECT_EQ(Kdb({"count", FPath, "příjem"}).Out, "80\n");

  const std::vector<uint8_t> copyBytes = ReadFileBytes(copy);
  const TProcessResult refused = Kdb({"backup", FPath, copy});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(Contains(refused.Err, "already exists; use --force")) << refused.Err;
  EXPECT_EQ(ReadFileBytes(copy), copyBytes) << "a refused backup leaves the existing file as it was";

  const TProcessResult forced = Kdb({"backup", FPath, copy, "--force"});
  ASSERT_EQ(forced.ExitCode, 0) << forced.Err;
  EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(FPath));
  EXPECT_EQ(FolderNames(FFolder.Path()),
            (std::set<std::string>{"zboží.dbpr", "záloha.dbpr", "tx1.csv", "tx2.csv", "tx3.csv", "tx4.csv"}))
      << "no temporary file is left behind";
}

TEST_F(KdbBackupCli, BadCommandLinesAndTargetsAreRefusedWithoutAFileLeftBehind) {
  CreateTable();
  const std::vector<uint8_t> database = ReadFileBytes(FPath);
  struct TRun {
    std::vector<std::string> Args;
    int ExitCode;
    std::string ErrPart;
  };
  for (const TRun& run : std::vector<TRun>{
           {{"backup", FPath}, 2, "COPY is missing"},
           {{"backup"}, 2, "FILE is missing"},
           {{"backup", FPath, FFolder.File("a"), FFolder.File("b")}, 2, "unexpected argument"},
           {{"backup", FPath, FFolder.File("a"), "--fast"}, 2, "unknown option '--fast'"},
           {{"backup", FFolder.File("none.dbpr"), FFolder.File("a")}, 1, "does not exist"},
           {{"backup", FPath, FFolder.Path()}, 1, "is a folder"},
           {{"backup", FPath, FPath, "--force"}, 1, "is the database file itself"},
           {{"backup", FPath, FFolder.File("no/such/folder.dbpr")}, 1, "no/such/folder.dbpr"},
           {{"backup", FFolder.WriteFile("text.dbpr", "not a database"), FFolder.File("a")}, 1, "Invalid"},
       }) {
    SCOPED_TRACE(run.Args.back());
    const TProcessResult r = Kdb(run.Args);
    EXPECT_EQ(r.ExitCode, run.ExitCode) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Err, run.ErrPart)) << r.Err;
  }
  EXPECT_EQ(ReadFileBytes(FPath), database);
  EXPECT_EQ(FolderNames(FFolder.Path()), (std::set<std::string>{"zboží.dbpr", "text.dbpr"}));
  EXPECT_TRUE(Contains(Kdb({"--help"}).Out, "backup FILE COPY [--force]"));
}

// Another program keeps importing transactions of KRows rows; rounds of three backups run at
// once. Every copy checks clean and holds transactions 1..k, each of them whole. The long notes
// make the writer take pages all through a transaction, so that the copies meet it at work.
TEST_F(KdbBackupCli, CopiesTakenWhileAnotherProgramCommitsHoldWholeTransactions) {
  constexpr int KRows = 100;
  constexpr int KTransactions = 12;
  constexpr int KRounds = 2;
  constexpr int KBackupsAtOnce = 3;
  CreateTable();
  std::vector<std::string> csvFiles;
  for (int tx = 1; tx <= KTransactions; ++tx) csvFiles.push_back(TransactionCsv(tx, KRows, 1500));

  std::atomic<bool> stop{false};
  std::atomic<int> committed{0};
  std::future<std::string> writer = std::async(std::launch::async, [&] {
    for (int tx = 1; tx <= KTransactions && !stop; ++tx) {
      const TProcessResult import = Kdb({"import", FPath, "příjem", csvFiles[tx - 1]});
      if (import.ExitCode != 0) return "transaction " + std::to_string(tx) + ": " + import.Err;
      committed = tx;
    }
    return std::string();
  });
  std::vector<std::string> copies;
  for (int round = 0; round < KRounds; ++round) {
    // Each round starts once another transaction is in, so that the rounds see different files.
    for (const int before = committed; committed == before && committed < KTransactions;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::future<TProcessResult>> backups;
    for (int i = 0; i < KBackupsAtOnce; ++i) {
      copies.push_back(FFolder.File("copy-" + std::to_string(round) + "-" + std::to_string(i) + ".dbpr"));
      backups.push_back(std::async(std::launch::async, [&, copy = copies.back()] {
        return Kdb({"backup", FPath, copy});
      }));
    }
    for (auto& backup : backups) {
      const TProcessResult r = backup.get();
      EXPECT_EQ(r.ExitCode, 0) << r.Err;
    }
  }
  stop = true;
  EXPECT_EQ(writer.get(), "");

  std::set<int> transactionCounts;
  for (const std::string& copy : copies) {
    SCOPED_TRACE(copy);
    ExpectChecksClean(copy);
    const TProcessResult dump = Kdb({"dump", copy, "příjem", "--index", "ByKey"});
    ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
    std::map<int, int> rowsOfTransaction;
    std::istringstream lines(dump.Out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) ++rowsOfTransaction[std::stoi(line.substr(1))];
    ASSERT_FALSE(rowsOfTransaction.empty());
    EXPECT_EQ(rowsOfTransaction.rbegin()->first, static_cast<int>(rowsOfTransaction.size()))
        << "transactions 1..k, none missing";
    for (const auto& [tx, rows] : rowsOfTransaction) EXPECT_EQ(rows, KRows) << "transaction " << tx;
    transactionCounts.insert(static_cast<int>(rowsOfTransaction.size()));
  }
  RecordProperty("DifferentCopies", static_cast<int>(transactionCounts.size()));
}

// A writer killed in the middle of its second transaction's commit leaves the journal; the backup
// opens the file as every program does, which puts the file back, and copies the first
// transaction alone.
TEST_F(KdbBackupCli, AChangeADeadWriterLeftHalfDoneIsPutBackBeforeTheCopy) {
  KDBCreateSessionTestTable(FPath);
  TConversingChild writer({KDB_SESSION_TABLE_CHILD, FPath, "crash", "8"});
  ASSERT_EQ(writer.Answer(), "committed 1");
  EXPECT_EQ(writer.Finish(), 128 + SIGKILL);
  const std::string journal = TKDBRollbackJournal::FileNameFor(FPath);
  ASSERT_TRUE(std::filesystem::exists(journal)) << "the writer died in the middle of a change";

  const std::string copy = FFolder.File("copy.dbpr");
  const TProcessResult backup = Kdb({"backup", FPath, copy});
  ASSERT_EQ(backup.ExitCode, 0) << backup.Err;
  EXPECT_FALSE(std::filesystem::exists(journal));
  ExpectChecksClean(copy);
  EXPECT_EQ(Kdb({"count", copy, KDBSessionTestTableName}).Out, std::to_string(KDBCrashTestRows(1)) + "\n");
}

// A backup put back over a file whose writer died in a commit: the journal left beside the file
// belongs to the file as the writer left it, not to the copy, and is set aside, never played.
TEST_F(KdbBackupCli, ABackupPutBackOverAFileWhoseWriterDiedIsNotChangedByItsJournal) {
  KDBCreateSessionTestTable(FPath);
  const std::string copy = FFolder.File("copy.dbpr");
  ASSERT_EQ(Kdb({"backup", FPath, copy}).ExitCode, 0);
  TConversingChild writer({KDB_SESSION_TABLE_CHILD, FPath, "crash", "8"});
  ASSERT_EQ(writer.Answer(), "committed 1");
  EXPECT_EQ(writer.Finish(), 128 + SIGKILL);
  const std::string journal = TKDBRollbackJournal::FileNameFor(FPath);
  ASSERT_TRUE(std::filesystem::exists(journal));

  std::filesystem::copy_file(copy, FPath, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(Kdb({"count", FPath, KDBSessionTestTableName}).Out, "0\n") << "the copy's rows, as they were";
  EXPECT_FALSE(std::filesystem::exists(journal));
  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Out;
  EXPECT_TRUE(Contains(check.Out, "Note: '" + TKDBRollbackJournal::SetAsideNameFor(journal) +
                                      "' is a rollback journal that did not belong to the file as it was found"))
      << check.Out;
}

}  // namespace
