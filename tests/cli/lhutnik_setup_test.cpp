// lhutnik --setup-data: the host program and its module copied into a folder of their own and
// run as a person runs them, on the data folder named by LHUTNIK_DATA; the files looked into
// with kdb.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "RunProcess.h"
#include "TestFolder.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The day Offset days after today on this machine's clock, as kdb dump writes it.
std::string IsoDay(int offset) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  // localtime_r gives today on this machine's clock, the same clock the samples are dated by.
  localtime_r(&now, &day);
  day.tm_mday += offset;
  // Noon keeps a daylight-saving change from moving the day when mktime normalises it; mktime also
  // carries an overflowing day into the next month, so 30 June plus 3 becomes 3 July.
  day.tm_hour = 12;
  std::mktime(&day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

class LhutnikSetupTest : public ::testing::Test {
 protected:
  // Unlike the report tests, no database/ is made here; the data folder comes from LHUTNIK_DATA,
  // which names the same path.
  LhutnikSetupTest() {
    std::filesystem::copy_file(LHUTNIK_HOST_PATH, FProgram);
    std::filesystem::copy_file(LHUTNIK_MODULE_PATH, FFolder.File("liblhutnik.so"));
  }

  TProcessResult Setup(const std::vector<std::string>& args = {"--setup-data"}) {
    return RunProcess(FProgram, args, {"ASAN_OPTIONS=detect_leaks=0", "HOME=" + FFolder.Path(), "LHUTNIK_DATA=" + FData});
  }
  // The build's kdb, run with no extra environment.
  static TProcessResult Kdb(const std::vector<std::string>& args) { return RunProcess(KDB_TOOL_PATH, args); }
  // Returns kdb's output as it is, a count and a newline, for example "8\n".
  std::string Count(const std::string& file, const std::string& table) {
    const TProcessResult r = Kdb({"count", Data(file), table});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.Out;
  }
  std::string Data(const std::string& name) const { return FData + "/" + name; }
  // Every file of the data folder with its bytes.
  std::map<std::string, std::string> DataFiles() const {
    std::map<std::string, std::string> files;
    // Keyed by file name, so comparing two snapshots shows files added, removed or changed in the
    // folder's top level.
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
  // Subcategories one per line in the order listed, each ended by CRLF.
  EXPECT_EQ(FileBytes(Data("podkat.prf")), "Mléčné výrobky\r\nPečivo\r\nUzeniny\r\n");
  // An empty file made by the test itself gets the permissions the current umask gives, to compare
  // against.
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
  // Without --samples the receipt table stays empty.
  EXPECT_EQ(Count("zboží.dbpr", "příjem"), "0\n");
  EXPECT_EQ(Kdb({"check", Data("EAN.dbpr")}).ExitCode, 0);
}

TEST_F(LhutnikSetupTest, ASecondRunLeavesEveryFileByteForByte) {
  ASSERT_EQ(Setup().ExitCode, 0);
  const auto before = DataFiles();
  const TProcessResult again = Setup();
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  // Equal snapshots mean no file was added, removed or changed by a single byte.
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
  // The empty file cannot serve, so the run ends with status 1 and leaves it untouched.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Contains(r.Err, "lhutnik: " + Data("zboží.dbpr") + " cannot serve the receipt window: ")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "Move it away and run lhutnik --setup-data again")) << r.Err;
  EXPECT_EQ(FileBytes(Data("zboží.dbpr")), "");
  // The catalog got its 7 sample rows despite the failure, because --samples was given.
  EXPECT_EQ(Count("EAN.dbpr", "EAN"), "7\n") << "the other files are set up all the same";
  EXPECT_TRUE(std::filesystem::exists(Data("podkat.prf")));
}

TEST_F(LhutnikSetupTest, SamplesGoOnlyIntoEmptyTables) {
  ASSERT_EQ(Setup().ExitCode, 0);
  // One row makes the EAN table non-empty, so the samples pass it by.
  ASSERT_EQ(Kdb({"insert", Data("EAN.dbpr"), "EAN", "EAN=8590000000015", "Název=Chléb kmínový"}).ExitCode, 0);
  const TProcessResult r = Setup({"--setup-data", "--samples"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // Each table is judged on its own: the empty ones get samples, the one with a row is left; the
  // messages use "row" for one and "rows" for more.
  EXPECT_TRUE(Contains(r.Out, "Put 8 sample rows into the table \"příjem\"\n")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "Left the table \"EAN\" as it was: it holds 1 row\n")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "Put 1 sample row into the table \"Registrační číslo\"\n")) << r.Out;
  EXPECT_EQ(Count("zboží.dbpr", "příjem"), "8\n");
  EXPECT_EQ(Count("EAN.dbpr", "EAN"), "1\n");
  const TProcessResult dump = Kdb({"dump", Data("zboží.dbpr"), "příjem"});
  // Sample dates are counted from today: Šunka's next field is three days ahead, in kdb dump's ISO
  // form.
  EXPECT_TRUE(Contains(dump.Out, "\"Šunka výběrová\",\"" + IsoDay(3) + "\"")) << "dated from today: " << dump.Out;

  const TProcessResult again = Setup({"--setup-data", "--samples"});
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  // After the first samples the table is no longer empty, so the count stays at 8.
  EXPECT_EQ(Count("zboží.dbpr", "příjem"), "8\n");
}

TEST_F(LhutnikSetupTest, WhatCannotBeMadeIsSaidAndAWrongCommandLineIsRefused) {
  // A plain file stands where the data folder belongs.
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

// Where each command works when nothing names the folder, and what opening the window makes.
class LhutnikDataFolderTest : public LhutnikSetupTest {
 protected:
  TProcessResult Run(const std::vector<std::string>& args, const std::string& dataVariable = "") {
    // The offscreen Qt platform lets the window run with no display; an empty XDG_DATA_HOME puts
    // the user's folder under HOME/.local/share.
    return RunProcess(FProgram, args,
                      {"ASAN_OPTIONS=detect_leaks=0", "HOME=" + FHome, "XDG_DATA_HOME=", "LHUTNIK_DATA=" + dataVariable,
                       "QT_QPA_PLATFORM=offscreen"});
  }
  std::string FHome = FFolder.File("home");
  std::string FUsersFolder = FHome + "/.local/share/lhutnik/database";
  std::string FShot = FFolder.File("shot.png");
};

TEST_F(LhutnikDataFolderTest, EveryCommandTakesTheFolderFromTheSameRule) {
  struct TCase {
    std::string Name;
    std::vector<std::string> Args;
    std::string DataVariable;
    std::string Folder;
  };
  // The first case relies on database/ beside the program not existing yet; --data wins over
  // LHUTNIK_DATA and may stand before or after the command.
  const TCase cases[] = {
      {"the user's own folder when nothing names one", {"--setup-data"}, "", FHome + "/.local/share/lhutnik/database"},
      {"LHUTNIK_DATA", {"--setup-data"}, FFolder.File("shared"), FFolder.File("shared")},
      {"--data before the command, over LHUTNIK_DATA", {"--data", FFolder.File("given"), "--setup-data"},
       FFolder.File("shared"), FFolder.File("given")},
      {"--data after it", {"--setup-data", "--data", FFolder.File("after")}, "", FFolder.File("after")},
  };
  for (const TCase& c : cases) {
    const TProcessResult r = Run(c.Args, c.DataVariable);
    EXPECT_EQ(r.ExitCode, 0) << c.Name << "\n" << r.Err;
    EXPECT_TRUE(Contains(r.Out, "Created " + c.Folder + "/zboží.dbpr")) << c.Name << "\n" << r.Out;
  }
  // The report reads the folder made by the third case; with no deliveries the status is 0 and the
  // CSV holds only its header.
  const TProcessResult report = Run({"report", "--data", FFolder.File("given"), "--csv"});
  EXPECT_EQ(report.ExitCode, 0) << report.Err;
  EXPECT_TRUE(Contains(report.Out, "\"Skupina\"")) << report.Out;

  std::filesystem::create_directory(FData);  // database/ beside the program now exists
  const TProcessResult beside = Run({"--setup-data"});
  // With database/ beside the program and LHUTNIK_DATA empty, the set-up works there rather than
  // in the home folder.
  EXPECT_TRUE(Contains(beside.Out, "Created " + Data("zboží.dbpr"))) << beside.Out;
  // --data without a value or given twice is refused with the top-level usage line.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--data"}, {"--data", "a", "--data", "b"}}) {
    const TProcessResult usage = Run(args);
    EXPECT_EQ(usage.ExitCode, 2) << args.size();
    EXPECT_TRUE(Contains(usage.Err, "usage: lhutnik [--data DIR]")) << usage.Err;
  }
}

TEST_F(LhutnikDataFolderTest, TheFirstWindowMakesOnlyTheUsersOwnFolder) {
  // The first window makes the user's folder with all three files and writes the shot.
  const TProcessResult fresh = Run({"--screenshot", FShot});
  EXPECT_EQ(fresh.ExitCode, 0) << fresh.Err;
  for (const char* file : {"zboží.dbpr", "EAN.dbpr", "podkat.prf"})
    EXPECT_TRUE(std::filesystem::exists(FUsersFolder + "/" + file)) << file;
  EXPECT_EQ(fresh.Out, "") << "nothing to say when all goes well";

  // A folder named by LHUTNIK_DATA may be a network disk that is not mounted: it is not made.
  std::filesystem::remove(FShot);
  const std::string unmounted = FFolder.File("mnt/obchod");
  // The folder named points under mnt/, which does not exist; the window ends with status 1, names
  // the missing catalog, and creates no folder.
  const TProcessResult named = Run({"--screenshot", FShot}, unmounted);
  EXPECT_EQ(named.ExitCode, 1);
  EXPECT_TRUE(Contains(named.Err, "mnt/obchod/EAN.dbpr")) << "the missing catalog is named\n" << named.Err;
  EXPECT_FALSE(std::filesystem::exists(FFolder.File("mnt")));
}

}  // namespace
