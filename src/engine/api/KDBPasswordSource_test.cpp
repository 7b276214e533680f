/*
 * Tests how the password-file option is taken out of the arguments, and how a password file is
 * read, including which line ends are dropped and how unreadable paths fail.
 */
#include "engine/api/KDBPasswordSource.h"

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "platform/os/OSError.h"

namespace {

TEST(KDBPasswordSource, PasswordFileOptionIsTakenOutWhereverItStands) {
  struct TCase {
    std::vector<std::string_view> Args;
    std::vector<std::string_view> Left;
    std::optional<std::string> Path;
    std::string Problem;
  };
  // Cases cover no option, the option first, the option last after other options, a missing value,
  // and a repeated option.
  const std::vector<TCase> cases = {
      {{"a.dbpr", "T", "--filter", "x > 1"}, {"a.dbpr", "T", "--filter", "x > 1"}, std::nullopt, ""},
      {{"--password-file", "pw", "a.dbpr", "T"}, {"a.dbpr", "T"}, "pw", ""},
      {{"a.dbpr", "T", "--filter", "x > 1", "--password-file", "pw"}, {"a.dbpr", "T", "--filter", "x > 1"}, "pw", ""},
      {{"a.dbpr", "--password-file"}, {}, std::nullopt, "--password-file needs a value"},
      {{"--password-file", "a", "--password-file", "b"}, {}, "a", "--password-file may be given only once"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string_view> args = c.Args;
    std::optional<std::string> path;
    const std::string problem = KDBTakePasswordFileOption(args, path);
    EXPECT_EQ(problem, c.Problem);
    // Where a problem is expected, args and path are not compared.
    if (!c.Problem.empty()) continue;
    EXPECT_EQ(args, c.Left);
    EXPECT_EQ(path, c.Path);
  }
}

TEST(KDBPasswordSource, PasswordFileLosesOneLineEndOnly) {
  const TTestFolder folder;
  // Exactly one trailing "\n" or "\r\n" goes; inner spaces, a second newline and non-ASCII text
  // stay, and an empty file gives an empty password.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tajné heslo\n", "tajné heslo"}, {"tajné heslo\r\n", "tajné heslo"}, {"heslo", "heslo"},
      {"heslo\n\n", "heslo\n"},          {" heslo \n", " heslo "},            {"", ""},
  };
  for (const auto& [content, password] : cases) {
    EXPECT_EQ(KDBReadPasswordFile(folder.WriteFile("heslo", content)), password) << content;
  }
  // A missing file and the folder itself must both raise EOSError whose text names the path in
  // quotes.
  for (const std::string& unreadable : {folder.File("žádné"), folder.Path()}) {
    try {
      KDBReadPasswordFile(unreadable);
      ADD_FAILURE() << "read " << unreadable;
    } catch (const EOSError& error) {
      EXPECT_NE(std::string(error.what()).find("'" + unreadable + "'"), std::string::npos) << error.what();
    }
  }
}

}  // namespace
