/*
 * Checks that RunProcess replaces an inherited variable named in extraEnv, adds new ones, and
 * keeps variables whose names only begin with the same text.
 */
#include "RunProcess.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(RunProcess, AnExtraVariableTakesThePlaceOfTheOneItNames) {
  setenv("RUN_PROCESS_TEST", "inherited", 1);
  setenv("RUN_PROCESS_TEST_KEPT", "kept", 1);
  const TProcessResult r = RunProcess("/usr/bin/env", {}, {"RUN_PROCESS_TEST=given", "RUN_PROCESS_TEST_NEW=new"});
  // The variables are removed before the checks so that a failing assertion leaves none behind.
  unsetenv("RUN_PROCESS_TEST");
  unsetenv("RUN_PROCESS_TEST_KEPT");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out.find("RUN_PROCESS_TEST=inherited"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("RUN_PROCESS_TEST=given\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("RUN_PROCESS_TEST_KEPT=kept\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("RUN_PROCESS_TEST_NEW=new\n"), std::string::npos) << r.Out;
}

}  // namespace
