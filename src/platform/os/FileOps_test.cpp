/*
 * Tests renaming, deleting and existence checks in a scratch folder, checking both the resulting
 * files and the errno each EOSError carries.
 */
#include "platform/os/FileOps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "OSTestSupport.h"
#include "platform/os/OSError.h"

namespace {

std::string Contents(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Answers the errno of the EOSError the operation raised, or 0 when it succeeded; other exceptions
// propagate.
template <typename TOperation>
int ErrorCodeOf(TOperation operation) {
  try {
    operation();
  } catch (const EOSError& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(FileOps, RenameMovesTheFileAndNeverReplacesAnother) {
  TTestFolder folder;
  const std::string a = folder.WriteFile("a", "first"), b = folder.File("b");
  OSRenameFile(a, b);
  EXPECT_FALSE(OSFileExists(a));
  EXPECT_EQ(Contents(b), "first");

  const std::string c = folder.WriteFile("c", "second");
  try {
    OSRenameFile(c, b);
    FAIL() << "renamed over an existing file";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), EEXIST);
    // The rename's action text appends the target in quotes after OSFileAction's "<verb>
    // '<path>'".
    EXPECT_EQ(e.Action(), "rename file '" + c + "' to '" + b + "'");
  }
  EXPECT_EQ(Contents(b), "first");
  EXPECT_EQ(Contents(c), "second");
  // A missing source fails with ENOENT before the target is considered.
  EXPECT_EQ(ErrorCodeOf([&] { OSRenameFile(folder.File("missing"), folder.File("d")); }), ENOENT);
}

TEST(FileOps, DeleteRemovesFilesOnly) {
  TTestFolder folder;
  const std::string file = folder.WriteFile("db", "x");
  OSDeleteFile(file);
  EXPECT_FALSE(OSFileExists(file));
  EXPECT_EQ(ErrorCodeOf([&] { OSDeleteFile(file); }), ENOENT);
  // unlink refuses a folder; on Linux the errno is EISDIR.
  EXPECT_EQ(ErrorCodeOf([&] { OSDeleteFile(folder.Path()); }), EISDIR);
}

TEST(FileOps, ExistsAnswersForFilesOnly) {
  TTestFolder folder;
  EXPECT_TRUE(OSFileExists(folder.WriteFile("db", "")));
  EXPECT_FALSE(OSFileExists(folder.Path()));
  EXPECT_FALSE(OSFileExists(folder.File("missing")));
  // A path under a missing folder also answers false rather than raising.
  EXPECT_FALSE(OSFileExists(folder.File("missing/db")));
}

}  // namespace
