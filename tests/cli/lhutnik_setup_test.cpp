// lhutnik --setup-data: the host program and its module copied into a folder of their own and
// run as a person runs them; the files looked into with kdb.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "RunProcess.h"
#include "TestFolder.h"

namespace {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The day Offset days after today on this machine's clock, as kdb dump writes it.
std::string IsoDay(int offset) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_mday += offset;
  day.tm_hour = 12;
  std::mktime(&day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

class LhutnikSetupTest : public ::testing::Test {
 protected:
  LhutnikSetupTest() {
    std::filesystem::copy_file(LHUTNIK_HOST_PATH, FProgram);
    std::filesystem::copy_file(LHUTNIK_MODULE_PATH, FFolder.File("liblhutnik.so"));
  }

  TProcessResult Setup(const std::vector<std::string>& args = {"--setup-data"}) {
    return RunProcess(FProgram, args, {"ASAN_OPTIONS=detect_leaks=0"});
  }
  static TProcessResult Kdb(const std::vector<std::string>& args) { return RunProcess(KDB_TOOL_PATH, args); }
  std::string Count(const std::string& file, const std::string& table) {
    const TProcessResult r = Kdb({"count", Data(file), table});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.Out;
  }
  std::string Data(const std::string& name) const { return FData + "/" + name; }
  // Every file of the data folder with its bytes.
  std::map<std::string, std::string> DataFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(FData))
      files[entry.path().filename()] = FileBytes(entry.path());
    return files;
  }

  TTestFolder FFolder;
  std::string FProgram = FFolder.File("lhutnik");
  std::string FData = FFolder.File("database");
};

TEST_F(LhutnikSetupTest, AFreshMachineGetsTheFolderBothDatabasesAndTheSubcategories) {
  const TProcessResult r = Setup();
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  for (const std::string& line :
       {"Created the data folder " + FData + "\n", "Created " + Data("zboží.dbpr") + " with the table \"příjem\"\n",
        "Created " + Data("EAN.dbpr") + " with the tables \"EAN\", \"Registrační číslo\"\n",
        "Created " + Data("podkat.prf") + " with the subcategories \"Mléčné výrobky\" \"Pečivo\" \"Uzeniny\"\n"})
    EXPECT_TRUE(Contains(r.Out, line)) << line << "\n" << r.Out;
  EXPECT_EQ(FileBytes(Data("podkat.prf")), "Mléčné výrobky\r\nPečivo\r\nUzeniny\r\n");
  std::ofstream(FFolder.File("plain")) << "";
  for (const char* file : {"zboží.dbpr", "EAN.dbpr", "podkat.prf"})
    EXPECT_EQ(std::filesystem::status(Data(file)).permissions(), std::filesystem::status(FFolder.File("plain")).permissions())
        << file << " has the permissions of any new file";

  const TProcessResult schema = Kdb({"schema", Data("zboží.dbpr"), "příjem"});
  ASSERT_EQ(schema.ExitCode, 0) << schema.Err;
  for (const std::string part : {"Název            STRING(200)", "Poslední příjem  DATE", "EXDS             DATETIME",
                                 "Počet Ks         STRING(40)", "ByEAN ", "ci", "ByDMT"})
    EXPECT_TRUE(Contains(schema.Out, part)) << part << "\n" << schema.Out;
  const TProcessResult catalog = Kdb({"schema", Data("EAN.dbpr"), "Registrační číslo"});
  EXPECT_EQ(catalog.ExitCode, 0) << catalog.Err;
  EXPECT_TRUE(Contains(catalog.Out, "Podkategorie  STRING(100)")) << catalog.Out;
  EXPECT_EQ(Count("zboží.dbpr", "příjem"), "0\n");
  EXPECT_EQ(Kdb({"check", Data("EAN.dbpr")}).ExitCode, 0);
}

TEST_F(LhutnikSetupTest, ASecondRunLeavesEveryFileByteForByte) {
  ASSERT_EQ(Setup().ExitCode, 0);
  const auto before = DataFiles();
  const TProcessResult again = Setup();
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(DataFiles(), before);
  for (const std::string& line : {"Left the data folder " + FData + " as it was\n",
                                 "Left " + Data("zboží.dbpr") + " as it was\n",
                                 "Left " + Data("EAN.dbpr") + " as it was\n", "Left " + Data("podkat.prf") + " as it was\n"})
    EXPECT_TRUE(Contains(again.Out, line)) << line << "\n" << again.Out;
}

TEST_F(LhutnikSetupTest, AFileThatIsNoDatabaseIsLeftAndReported) {
  std::filesystem::create_directory(FData);
  std::ofstream(Data("zboží.dbpr"), std::ios::binary) << "";  // what an older set-up left
  const TProcessResult r = Setup({"--setup-data", "--samples"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "lhutnik: " + Data("zboží.dbpr") + " cannot serve the receipt window: ")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "Move it away and run lhutnik --setup-data again")) << r.Err;
  EXPECT_EQ(FileBytes(Data("zboží.dbpr")), "");
  EXPECT_EQ(Count("EAN.dbpr", "EAN"), "7\n") << "the other files are set up all the same";
  EXPECT_TRUE(std::filesystem::exists(Data("podkat.prf")));
}

TEST_F(LhutnikSetupTest, SamplesGoOnlyIntoEmptyTables) {
  ASSERT_EQ(Setup().ExitCode, 0);
  ASSERT_EQ(Kdb({"insert", Data("EAN.dbpr"), "EAN", "EAN=8590000000015", "Název=Chléb kmínový"}).ExitCode, 0);
  const TProcessResult r = Setup({"--setup-data", "--samples"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "Put 8 sample rows into the table \"příjem\"\n")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "Left the table \"EAN\" as it was: it holds 1 row\n")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "Put 1 sample row into the table \"Registrační číslo\"\n")) << r.Out;
  EXPECT_EQ(Count("zboží.dbpr", "příjem"), "8\n");
  EXPECT_EQ(Count("EAN.dbpr", "EAN"), "1\n");
  const TProcessResult dump = Kdb({"dump", Data("zboží.dbpr"), "příjem"});
  EXPECT_TRUE(Contains(dump.Out, "\"Šunka výběrová\",\"" + IsoDay(3) + "\"")) << "dated from today: " << dump.Out;

  const TProcessResult again = Setup({"--setup-data", "--samples"});
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(Count("zboží.dbpr", "příjem"), "8\n");
}

TEST_F(LhutnikSetupTest, WhatCannotBeMadeIsSaidAndAWrongCommandLineIsRefused) {
  std::ofstream(FData) << "a file where the folder belongs";
  const TProcessResult r = Setup();
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "lhutnik: cannot make the data folder '" + FData + "': a file of that name is there"))
      << r.Err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--setup-data", "--sample"}, {"--setup-data", "--samples", "x"}, {"--samples"}}) {
    const TProcessResult usage = Setup(args);
    EXPECT_EQ(usage.ExitCode, 2) << args.back();
    EXPECT_TRUE(Contains(usage.Err, "usage: lhutnik")) << usage.Err;
  }
}

}  // namespace
