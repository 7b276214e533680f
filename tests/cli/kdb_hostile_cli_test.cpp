// kdb on a folder someone else can write to: files planted beside a database file are never
// followed out of the folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "KdbCliRuns.h"
#include "TestFolder.h"

namespace {

class KdbHostileCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
    ASSERT_EQ(Kdb({"create-table", FPath, "T", "--field", "S:STRING(20)"}).ExitCode, 0);
    ASSERT_EQ(Kdb({"insert", FPath, "T", "S=tajné"}).ExitCode, 0);
  }

  TTestFolder FFolder;
  TTestFolder FElsewhere;
  std::string FPath = FFolder.File("zboží.dbpr");
};

// A symbolic link planted at the journal's name: a commit refuses to write through it, and
// the file it leads to is never made.
TEST_F(KdbHostileCli, ACommitRefusesAJournalNameThatIsASymbolicLink) {
  const std::string target = FElsewhere.File("stolen");
  std::filesystem::create_symlink(target, FPath + "-journal");
  const TProcessResult insert = Kdb({"insert", FPath, "T", "S=další"});
  EXPECT_EQ(insert.ExitCode, 1);
  EXPECT_TRUE(Contains(insert.Err, "the name is a symbolic link, which is not followed; move it away")) << insert.Err;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(Kdb({"count", FPath, "T"}).Out, "1\n");

  std::filesystem::remove(FPath + "-journal");
  EXPECT_EQ(Kdb({"insert", FPath, "T", "S=další"}).ExitCode, 0);
  EXPECT_EQ(Kdb({"count", FPath, "T"}).Out, "2\n");
}

}  // namespace
