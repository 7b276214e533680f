// kdb on enciphered database files, run as a person runs it: the password from a password file,
// from the environment or typed at a terminal of its own, wrong and missing passwords, and rows
// that cannot be read in the file's bytes.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "KdbCliRuns.h"
#include "TerminalChild.h"
#include "TestFolder.h"

namespace {

// The password that opens every enciphered file here: FPasswordFile holds it, and the tests also
// pass it through KDB_PASSWORD or type it at a terminal.
const std::string KPassword = "tajné heslo";
const std::string KRowText = "Jogurt bílý 150 g";
// RowVisibleInBytes looks for this number's four stored bytes as well as for the row's text, so a
// plain file shows the row either way.
constexpr int32_t KRowNumber = 987654321;
// The exact output of dump for the one row: a quoted header of the field names, then the row, each
// line ended by CR LF, with the number printed as quoted decimal text.
const std::string KDump = "\"Název\",\"Ks\"\r\n\"" + KRowText + "\",\"" + std::to_string(KRowNumber) + "\"\r\n";

// Searches for the needle as one contiguous run of size bytes anywhere in the haystack. Offset and
// alignment do not matter.
bool HasBytes(const std::vector<uint8_t>& haystack, const void* needle, size_t size) {
  const auto* begin = static_cast<const uint8_t*>(needle);
  return std::search(haystack.begin(), haystack.end(), begin, begin + size) != haystack.end();
}

// Whether the file holds the row's text or its number as stored, little-endian.
bool RowVisibleInBytes(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Splits the number lowest byte first. 987654321 is 0x3ADE68B1, so the array holds B1 68 DE 3A.
  const uint8_t number[4] = {KRowNumber & 0xFF, (KRowNumber >> 8) & 0xFF, (KRowNumber >> 16) & 0xFF,
                             (KRowNumber >> 24) & 0xFF};
  // True when either the text or the number is found. Plain files are expected to give true, and
  // enciphered ones false.
  return HasBytes(bytes, KRowText.data(), KRowText.size()) || HasBytes(bytes, number, sizeof number);
}

// A password shows nowhere on the screen or in the output.
void ExpectPasswordHidden(const std::string& text) {
  // Checks the correct password and the text held in FWrongFile, so a wrong password is not shown
  // in output or on a screen either.
  EXPECT_FALSE(Contains(text, KPassword)) << text;
  EXPECT_FALSE(Contains(text, "jiné heslo")) << text;
}

// Each test gets a fresh TTestFolder. The database path and both password files are placed inside
// it when the fixture is built.
class KdbPasswordCli : public ::testing::Test {
 protected:
  // The table and its one row, added with the password given by passwordArgs (after the other
  // arguments of create-table, before those of insert) or in env.
  void AddTableAndRow(const std::string& path, const std::vector<std::string>& passwordArgs,
                      const std::vector<std::string>& env) {
    std::vector<std::string> table{"create-table", path, "zboží", "--field", "Název:STRING(40)", "--field",
                                   "Ks:INTEGER"};
    // Password arguments go after the table's field options. The insert below puts them right
    // after the command word, so both placements are exercised on each call.
    table.insert(table.end(), passwordArgs.begin(), passwordArgs.end());
    const TProcessResult created = Kdb(table, env);
    ASSERT_EQ(created.ExitCode, 0) << created.Err;
    std::vector<std::string> insert{"insert"};
    insert.insert(insert.end(), passwordArgs.begin(), passwordArgs.end());
    // The row's two values are given as Field=value assignments after the table name. They must
    // match KRowText and KRowNumber for KDump and RowVisibleInBytes to hold.
    insert.insert(insert.end(), {path, "zboží", "Název=" + KRowText, "Ks=" + std::to_string(KRowNumber)});
    const TProcessResult inserted = Kdb(insert, env);
    ASSERT_EQ(inserted.ExitCode, 0) << inserted.Err;
  }
  // Creates an enciphered file from FPasswordFile, then adds the table and row with the same file.
  // Tests that need a ready file with one row call this first.
  void CreateEncipheredWithRow(const std::string& path) {
    const TProcessResult created = Kdb({"create", path, "--password", "--password-file", FPasswordFile});
    ASSERT_EQ(created.ExitCode, 0) << created.Err;
    AddTableAndRow(path, {"--password-file", FPasswordFile}, {});
  }

  // Fields are initialised in declaration order. FFolder must come first because the three fields
  // below it ask it for paths and write files into it.
  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.dbpr");
  // The password file ends with one line end. It opens the file, while the two-line-end file in
  // WrongOrMissingPasswordEndsWith30445 does not, so only one line end is taken off.
  std::string FPasswordFile = FFolder.WriteFile("heslo", KPassword + "\n");
  std::string FWrongFile = FFolder.WriteFile("jiné", "jiné heslo\n");
};

TEST_F(KdbPasswordCli, BadPasswordOptionsAndSourcesAreRefused) {
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Env;
    int ExitCode;
    std::string Message;
  };
  // This file holds only a line end, so once that is taken off the password is empty.
  const std::string empty = FFolder.WriteFile("prázdné", "\n");
  // Option misuse (a missing value, a repeated option, --password-file without --password) ends
  // with 2. A password that cannot be read or is empty ends with 1.
  const std::vector<TCase> cases = {
      {{"create", FPath, "--password", "--password-file"}, {}, 2, "kdb create: --password-file needs a value"},
      {{"dump", FPath, "--password-file", "a", "T", "--password-file", "b"}, {}, 2, "may be given only once"},
      {{"create", FPath, "--password-file", FPasswordFile}, {}, 2, "--password-file needs --password"},
      {{"create", FPath, "--password", "--password-file", FFolder.File("žádné")}, {}, 1,
       "Cannot read the password file '" + FFolder.File("žádné") + "'"},
      {{"create", FPath, "--password", "--password-file", FFolder.Path()}, {}, 1, "Cannot read the password file"},
      {{"create", FPath, "--password"}, {}, 1, "no password given: put it in a file named by --password-file"},
      {{"create", FPath, "--password", "--password-file", empty}, {}, 1, "the password must not be empty"},
      {{"create", FPath, "--password"}, {"KDB_PASSWORD="}, 1, "the password must not be empty"},
  };
  for (const TCase& c : cases) {
    // Labels each case by its command and last argument. Two cases share "create ... --password"
    // and differ only in their environment.
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    const TProcessResult r = Kdb(c.Args, c.Env);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
    // No refused create may leave a database file behind.
    EXPECT_FALSE(std::filesystem::exists(FPath));
    ExpectPasswordHidden(r.Out + r.Err);
  }
}

TEST_F(KdbPasswordCli, TypedNewPasswordsAreNotEchoedAndMustMatch) {
  struct TCase {
    std::string First;
    std::string Second;
    std::string Message;
  };
  for (const TCase& c : std::vector<TCase>{{KPassword, "jiné heslo", "the passwords differ"},
                                           {"", "", "the password must not be empty"}}) {
    // TTerminalChild gives kdb a terminal of its own, so the prompts are read from that screen and
    // typing goes to kdb's input.
    TTerminalChild kdb({KDB_TOOL_PATH, "create", FPath, "--password"});
    ASSERT_TRUE(kdb.WaitFor("New password: ")) << kdb.Screen();
    // Echo must be off before anything is typed. Otherwise the password would show on the screen.
    EXPECT_FALSE(kdb.Echoes());
    kdb.Type(c.First + "\n");
    ASSERT_TRUE(kdb.WaitFor("Repeat new password: ")) << kdb.Screen();
    kdb.Type(c.Second + "\n");
    EXPECT_EQ(kdb.Finish(), 1) << kdb.Screen();
    EXPECT_TRUE(Contains(kdb.Screen(), c.Message)) << kdb.Screen();
    ExpectPasswordHidden(kdb.Screen());
    // The echo is back on after kdb ends, even though it ended with an error.
    EXPECT_TRUE(kdb.Echoes());
    EXPECT_FALSE(std::filesystem::exists(FPath));
  }
}

TEST_F(KdbPasswordCli, CtrlCAtThePromptGivesTheTerminalItsEchoBack) {
  TTerminalChild kdb({KDB_TOOL_PATH, "create", FPath, "--password"});
  ASSERT_TRUE(kdb.WaitFor("New password: ")) << kdb.Screen();
  ASSERT_FALSE(kdb.Echoes());
  // \x03 is the Ctrl+C character. It reaches kdb through the terminal while the echo is off.
  kdb.Type("tajn\x03");
  // The expected status is 128 plus SIGINT's number, which is 130 where SIGINT is 2.
  EXPECT_EQ(kdb.Finish(), 128 + SIGINT) << kdb.Screen();
  EXPECT_TRUE(kdb.Echoes());
  EXPECT_FALSE(std::filesystem::exists(FPath));
}

// Whether the terminal's echo is Echoing within a few seconds.
bool EchoBecomes(const TTerminalChild& terminal, bool echoing) {
  // Polls every 20 ms for up to 10 seconds. The last check runs after the deadline, so a change
  // right at the end still counts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (terminal.Echoes() != echoing && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return terminal.Echoes() == echoing;
}

// A shell with job control runs kdb as a job of its own: Ctrl+Z suspends it and gives the shell
// the terminal, where the shell reads a line; fg then lets kdb go on.
TEST_F(KdbPasswordCli, CtrlZAtThePromptLeavesTheEchoOnUntilTheJobGoesOn) {
  // sh -m turns on job control. The single quotes keep each path as one word. After kdb is
  // suspended, the shell waits in read line for Enter, then fg resumes kdb.
  TTerminalChild shell({"/bin/sh", "-m", "-c",
                        std::string("'") + KDB_TOOL_PATH + "' create '" + FPath + "' --password; read line; fg"});
  ASSERT_TRUE(shell.WaitFor("New password: ")) << shell.Screen();
  ASSERT_FALSE(shell.Echoes());
  // \x1a is the Ctrl+Z character. It suspends kdb partway through typing the password.
  shell.Type("tajn\x1a");
  // While the shell holds the terminal, the echo has to be on again. Otherwise the line read by
  // the shell would not show.
  EXPECT_TRUE(EchoBecomes(shell, true)) << "suspended with the echo off\n" << shell.Screen();
  shell.Type("\n");
  // Once fg resumes kdb, the prompt appears again and the echo goes back off. Only the password
  // typed after that counts.
  ASSERT_TRUE(shell.WaitFor("New password: ")) << "the prompt shows again\n" << shell.Screen();
  EXPECT_TRUE(EchoBecomes(shell, false)) << shell.Screen();
  shell.Type(KPassword + "\n");
  ASSERT_TRUE(shell.WaitFor("Repeat new password: ")) << shell.Screen();
  shell.Type(KPassword + "\n");
  EXPECT_EQ(shell.Finish(), 0) << shell.Screen();
  ExpectPasswordHidden(shell.Screen());
  EXPECT_TRUE(shell.Echoes());
  EXPECT_TRUE(std::filesystem::exists(FPath));
}

TEST_F(KdbPasswordCli, GivenPasswordOpensTheFileInEveryCommand) {
  struct TWay {
    std::string Name;
    std::vector<std::string> CreateArgs;
    std::vector<std::string> PasswordArgs;  // for the commands after create
    std::vector<std::string> Env;
  };
  // In the second way the password file comes before the path and a wrong KDB_PASSWORD is also
  // set, so the file wins over the environment. The third way uses the environment alone.
  const std::vector<TWay> ways = {
      {"password file after the options", {"create", FPath, "--password", "--password-file", FPasswordFile},
       {"--password-file", FPasswordFile}, {}},
      {"password file first", {"create", "--password-file", FPasswordFile, FPath, "--page-size", "8192", "--password"},
       {"--password-file", FPasswordFile}, {"KDB_PASSWORD=jiné heslo"}},
      {"environment", {"create", FPath, "--password"}, {}, {"KDB_PASSWORD=" + KPassword}},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    // Each way starts from no file, because create is run again for the same path.
    std::filesystem::remove(FPath);
    const TProcessResult created = Kdb(way.CreateArgs, way.Env);
    ASSERT_EQ(created.ExitCode, 0) << created.Err;
    EXPECT_TRUE(Contains(created.Out, "Created " + FPath + " (enciphered)")) << created.Out;
    AddTableAndRow(FPath, way.PasswordArgs, way.Env);
    EXPECT_FALSE(RowVisibleInBytes(FPath));

    // Appends the way's password arguments after the command's own arguments and passes the way's
    // environment. For the environment way nothing is appended.
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.end(), way.PasswordArgs.begin(), way.PasswordArgs.end());
      return Kdb(args, way.Env);
    };
    const TProcessResult dump = run({"dump", FPath, "zboží"});
    EXPECT_EQ(dump.ExitCode, 0) << dump.Err;
    EXPECT_EQ(dump.Out, KDump);
    EXPECT_EQ(run({"count", FPath, "zboží", "--filter", "Ks > 0"}).Out, "1\n");
    const TProcessResult info = run({"info", FPath});
    EXPECT_TRUE(Contains(info.Out, "Enciphered:           yes (cipher ")) << info.Out << info.Err;
    EXPECT_TRUE(Contains(info.Out, "Page checks:          keyed (HMAC-SHA256)\n")) << info.Out;
    EXPECT_TRUE(Contains(info.Out, "1 row")) << info.Out;
    const TProcessResult check = run({"check", FPath});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    const std::string copy = FFolder.File("kopie.dbpr");
    // A copy left by an earlier way is removed first, so backup writes a fresh file.
    std::filesystem::remove(copy);
    ASSERT_EQ(run({"backup", FPath, copy}).ExitCode, 0);
    EXPECT_EQ(run({"dump", copy, "zboží"}).Out, KDump);
    // Checks that none of these commands printed the password on either stream.
    for (const TProcessResult& r : {created, dump, info, check}) ExpectPasswordHidden(r.Out + r.Err);
  }
}

// A file kdb enciphered before pages had keyed checks: it opens with its rows, kdb info and kdb
// check say its pages carry the CRC of their data, kdb passwd (with the same password) gives
// them keyed checks, and a page changed on disk then fails its keyed check, named by kdb check.
TEST_F(KdbPasswordCli, AFileWithCRCChecksOpensAndPasswdGivesItKeyedChecks) {
  // The test data file opens with the same password as FPasswordFile.
  std::filesystem::copy_file(std::string(KDB_TEST_DATA_DIR) + "/enciphered-with-crc.dbpr", FPath);
  const TProcessResult before = Kdb({"info", FPath, "--password-file", FPasswordFile});
  EXPECT_TRUE(Contains(before.Out, "Page checks:          CRC of the plain data (kdb passwd gives the pages keyed "
                                   "checks)\n"))
      << before.Out << before.Err;
  EXPECT_TRUE(Contains(before.Out, "1 row")) << before.Out;
  EXPECT_FALSE(Contains(before.Out, "Problems:")) << before.Out;
  const TProcessResult sound = Kdb({"check", FPath, "--password-file", FPasswordFile});
  EXPECT_EQ(sound.ExitCode, 0) << sound.Out << sound.Err;
  EXPECT_TRUE(Contains(sound.Out, "Note: the pages carry the CRC of their plain data")) << sound.Out;
  EXPECT_TRUE(Contains(sound.Out, "run: kdb passwd '" + FPath + "' (the same password will do)")) << sound.Out;

  // passwd with the same file as the old and new password rewrites the pages with keyed checks.
  // The dump after it shows the row survived.
  const TProcessResult passwd =
      Kdb({"passwd", FPath, "--password-file", FPasswordFile, "--new-password-file", FPasswordFile});
  ASSERT_EQ(passwd.ExitCode, 0) << passwd.Err;
  EXPECT_EQ(Kdb({"dump", FPath, "zboží", "--password-file", FPasswordFile}).Out, KDump);

  // The record page: the one page of type 10.
  const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
  // The test takes page n to start at firstPage + n * pageSize. The loop reads the byte 8 into
  // each page and stops at the first page where it is 10, the type named above.
  constexpr int64_t firstPage = 380, pageSize = 4096;
  int64_t recordPageNo = 0;
  while (bytes[static_cast<size_t>(firstPage + recordPageNo * pageSize + 8)] != 10) ++recordPageNo;
  const int64_t dataByte = firstPage + recordPageNo * pageSize + 100;
  // Flips the lowest bit of one byte 100 bytes into the record page, for example 0x41 becomes
  // 0x40. All other bytes stay as they were.
  PatchFileBytes(FPath, dataByte, {static_cast<uint8_t>(bytes[static_cast<size_t>(dataByte)] ^ 0x01)});
  const TProcessResult check = Kdb({"check", FPath, "--password-file", FPasswordFile});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(Contains(check.Out, "Page " + std::to_string(recordPageNo) + " fails its keyed check"))
      << check.Out << check.Err;
  // After passwd, check no longer gives the CRC note.
  EXPECT_FALSE(Contains(check.Out, "CRC of their plain data")) << check.Out;
}

TEST_F(KdbPasswordCli, PlainFilesOpenWithoutAPasswordAndShowTheirRows) {
  ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
  AddTableAndRow(FPath, {}, {});
  // What the enciphered files hide is there to be seen in a plain one.
  EXPECT_TRUE(RowVisibleInBytes(FPath));
  // A password given for a plain file still lets dump run. A warning on the error stream reports
  // that the password was not used.
  const TProcessResult withPassword = Kdb({"dump", FPath, "zboží"}, {"KDB_PASSWORD=" + KPassword});
  EXPECT_EQ(withPassword.Out, KDump);
  EXPECT_EQ(withPassword.Err, "kdb: warning: '" + FPath + "' is not enciphered; the password given is not used\n")
      << "a password that protects nothing is not silently taken";
  EXPECT_TRUE(Contains(Kdb({"info", FPath}).Out, "Enciphered:           no\n"));
  // With a terminal and no password given, a plain file is dumped without any prompt.
  TTerminalChild kdb({KDB_TOOL_PATH, "dump", FPath, "zboží"});
  EXPECT_EQ(kdb.Finish(), 0) << kdb.Screen();
  EXPECT_FALSE(Contains(kdb.Screen(), "Password")) << kdb.Screen();
}

TEST_F(KdbPasswordCli, WrongOrMissingPasswordEndsWith30445) {
  CreateEncipheredWithRow(FPath);
  // The password followed by two line ends. Only one is taken off, so what is read is not the
  // password.
  const std::string twoLineEnds = FFolder.WriteFile("dvě", KPassword + "\n\n");
  const std::vector<std::string> wrongFile{"--password-file", FWrongFile};
  struct TCase {
    std::string Name;
    std::vector<std::string> Args;
    std::vector<std::string> Env;
  };
  // Every way of giving no password or a wrong one, across dump, info, check, insert and backup,
  // must fail the same way.
  const std::vector<TCase> cases = {
      {"dump, no password", {"dump", FPath, "zboží"}, {}},
      {"dump, wrong file", {"dump", FPath, "zboží", "--password-file", FWrongFile}, {}},
      {"dump, wrong environment", {"dump", FPath, "zboží"}, {"KDB_PASSWORD=jiné heslo"}},
      {"dump, empty environment", {"dump", FPath, "zboží"}, {"KDB_PASSWORD="}},
      {"dump, a line end too many", {"dump", FPath, "zboží", "--password-file", twoLineEnds}, {}},
      {"dump, the file before the environment", {"dump", FPath, "zboží", "--password-file", FWrongFile},
       {"KDB_PASSWORD=" + KPassword}},
      {"info", {"info", FPath}, {}},
      {"check", {"check", FPath, "--password-file", FWrongFile}, {}},
      {"insert", {"insert", FPath, "zboží", "Ks=1", "--password-file", FWrongFile}, {}},
      {"backup", {"backup", FPath, FFolder.File("kopie.dbpr"), "--password-file", FWrongFile}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TProcessResult r = Kdb(c.Args, c.Env);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(Contains(r.Err, "Cannot open database - incorrect password - Native error: 30445")) << r.Err;
    // Nothing may reach standard output, so no part of a row leaks before the failure.
    EXPECT_EQ(r.Out, "");
    ExpectPasswordHidden(r.Err);
  }
  // Without a password and without a terminal, kdb asks for the password instead of trying one.
  EXPECT_TRUE(Contains(Kdb({"dump", FPath, "zboží"}).Err, "is enciphered: give its password"));
  // The refused backup did not create its target.
  EXPECT_FALSE(std::filesystem::exists(FFolder.File("kopie.dbpr")));
  // None of the refused commands changed the file: the right password still opens it with its one
  // row.
  EXPECT_EQ(Kdb({"count", FPath, "zboží"}, {"KDB_PASSWORD=" + KPassword}).Out, "1\n");
}

TEST_F(KdbPasswordCli, PasswordTypedAtTheTerminalIsAskedOnceAndNotEchoed) {
  {
    // The braces end this terminal child before the commands below open the file.
    TTerminalChild kdb({KDB_TOOL_PATH, "create", FPath, "--password"});
    for (const std::string prompt : {"New password: ", "Repeat new password: "}) {
      ASSERT_TRUE(kdb.WaitFor(prompt)) << kdb.Screen();
      kdb.Type(KPassword + "\n");
    }
    ASSERT_EQ(kdb.Finish(), 0) << kdb.Screen();
    ExpectPasswordHidden(kdb.Screen());
  }
  AddTableAndRow(FPath, {"--password-file", FPasswordFile}, {});
  struct TCase {
    std::string Typed;
    int ExitCode;
    std::string Shown;
  };
  // The right password shows the row's text. A wrong one ends with 1 and the 30445 message, and
  // the prompt is not shown again.
  for (const TCase& c : std::vector<TCase>{{KPassword, 0, KRowText}, {"jiné heslo", 1, "Native error: 30445"}}) {
    TTerminalChild kdb({KDB_TOOL_PATH, "dump", FPath, "zboží"});
    ASSERT_TRUE(kdb.WaitFor("Password for " + FPath + ": ")) << kdb.Screen();
    EXPECT_FALSE(kdb.Echoes());
    kdb.Type(c.Typed + "\n");
    EXPECT_EQ(kdb.Finish(), c.ExitCode) << kdb.Screen();
    EXPECT_TRUE(Contains(kdb.Screen(), c.Shown)) << kdb.Screen();
    // Searches only after the first prompt. Finding "Password for" there would mean kdb asked a
    // second time.
    EXPECT_FALSE(Contains(kdb.Screen().substr(kdb.Screen().find("Password for") + 1), "Password for"))
        << kdb.Screen();
    ExpectPasswordHidden(kdb.Screen());
  }
}

TEST_F(KdbPasswordCli, PasswdChangesThePasswordMakesTheFilePlainAndEnciphersItAgain) {
  CreateEncipheredWithRow(FPath);
  struct TStep {
    std::string Name;
    std::vector<std::string> Args;
    std::vector<std::string> Env;
    int ExitCode;
    std::string Out;
    std::optional<std::string> OpensWith;  // the password the file opens with afterwards; none: plain
  };
  // Steps run in order on one file. Each step starts from the password the step before left, and
  // the first step's failure must leave KPassword working.
  const std::vector<TStep> steps = {
      {"wrong current password", {"passwd", FPath, "--password-file", FWrongFile, "--new-password-file", FWrongFile},
       {}, 1, "", KPassword},
      {"new password", {"passwd", "--password-file", FPasswordFile, FPath, "--new-password-file", FWrongFile}, {},
       0, "Password of " + FPath + " changed\n", "jiné heslo"},
      {"no new password", {"passwd", FPath}, {"KDB_PASSWORD=jiné heslo", "KDB_NEW_PASSWORD="}, 0,
       FPath + " is no longer enciphered\n", std::nullopt},
      {"a plain file's first password", {"passwd", FPath, "--new-password-file", FPasswordFile}, {}, 0,
       FPath + " is now enciphered\n", KPassword},
  };
  // The password the file opened with before the step, or none once it is plain. It starts at
  // KPassword, set by CreateEncipheredWithRow.
  std::optional<std::string> before = KPassword;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    const TProcessResult r = Kdb(step.Args, step.Env);
    EXPECT_EQ(r.ExitCode, step.ExitCode) << r.Err;
    EXPECT_EQ(r.Out, step.Out);
    if (step.ExitCode != 0) {
      EXPECT_TRUE(Contains(r.Err, "Native error: 30445")) << r.Err;
    }
    ExpectPasswordHidden(r.Out + r.Err);
    // For a plain step the variable is set but empty.
    const std::vector<std::string> env{"KDB_PASSWORD=" + step.OpensWith.value_or("")};
    EXPECT_EQ(Kdb({"dump", FPath, "zboží"}, env).Out, KDump);
    EXPECT_EQ(Kdb({"check", FPath}, env).ExitCode, 0);
    // Row bytes must be readable in the file exactly when the step left it plain.
    EXPECT_EQ(RowVisibleInBytes(FPath), !step.OpensWith);
    // When the password changed, the previous one must now fail. The first step keeps KPassword,
    // so it skips this check.
    if (step.OpensWith && before && before != step.OpensWith) {
      const TProcessResult old = Kdb({"dump", FPath, "zboží"}, {"KDB_PASSWORD=" + *before});
      EXPECT_TRUE(Contains(old.Err, "Native error: 30445")) << old.Err;
    }
    // An enciphered file must refuse a dump when no password is given.
    if (step.OpensWith) {
      EXPECT_TRUE(Contains(Kdb({"dump", FPath, "zboží"}).Err, "Native error: 30445"));
    }
    before = step.OpensWith;
  }
}

TEST_F(KdbPasswordCli, PasswdAsksTheCurrentAndTheNewPasswordAtTheTerminal) {
  CreateEncipheredWithRow(FPath);
  TTerminalChild kdb({KDB_TOOL_PATH, "passwd", FPath});
  // The three prompts in order. The middle prompt says that giving no new password makes the file
  // plain.
  for (const auto& [prompt, typed] : std::vector<std::pair<std::string, std::string>>{
           {"Password for " + FPath + ": ", KPassword},
           {"New password (none: the file is no longer enciphered): ", "jiné heslo"},
           {"Repeat new password: ", "jiné heslo"}}) {
    ASSERT_TRUE(kdb.WaitFor(prompt)) << kdb.Screen();
    EXPECT_FALSE(kdb.Echoes());
    kdb.Type(typed + "\n");
  }
  EXPECT_EQ(kdb.Finish(), 0) << kdb.Screen();
  EXPECT_TRUE(Contains(kdb.Screen(), "Password of " + FPath + " changed")) << kdb.Screen();
  ExpectPasswordHidden(kdb.Screen());
  // FWrongFile holds the new password typed above, so it now opens the file.
  EXPECT_EQ(Kdb({"dump", FPath, "zboží", "--password-file", FWrongFile}).Out, KDump);
}

// Stopped at any moment, passwd leaves a file that one of the two passwords opens, whole. The
// file is large enough for the work to report its progress several times before it is done.
TEST_F(KdbPasswordCli, PasswdKilledInTheMiddleLeavesAFileTheOldOrTheNewPasswordOpens) {
  CreateEncipheredWithRow(FPath);
  ASSERT_EQ(Kdb({"create-table", FPath, "poznámky", "--field", "N:INTEGER", "--field", "Pozn:MEMO", "--password-file",
                 FPasswordFile})
                .ExitCode,
            0);
  std::string csv = "\"N\",\"Pozn\"\r\n";
  // 1000 rows, each with a 4000-byte memo, make the file large enough for passwd to report
  // progress several times.
  for (int row = 1; row <= 1000; ++row) csv += "\"" + std::to_string(row) + "\",\"" + std::string(4000, 'p') + "\"\r\n";
  const TProcessResult imported =
      Kdb({"import", FPath, "poznámky", FFolder.WriteFile("rows.csv", csv), "--password-file", FPasswordFile});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
  const std::string expected = Kdb({"dump", FPath, "poznámky", "--password-file", FPasswordFile}).Out;
  ASSERT_TRUE(Contains(expected, "\"1000\",\"pppp")) << expected.substr(0, 100);
  std::string current = FPasswordFile;
  // Each round kills passwd at a different delay after its first progress report.
  for (const int delayMs : {0, 20, 100}) {
    SCOPED_TRACE(std::to_string(delayMs) + " ms after the first progress report");
    // The new password alternates between the two files, starting from whichever password last
    // opened the file.
    const std::string next = current == FPasswordFile ? FWrongFile : FPasswordFile;
    TTerminalChild kdb({KDB_TOOL_PATH, "passwd", FPath, "--password-file", current, "--new-password-file", next});
    // " % rewritten" is part of the progress line. Waiting for it makes sure passwd has started
    // rewriting before it is killed.
    ASSERT_TRUE(kdb.WaitFor(" % rewritten")) << kdb.Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kdb.Kill();
    const TProcessResult withCurrent = Kdb({"dump", FPath, "poznámky", "--password-file", current});
    const TProcessResult withNext = Kdb({"dump", FPath, "poznámky", "--password-file", next});
    // At least one of the two passwords must show every row exactly as before.
    EXPECT_TRUE(withCurrent.Out == expected || withNext.Out == expected) << withCurrent.Err << withNext.Err;
    // If the new password opens the file, the next round starts from it.
    if (withNext.Out == expected) current = next;
    // The file must also pass check with the password that now opens it.
    const TProcessResult check = Kdb({"check", FPath, "--password-file", current});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  }
}

}  // namespace
