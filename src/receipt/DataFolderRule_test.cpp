/*
 * Checks the data-folder rule case by case against a program folder in a temporary folder. Each
 * case creates or removes database/ beside the program. It also checks how folders are shown with
 * the home folder as a tilde. The places are built by hand, so no environment variable is read.
 */
#include "receipt/DataFolderRule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "TestFolder.h"

namespace {

// A program folder of its own, with or without database/ beside the program.
class DataFolderRuleTest : public ::testing::Test {
 protected:
  // FFolder is declared first because members are initialised in declaration order, and FProgram
  // and FBeside are built from its path.
  TTestFolder FFolder;
  std::filesystem::path FProgram = std::filesystem::path(FFolder.Path()) / "bin";
  std::filesystem::path FBeside = FProgram / "database";

  // Only bin/ is made here; each test decides whether database/ exists beside it.
  DataFolderRuleTest() { std::filesystem::create_directory(FProgram); }
};

TEST_F(DataFolderRuleTest, TheFirstRuleThatAppliesChoosesTheFolder) {
  struct TCase {
    const char* Name;
    std::string DataVariable;
    bool BesideExists;
    std::string XdgDataHome;
    std::string Home;
    std::filesystem::path Expected;
  };
  // The cases follow the rule's order. In the second case the trailing slash survives
  // lexically_normal, so the expected path keeps it.
  const TCase cases[] = {
      {"LHUTNIK_DATA wins over database/ beside the program", "/srv/lhutnik/data", true, "/x", "/home/eva",
       "/srv/lhutnik/data"},
      {"LHUTNIK_DATA is written in plain form", "/srv/lhutnik/./data/../data/", false, "", "/home/eva",
       "/srv/lhutnik/data/"},
      {"database/ beside the program, as a shop set up there has it", "", true, "/x", "/home/eva", FBeside},
      {"XDG_DATA_HOME when nothing is beside the program", "", false, "/home/eva/data", "/home/eva",
       "/home/eva/data/lhutnik/database"},
      {"~/.local/share when XDG_DATA_HOME is unset", "", false, "", "/home/eva",
       "/home/eva/.local/share/lhutnik/database"},
      {"a relative XDG_DATA_HOME counts as unset", "", false, "data", "/home/eva",
       "/home/eva/.local/share/lhutnik/database"},
      {"no home is needed with XDG_DATA_HOME", "", false, "/var/xdg", "", "/var/xdg/lhutnik/database"},
  };
  for (const TCase& c : cases) {
    // Removing database/ first resets what the previous case left; removing a missing path just
    // answers false.
    std::filesystem::remove(FBeside);
    if (c.BesideExists) std::filesystem::create_directory(FBeside);
    const TDataFolderPlaces places = {c.DataVariable, FProgram, c.XdgDataHome, c.Home};
    EXPECT_EQ(ChooseDataFolder(places), c.Expected) << c.Name;
    // The expectation uses the same formula as the rule: the folder is the user's own only when
    // there is no variable and nothing beside the program.
    EXPECT_EQ(DataFolderIsUsersOwn(places), c.DataVariable.empty() && !c.BesideExists) << c.Name;
  }
}

TEST_F(DataFolderRuleTest, ARelativeLhutnikDataIsTakenFromTheCurrentDirectory) {
  // A relative LHUTNIK_DATA is resolved against the process's current directory, not against the
  // program folder or the home folder.
  EXPECT_EQ(ChooseDataFolder({"shop/data", FProgram, "", "/home/eva"}), std::filesystem::current_path() / "shop/data");
}

TEST_F(DataFolderRuleTest, AFileNamedDatabaseBesideTheProgramIsNoDataFolder) {
  // A regular file at database/ fails is_directory, so the rule goes on to ~/.local/share.
  std::ofstream(FBeside) << "not a folder";
  EXPECT_EQ(ChooseDataFolder({"", FProgram, "", "/home/eva"}), "/home/eva/.local/share/lhutnik/database");
}

TEST_F(DataFolderRuleTest, WithoutAHomeTheRuleSaysWhatToSet) {
  try {
    // No variable, nothing beside the program, no XDG_DATA_HOME and no home folder: the only step
    // left throws.
    ChooseDataFolder({"", FProgram, "", ""});
    FAIL() << "no folder without a home";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "cannot tell the home folder for the data folder: set HOME, or LHUTNIK_DATA to the data folder");
  }
}

TEST(FolderAsShown, TheHomeFolderIsWrittenAsATilde) {
  struct TCase {
    std::filesystem::path Folder;
    std::string Home;
    std::string Shown;
  };
  // "/home/eva/" is normalised before the comparison, so it matches like "/home/eva".
  // "/home/evalina" checks that a shared name prefix is not taken for the home folder. An empty
  // home or "/" leaves every folder written in full.
  const TCase cases[] = {
      {"/home/eva/.local/share/lhutnik/database", "/home/eva", "~/.local/share/lhutnik/database"},
      {"/home/eva/.local/share/lhutnik/database", "/home/eva/", "~/.local/share/lhutnik/database"},
      {"/home/eva", "/home/eva", "~"},
      {"/home/evalina/data", "/home/eva", "/home/evalina/data"},
      {"/srv/obchod/database", "/home/eva", "/srv/obchod/database"},
      {"/srv/obchod/database", "", "/srv/obchod/database"},
      {"/srv/obchod/database", "/", "/srv/obchod/database"},
  };
  for (const TCase& c : cases) EXPECT_EQ(FolderAsShown(c.Folder, c.Home), c.Shown) << c.Folder;
}

}  // namespace
