// kdb on enciphered database files, run as a person runs it: the password from a password file,
// from the environment or typed at a terminal of its own, wrong and missing passwords, and rows
// that cannot be read in the file's bytes.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "KdbCliRuns.h"
#include "TerminalChild.h"
#include "TestFolder.h"

namespace {

const std::string KPassword = "tajné heslo";
const std::string KRowText = "Jogurt bílý 150 g";
constexpr int32_t KRowNumber = 987654321;
const std::string KDump = "\"Název\",\"Ks\"\r\n\"" + KRowText + "\",\"" + std::to_string(KRowNumber) + "\"\r\n";

bool HasBytes(const std::vector<uint8_t>& haystack, const void* needle, size_t size) {
  const auto* begin = static_cast<const uint8_t*>(needle);
  return std::search(haystack.begin(), haystack.end(), begin, begin + size) != haystack.end();
}

// Whether the file holds the row's text or its number as stored, little-endian.
bool RowVisibleInBytes(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const uint8_t number[4] = {KRowNumber & 0xFF, (KRowNumber >> 8) & 0xFF, (KRowNumber >> 16) & 0xFF,
                             (KRowNumber >> 24) & 0xFF};
  return HasBytes(bytes, KRowText.data(), KRowText.size()) || HasBytes(bytes, number, sizeof number);
}

// A password shows nowhere on the screen or in the output.
void ExpectPasswordHidden(const std::string& text) {
  EXPECT_FALSE(Contains(text, KPassword)) << text;
  EXPECT_FALSE(Contains(text, "jiné heslo")) << text;
}

class KdbPasswordCli : public ::testing::Test {
 protected:
  // The table and its one row, added with the password given by passwordArgs (after the other
  // arguments of create-table, before those of insert) or in env.
  void AddTableAndRow(const std::string& path, const std::vector<std::string>& passwordArgs,
                      const std::vector<std::string>& env) {
    std::vector<std::string> table{"create-table", path, "zboží", "--field", "Název:STRING(40)", "--field",
                                   "Ks:INTEGER"};
    table.insert(table.end(), passwordArgs.begin(), passwordArgs.end());
    const TProcessResult created = Kdb(table, env);
    ASSERT_EQ(created.ExitCode, 0) << created.Err;
    std::vector<std::string> insert{"insert"};
    insert.insert(insert.end(), passwordArgs.begin(), passwordArgs.end());
    insert.insert(insert.end(), {path, "zboží", "Název=" + KRowText, "Ks=" + std::to_string(KRowNumber)});
    const TProcessResult inserted = Kdb(insert, env);
    ASSERT_EQ(inserted.ExitCode, 0) << inserted.Err;
  }
  void CreateEncipheredWithRow(const std::string& path) {
    const TProcessResult created = Kdb({"create", path, "--password", "--password-file", FPasswordFile});
    ASSERT_EQ(created.ExitCode, 0) << created.Err;
    AddTableAndRow(path, {"--password-file", FPasswordFile}, {});
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.dbpr");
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
  const std::string empty = FFolder.WriteFile("prázdné", "\n");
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
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    const TProcessResult r = Kdb(c.Args, c.Env);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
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
    TTerminalChild kdb({KDB_TOOL_PATH, "create", FPath, "--password"});
    ASSERT_TRUE(kdb.WaitFor("New password: ")) << kdb.Screen();
    EXPECT_FALSE(kdb.Echoes());
    kdb.Type(c.First + "\n");
    ASSERT_TRUE(kdb.WaitFor("Repeat new password: ")) << kdb.Screen();
    kdb.Type(c.Second + "\n");
    EXPECT_EQ(kdb.Finish(), 1) << kdb.Screen();
    EXPECT_TRUE(Contains(kdb.Screen(), c.Message)) << kdb.Screen();
    ExpectPasswordHidden(kdb.Screen());
    EXPECT_TRUE(kdb.Echoes());
    EXPECT_FALSE(std::filesystem::exists(FPath));
  }
}

TEST_F(KdbPasswordCli, CtrlCAtThePromptGivesTheTerminalItsEchoBack) {
  TTerminalChild kdb({KDB_TOOL_PATH, "create", FPath, "--password"});
  ASSERT_TRUE(kdb.WaitFor("New password: ")) << kdb.Screen();
  ASSERT_FALSE(kdb.Echoes());
  kdb.Type("tajn\x03");
  EXPECT_EQ(kdb.Finish(), 128 + SIGINT) << kdb.Screen();
  EXPECT_TRUE(kdb.Echoes());
  EXPECT_FALSE(std::filesystem::exists(FPath));
}

TEST_F(KdbPasswordCli, PlainFilesOpenWithoutAPasswordAndShowTheirRows) {
  ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
  AddTableAndRow(FPath, {}, {});
  // What the enciphered files hide is there to be seen in a plain one.
  EXPECT_TRUE(RowVisibleInBytes(FPath));
  EXPECT_EQ(Kdb({"dump", FPath, "zboží"}, {"KDB_PASSWORD=" + KPassword}).Out, KDump);
  EXPECT_TRUE(Contains(Kdb({"info", FPath}).Out, "Enciphered:           no\n"));
  TTerminalChild kdb({KDB_TOOL_PATH, "dump", FPath, "zboží"});
  EXPECT_EQ(kdb.Finish(), 0) << kdb.Screen();
  EXPECT_FALSE(Contains(kdb.Screen(), "Password")) << kdb.Screen();
}

}  // namespace
