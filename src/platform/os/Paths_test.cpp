#include "platform/os/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, HostExecutableFolderIsTheFolderOfTheRunningProgram) {
  // This test program is built into the same folder as the helper program.
  const auto expected = std::filesystem::canonical(std::filesystem::path(OS_TEST_CHILD).parent_path());
  EXPECT_EQ(HostExecutableFolder(), expected);
}

}  // namespace
