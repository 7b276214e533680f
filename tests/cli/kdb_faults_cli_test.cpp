// kdb when something goes wrong beneath it: another program keeps the table locked for longer
// than a read waits, the file or its folder cannot be written, the journal of a removed file lies
// where a new file goes. No command reports success on a
// partial result, the failure named is the first one, and a failed change leaves the rows as
// they were.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "ConversingChild.h"
#include "KdbCliRuns.h"
#include "TestFolder.h"
#include "engine/disk/KDBRollbackJournal.h"
#include "engine/sessions/KDBSessionTestTable.h"

namespace {

const std::string KTable = KDBSessionTestTableName;

// Rows "k<first>" to "k<last>" of the session test table as CSV.
std::string RowsCsv(int first, int last) {
  std::ostringstream csv;
  csv << "\"Key\",\"Writer\"\r\n";
  for (int i = first; i <= last; ++i) csv << "\"k" << i << "\",\"0\"\r\n";
  return csv.str();
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KdbFaultsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    KDBCreateSessionTestTable(FPath);
    const TProcessResult import = Kdb({"import", FPath, KTable, FFolder.WriteFile("rows.csv", RowsCsv(1, 50))});
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
  }

  std::string Count() { return Kdb({"count", FPath, KTable}).Out; }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.dbpr");
};

// Each read waits about a minute for a lock before it gives up; the two commands wait together.
TEST_F(KdbFaultsCli, AWalkStoppedByATableLockedTooLongFailsAndChangesNothing) {
  TConversingChild holder({KDB_SESSION_TABLE_CHILD, FPath, "converse"});
  ASSERT_TRUE(holder.Answer().starts_with("session "));
  holder.Send("open");
  ASSERT_EQ(holder.Answer(), "opened");
  holder.Send("lock RW");
  ASSERT_EQ(holder.Answer(), "granted");

  auto dump = std::async(std::launch::async, [&] { return Kdb({"dump", FPath, KTable}); });
  auto removal = std::async(std::launch::async, [&] { return Kdb({"delete", FPath, KTable, "--filter", "Writer = 0"}); });
  const TProcessResult dumped = dump.get();
  EXPECT_EQ(dumped.ExitCode, 1) << dumped.Out << dumped.Err;
  EXPECT_TRUE(Contains(dumped.Err, "Another program keeps it locked for a change")) << dumped.Err;
  const TProcessResult removed = removal.get();
  EXPECT_EQ(removed.ExitCode, 1) << removed.Out << removed.Err;
  EXPECT_TRUE(Contains(removed.Err, "could not be read to the end: the table stayed locked")) << removed.Err;
  EXPECT_FALSE(Contains(removed.Out, "deleted")) << removed.Out;
  holder.Send("unlock RW");
  ASSERT_EQ(holder.Answer(), "released");
  EXPECT_EQ(Count(), "50\n");
}

// Another program imports five rows a transaction while dumps and counts run: each of them sees
// every import whole or not at all.
TEST_F(KdbFaultsCli, DumpsAndCountsBesideCommittingImportsSeeWholeTransactions) {
  constexpr int KImports = 30;
  constexpr int KRowsEach = 5;
  auto writer = std::async(std::launch::async, [&] {
    std::string failures;
    for (int i = 0; i < KImports; ++i) {
      // Keys spread over the whole index order: a walk in that order meets the rows apart.
      std::string rows = "\"Key\",\"Writer\"\r\n";
      for (int j = 1; j <= KRowsEach; ++j) rows += "\"k" + std::to_string(j * 9) + "_" + std::to_string(i) + "\",\"0\"\r\n";
      const std::string csv = FFolder.WriteFile("five" + std::to_string(i) + ".csv", rows);
      const TProcessResult r = Kdb({"import", FPath, KTable, csv});
      if (r.ExitCode != 0) failures += r.Err;
    }
    return failures;
  });
  int reads = 0;
  while (writer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    const TProcessResult dump = Kdb({"dump", FPath, KTable, "--index", "Key"});
    ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
    const auto rows = std::count(dump.Out.begin(), dump.Out.end(), '\n') - 1;
    EXPECT_EQ(rows % KRowsEach, 0) << "a dump saw " << rows << " rows";
    const TProcessResult count = Kdb({"count", FPath, KTable, "--filter", "Writer = 0"});
    ASSERT_EQ(count.ExitCode, 0) << count.Err;
    EXPECT_EQ(std::stoi(count.Out) % KRowsEach, 0) << "a count saw " << count.Out;
    ++reads;
  }
  EXPECT_EQ(writer.get(), "");
  EXPECT_GT(reads, 0);
  EXPECT_EQ(Count(), std::to_string(50 + KImports * KRowsEach) + "\n");
}

// A list of taken pages that a killed program left beside a file that was then removed belongs
// to nothing in a new file of the same name: it is dropped, never played into the new file.
TEST_F(KdbFaultsCli, ANewFileDropsTheListOfTakenPagesAnOldFileOfItsNameLeft) {
  std::filesystem::remove(FPath);
  // The state 0, then page 2 (the new file's system directory).
  const std::string list = FPath + "-taken-0";
  std::ofstream(list, std::ios::binary).write("\0\0\0\0\2\0\0\0", 8);
  ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(list));
  const TProcessResult table = Kdb({"create-table", FPath, "T", "--field", "A:INTEGER"});
  EXPECT_EQ(table.ExitCode, 0) << table.Err;
  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
}

// kdb run by someone file permissions bind: the test's own user, or nobody when the test runs as
// root, whom they do not stop. Empty when neither can be.
std::optional<std::vector<std::string>> BoundByPermissions() {
  if (geteuid() != 0) return std::vector<std::string>{KDB_TOOL_PATH};
  if (access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                  KDB_TOOL_PATH};
}

TEST_F(KdbFaultsCli, ChangesToAFileOrFolderThatCannotBeWrittenSaySoAndLeaveNothing) {
  const auto kdb = BoundByPermissions();
  if (!kdb) GTEST_SKIP() << "the test runs as root and /usr/bin/setpriv is missing to run kdb as another user";
  const std::string folder = FFolder.File("sklad");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/zboží.dbpr";
  std::filesystem::copy_file(FPath, path);
  const std::string csv = FFolder.WriteFile("more.csv", RowsCsv(100, 110));
  chmod(FFolder.Path().c_str(), 0755);
  chmod(csv.c_str(), 0644);

  struct TSetting {
    mode_t FileMode;
    mode_t FolderMode;
    std::string ErrPart;
  };
  for (const TSetting& setting :
       {TSetting{0444, 0777, "'" + path + "' cannot be written: " + std::strerror(EACCES)},
        TSetting{0666, 0555, "the folder '" + folder + "' of '" + path + "' cannot be written"}}) {
    chmod(path.c_str(), setting.FileMode);
    chmod(folder.c_str(), setting.FolderMode);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"insert", path, KTable, "Key=k0"}, {"import", path, KTable, csv},
             {"delete", path, KTable, "--filter", "Writer = 0"}}) {
      SCOPED_TRACE(args[0] + " with the file " + std::to_string(setting.FileMode) + ", the folder " +
                   std::to_string(setting.FolderMode));
      std::vector<std::string> run(kdb->begin() + 1, kdb->end());
      run.insert(run.end(), args.begin(), args.end());
      const TProcessResult r = RunProcess(kdb->front(), run);
      EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
      EXPECT_TRUE(Contains(r.Err, setting.ErrPart)) << r.Err;
      EXPECT_FALSE(std::filesystem::exists(TKDBRollbackJournal::FileNameFor(path)));
      EXPECT_EQ(Kdb({"count", path, KTable}).Out, "50\n");
    }
  }
  chmod(folder.c_str(), 0755);
}

// The journal a writer killed in a commit left stays with the file it was writing; a new file
// in its place must not get it.
TEST_F(KdbFaultsCli, CreateRefusesWhereTheJournalOfARemovedFileLies) {
  TConversingChild writer({KDB_SESSION_TABLE_CHILD, FPath, "crash", "8"});
  ASSERT_EQ(writer.Answer(), "committed 1");
  EXPECT_EQ(writer.Finish(), 128 + SIGKILL);
  const std::string journal = TKDBRollbackJournal::FileNameFor(FPath);
  const std::string journalBytes = FileBytes(journal);
  ASSERT_FALSE(journalBytes.empty()) << "the writer died in the middle of a change";
  std::filesystem::remove(FPath);

  const TProcessResult refused = Kdb({"create", FPath});
  EXPECT_EQ(refused.ExitCode, 1) << refused.Out;
  EXPECT_TRUE(Contains(refused.Err, "'" + journal + "' lies there")) << refused.Err;
  EXPECT_TRUE(Contains(refused.Err, "Move it away")) << refused.Err;
  EXPECT_FALSE(std::filesystem::exists(FPath));
  EXPECT_EQ(FileBytes(journal), journalBytes);

  std::filesystem::rename(journal, FFolder.File("stará-journal"));
  const TProcessResult created = Kdb({"create", FPath});
  EXPECT_EQ(created.ExitCode, 0) << created.Err;
  EXPECT_EQ(Kdb({"check", FPath}).ExitCode, 0);
}

}  // namespace
