// The Debian package, made by cpack from this build and unpacked into a scratch root with
// dpkg-deb: what it holds, and that what it holds runs as an installed program does, with its
// data folder in a home of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "RunProcess.h"
#include "TestFolder.h"

namespace {

// Plain substring test; an empty part is found in any text.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Splits on newlines with getline, so a text ending in "\n" gives no empty last line and an empty
// text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs of blanks as one blank: manual pages break and justify lines.
std::string Squeezed(const std::string& text) {
  // Both the manual and each --help line go through this before they are compared, so "a  b\n  c"
  // and "a b c" match; for example "dump  FILE\n   TABLE" becomes "dump FILE TABLE".
  return std::regex_replace(text, std::regex("[ \\n]+"), " ");
}

// The package is made once for all tests: it takes a while.
class LhutnikPackageTest : public ::testing::Test {
 protected:
  // Runs cpack on the build's configuration with gzip forced for the .deb, takes the .deb it
  // leaves in Scratch/out and unpacks it with dpkg-deb -x into Scratch/root, which Root() maps
  // installed paths into. When cpack fails or leaves no .deb, the ASSERT returns from here with
  // Deb still empty, and SetUp then skips every test.
  static void SetUpTestSuite() {
    // Held by pointer so the one folder outlives each test's fixture and is freed only in
    // TearDownTestSuite.
    Scratch = new TTestFolder;
    const TProcessResult cpack =
        RunProcess(CPACK_PATH, {"--config", CPACK_CONFIG, "-B", Scratch->File("out"), "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"});
    ASSERT_EQ(cpack.ExitCode, 0) << cpack.Out << cpack.Err;
    // Deb keeps the path of the last .deb that the iterator yields.
    for (const auto& entry : std::filesystem::directory_iterator(Scratch->File("out")))
      if (entry.path().extension() == ".deb") Deb = entry.path().string();
    ASSERT_FALSE(Deb.empty()) << cpack.Out;
    const TProcessResult unpack = RunProcess("/usr/bin/dpkg-deb", {"-x", Deb, Scratch->File("root")});
    ASSERT_EQ(unpack.ExitCode, 0) << unpack.Err;
  }
  static void TearDownTestSuite() {
    delete Scratch;
    Scratch = nullptr;
  }
  // The skip points to the suite set-up's failure instead of letting each test fail on an empty
  // package path.
  void SetUp() override {
    if (Deb.empty()) GTEST_SKIP() << "no package was made (see the first test's failure)";
  }

  // Joins by plain concatenation, so path must begin with "/": "/usr/bin/kdb" becomes
  // Scratch/root/usr/bin/kdb.
  static std::string Root(const std::string& path) { return Scratch->File("root") + path; }
  // The unpacked program with a home of its own and nothing else naming a data folder.
  TProcessResult Installed(const std::string& program, const std::vector<std::string>& args) const {
    // HOME points at this test's own folder, and XDG_DATA_HOME and LHUTNIK_DATA are given empty,
    // so the program falls back to HOME/.local/share/lhutnik/database, as the data folder test
    // checks.
    return RunProcess(Root("/usr/bin/" + program), args,
                      {"ASAN_OPTIONS=detect_leaks=0", "HOME=" + FHome.Path(), "XDG_DATA_HOME=", "LHUTNIK_DATA="});
  }
  static std::string Manual(const std::string& page) {
    // man -l formats the page file itself rather than one found by name; a fixed width of 100
    // keeps the line breaks the same on every machine, and the UTF-8 locale keeps the Czech texts.
    const TProcessResult man = RunProcess("/usr/bin/man", {"-l", Root("/usr/share/man/man1/" + page + ".1.gz")},
                                          {"MANWIDTH=100", "LC_ALL=C.UTF-8", "MAN_KEEP_FORMATTING="});
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(man.ExitCode, 0) << man.Err;
    return Squeezed(man.Out);
  }

  static inline TTestFolder* Scratch = nullptr;
  static inline std::string Deb;
  // A fresh, empty home for every test, since the fixture is built anew for each one.
  TTestFolder FHome;
};

TEST_F(LhutnikPackageTest, ThePackageHoldsTheProgramsTheModuleAndWhatTheDesktopNeeds) {
  std::string name = std::filesystem::path(Deb).filename().string();
  // The file name must carry a version of digits and dots and the amd64 architecture.
  EXPECT_TRUE(std::regex_match(name, std::regex("lhutnik_[0-9.]+_amd64\\.deb"))) << name;
  const TProcessResult contents = RunProcess("/usr/bin/dpkg-deb", {"--contents", Deb});
  ASSERT_EQ(contents.ExitCode, 0) << contents.Err;
  std::set<std::string> files;
  for (const std::string& line : Lines(contents.Out))
    if (line.front() == '-') files.insert(line.substr(line.find("./") + 1));
  std::set<std::string> expected = {
      "/usr/bin/lhutnik",
      "/usr/bin/kdb",
      "/usr/lib/x86_64-linux-gnu/lhutnik/liblhutnik.so",
      "/usr/share/applications/cz.lhutnik.Lhutnik.desktop",
      "/usr/share/icons/hicolor/scalable/apps/cz.lhutnik.Lhutnik.svg",
      "/usr/share/metainfo/cz.lhutnik.Lhutnik.metainfo.xml",
      "/usr/share/man/man1/lhutnik.1.gz",
      "/usr/share/man/man1/kdb.1.gz",
      "/usr/share/bash-completion/completions/kdb",
      "/usr/lib/systemd/user/lhutnik-report.service",
      "/usr/lib/systemd/user/lhutnik-report.timer",
      "/usr/share/doc/lhutnik/copyright",
      "/usr/share/doc/lhutnik/changelog.gz",
  };
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    expected.insert("/usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                    "/apps/cz.lhutnik.Lhutnik.png");
  // Comparing whole sets fails on an extra file as well as on a missing one.
  EXPECT_EQ(files, expected);

  const TProcessResult depends = RunProcess("/usr/bin/dpkg-deb", {"--field", Deb, "Depends"});
  // Only the package names are looked for, so version constraints in the field do not matter.
  for (const char* library : {"libqt6widgets6", "libqt6dbus6", "libqt6serialport6", "libicu72", "libssl3", "libc6"})
    EXPECT_TRUE(Contains(depends.Out, library)) << "computed from the binaries: " << library << "\n" << depends.Out;
}

TEST_F(LhutnikPackageTest, TheUnpackedProgramKeepsItsDataInTheHomeFolder) {
  const std::string data = FHome.File(".local/share/lhutnik/database");
  const TProcessResult setup = Installed("lhutnik", {"--setup-data", "--samples"});
  ASSERT_EQ(setup.ExitCode, 0) << setup.Out << setup.Err;
  EXPECT_TRUE(Contains(setup.Out, "Created the data folder " + data + "\n")) << setup.Out;
  for (const char* file : {"zboží.dbpr", "EAN.dbpr", "podkat.prf"})
    EXPECT_TRUE(std::filesystem::exists(data + "/" + file)) << file;

  // The samples are dated around the day they are put in: one of them has expired.
  const TProcessResult report = Installed("lhutnik", {"report", "--within", "7"});
  // Exit status 3 is what the report gives whenever it lists any delivery.
  EXPECT_EQ(report.ExitCode, 3) << report.Err;
  EXPECT_TRUE(Contains(report.Out, "Prošlé (1)\n")) << report.Out;

  // kdb tables prints one table name per line.
  const TProcessResult tables = Installed("kdb", {"tables", data + "/EAN.dbpr"});
  EXPECT_EQ(tables.ExitCode, 0) << tables.Err;
  EXPECT_EQ(tables.Out, "EAN\nRegistrační číslo\n");
  const TProcessResult help = Installed("kdb", {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_TRUE(help.Out.starts_with("Usage: kdb COMMAND [ARGUMENTS]\n")) << help.Out;
}

TEST_F(LhutnikPackageTest, TheManualPagesShowEveryCommandAndOption) {
  const std::string kdb = Manual("kdb");
  const TProcessResult help = Installed("kdb", {"--help"});
  int commands = 0;
  for (const std::string& line : Lines(help.Out)) {
    // Only lines indented by exactly two spaces and starting with a lowercase word count as
    // commands; continuation lines indented further fail on the third character.
    if (!std::regex_match(line, std::regex("  [a-z][a-z-]* .*"))) continue;
    ++commands;
    // The two-space indent is dropped and the rest squeezed like the manual, so "  dump FILE TABLE
    // Print" is looked for as "dump FILE TABLE Print".
    EXPECT_TRUE(Contains(kdb, Squeezed(line.substr(2)))) << "kdb(1) lacks the command as --help shows it:\n" << line;
  }
  // Guards against the pattern matching nothing, which would let the loop pass vacuously.
  EXPECT_GT(commands, 10) << help.Out;
  for (const char* option : {"--help", "--version", "--password-file FILE", "KDB_PASSWORD", "KDB_NEW_PASSWORD"})
    EXPECT_TRUE(Contains(kdb, option)) << option;

  const std::string lhutnik = Manual("lhutnik");
  const TProcessResult usage = Installed("lhutnik", {"--help"});
  EXPECT_EQ(usage.ExitCode, 0);
  std::set<std::string> options;
  const std::string usageText = usage.Out;
  // A long option with an optional upper-case argument name, for example "--within DAYS" or
  // "--date DD.MM.YYYY"; the set removes options that usage shows more than once.
  const std::regex optionPattern("--[a-z-]+( [A-Z][A-Z.]*)?");
  for (std::sregex_iterator it(usageText.begin(), usageText.end(), optionPattern), end; it != end; ++it)
    options.insert(it->str());
  EXPECT_EQ(options.size(), 10u) << usageText;
  for (const std::string& option : options) EXPECT_TRUE(Contains(lhutnik, option)) << "lhutnik(1) lacks " << option;
  for (const char* part : {"report [--within DAYS] [--date DD.MM.YYYY] [--csv] [--notify]", "LHUTNIK_DATA",
                           "~/.local/share/lhutnik/database", "systemctl --user enable --now lhutnik-report.timer", "KDB_PASSWORD"})
    EXPECT_TRUE(Contains(lhutnik, part)) << part;
}

TEST_F(LhutnikPackageTest, TheMenuEntryAndTheAppStreamFileAreValid) {
  const TProcessResult desktop =
      RunProcess("/usr/bin/desktop-file-validate", {Root("/usr/share/applications/cz.lhutnik.Lhutnik.desktop")});
  EXPECT_EQ(desktop.ExitCode, 0) << desktop.Out << desktop.Err;
  // Empty output as well as exit 0, so warnings that leave the exit status at 0 still fail.
  EXPECT_EQ(desktop.Out, "");
  const TProcessResult metainfo = RunProcess(
      "/usr/bin/appstreamcli", {"validate", "--no-net", "--pedantic", Root("/usr/share/metainfo/cz.lhutnik.Lhutnik.metainfo.xml")});
  EXPECT_EQ(metainfo.ExitCode, 0) << metainfo.Out << metainfo.Err;
}

TEST_F(LhutnikPackageTest, LintianFindsNoError) {
  const TProcessResult lintian = RunProcess("/usr/bin/lintian", {"--fail-on", "error", Deb});
  EXPECT_EQ(lintian.ExitCode, 0) << lintian.Out << lintian.Err;
  // A second check beside the exit status: no line of lintian's output may be an error tag.
  for (const std::string& line : Lines(lintian.Out)) EXPECT_FALSE(line.starts_with("E: ")) << line;
}

TEST_F(LhutnikPackageTest, BashCompletesKdbsCommandsAndTheOptionsOfEach) {
  const auto complete = [](const std::string& line) {
    // Splits LINE into COMP_WORDS and, when it ends in a space, adds an empty word so the cursor
    // is on a new word; COMP_CWORD is the last index. For "kdb create x.dbpr --page-size " that is
    // five words and COMP_CWORD 4. _kdb's COMPREPLY is then printed one word per line.
    const std::string script = "source " + Root("/usr/share/bash-completion/completions/kdb") +
                               "; read -ra COMP_WORDS <<<\"$LINE\"; [[ $LINE == *' ' ]] && COMP_WORDS+=('');"
                               " COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kdb; for word in \"${COMPREPLY[@]}\"; do echo \"$word\"; done";
    const TProcessResult r =
        RunProcess("/bin/bash", {"-c", script}, {"PATH=" + Root("/usr/bin") + ":/usr/bin:/bin", "LINE=" + line,
                                                 "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.Out;
  };
  EXPECT_EQ(complete("kdb cr"), "create\ncreate-table\n");
  EXPECT_EQ(complete("kdb dump zboží.dbpr příjem --"), "--ci\n--filter\n--index\n--partial\n--password-file\n--plan\n");
  // Nothing is offered where a number is expected.
  EXPECT_EQ(complete("kdb create x.dbpr --page-size "), "") << "a number is to be typed";
  EXPECT_EQ(complete("kdb p"), "passwd\n");
}

}  // namespace
