// The keys of kdb's inserts: the numbers an autoinc field hands out (each process's insert takes
// the next number as the file holds it, a supplied number moves the counter on, a counter at the
// end of its type refuses the insert instead of handing a number out again), and unique indexes
// that share a column.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <sstream>

#include "KdbCliRuns.h"
#include "TestFolder.h"

namespace {

class KdbKeysCli : public ::testing::Test {
 protected:
  void CreateTable(const std::string& idType, const std::vector<std::string>& moreIndexes = {}) {
    ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
    std::vector<std::string> args{"create-table", FPath, "T", "--field", "ID:" + idType, "--field",
                                  "Name:STRING(10)", "--index", "ByID:ID:unique"};
    for (const std::string& index : moreIndexes) args.insert(args.end(), {"--index", index});
    const TProcessResult table = Kdb(args);
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
  }

  void Insert(const std::vector<std::string>& assignments) {
    std::vector<std::string> args{"insert", FPath, "T"};
    args.insert(args.end(), assignments.begin(), assignments.end());
    const TProcessResult insert = Kdb(args);
    EXPECT_EQ(insert.ExitCode, 0) << assignments.front() << ": " << insert.Err;
  }

  // The ID of every row, in the order of the unique index.
  std::vector<int64_t> Ids() {
    const TProcessResult dump = Kdb({"dump", FPath, "T", "--index", "ByID"});
    EXPECT_EQ(dump.ExitCode, 0) << dump.Err;
    std::istringstream lines(dump.Out);
    std::string line;
    std::getline(lines, line);  // the header
    std::vector<int64_t> ids;
    while (std::getline(lines, line)) ids.push_back(std::stoll(line.substr(1, line.find('"', 1) - 1)));
    return ids;
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("counters.dbpr");
};

TEST_F(KdbKeysCli, EveryInsertTakesTheNextNumberWhicheverProcessMakesIt) {
  CreateTable("AUTOINC");
  for (const std::string name : {"a", "b", "c"}) Insert({"Name=" + name});
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 2, 3}));

  Insert({"ID=100"});
  Insert({"Name=after"});
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1, 2, 3, 100, 101})) << "a supplied number moves the counter on";

  // Two programs inserting at the same time: no number is handed out twice.
  constexpr int KEach = 6;
  auto inserter = [&](const std::string& who) {
    std::vector<std::string> failures;
    for (int i = 0; i < KEach; ++i) {
      const TProcessResult insert = Kdb({"insert", FPath, "T", "Name=" + who + std::to_string(i)});
      if (insert.ExitCode != 0) failures.push_back(insert.Err);
    }
    return failures;
  };
  auto first = std::async(std::launch::async, inserter, "x");
  auto second = std::async(std::launch::async, inserter, "y");
  for (auto* run : {&first, &second}) {
    const std::vector<std::string> failures = run->get();
    EXPECT_TRUE(failures.empty()) << failures.front();
  }
  const std::vector<int64_t> ids = Ids();
  ASSERT_EQ(ids.size(), 5u + 2 * KEach);
  EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(ids.back(), 101 + 2 * KEach);
}

TEST_F(KdbKeysCli, ACounterAtTheEndOfItsTypeRefusesTheInsert) {
  CreateTable("AUTOINCBYTE");
  Insert({"ID=254"});
  Insert({"Name=last"});
  const TProcessResult refused = Kdb({"insert", FPath, "T", "Name=past"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(Contains(refused.Err, "Autoinc value of field 'ID' would leave the range of its type (0 to 255)"))
      << refused.Err;
  EXPECT_EQ(Ids(), (std::vector<int64_t>{254, 255}));
}

TEST_F(KdbKeysCli, TwoUniqueIndexesOnOneColumnBothKeepItUnique) {
  CreateTable("INTEGER", {"ByName:Name:unique", "ByNameCI:Name:unique:ci"});
  const TProcessResult schema = Kdb({"schema", FPath, "T"});
  EXPECT_EQ(schema.ExitCode, 0) << schema.Err;
  Insert({"ID=1", "Name=Kiwi"});
  Insert({"ID=2"});
  struct TRefused {
    std::string Name;
    std::string Constraint;
  };
  for (const TRefused& r : std::vector<TRefused>{{"Kiwi", "'C_Unique$Name'"}, {"KIWI", "'C_Unique$Name@ByNameCI'"}}) {
    const TProcessResult refused = Kdb({"insert", FPath, "T", "ID=3", "Name=" + r.Name});
    EXPECT_EQ(refused.ExitCode, 1) << r.Name;
    EXPECT_TRUE(Contains(refused.Err, "Constraint unique " + r.Constraint + " violated")) << refused.Err;
  }
  EXPECT_EQ(Kdb({"count", FPath, "T"}).Out, "2\n");
}

}  // namespace
