// The kdb tool as a person runs it: real process, real exit status, real output.

#include <gtest/gtest.h>

#include "RunProcess.h"

namespace {

TProcessResult Kdb(const std::vector<std::string>& args) { return RunProcess(KDB_TOOL_PATH, args); }

TEST(KdbTool, HelpAndVersion) {
  auto help = Kdb({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("Usage: kdb COMMAND"), std::string::npos) << help.Out;

  auto version = Kdb({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "6.05 \n");
}

TEST(KdbTool, BadCommandLinePrintsUsageAndExitsTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"no-such-command"}}) {
    auto r = Kdb(args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("Usage: kdb"), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Out.empty());
  }
}

}  // namespace
