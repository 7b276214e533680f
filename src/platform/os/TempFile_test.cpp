/*
 * Tests where TOSTempFile puts its file, its exclusivity, removal on freeing, distinct names,
 * moves, and a missing temporary folder. TTmpDirSetting sets TMPDIR for one test and puts the
 * earlier value back afterwards.
 */
#include "platform/os/TempFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "OSTestSupport.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSError.h"

namespace {

// Sets or clears TMPDIR for the life of the object.
class TTmpDirSetting {
 public:
  explicit TTmpDirSetting(const char* value) {
    // The old value is copied before setenv can overwrite what getenv pointed to; an unset TMPDIR
    // leaves FOld empty, so the destructor unsets it again.
    if (const char* old = std::getenv("TMPDIR")) FOld = old;
    value ? setenv("TMPDIR", value, 1) : unsetenv("TMPDIR");
  }
  ~TTmpDirSetting() { FOld ? setenv("TMPDIR", FOld->c_str(), 1) : unsetenv("TMPDIR"); }

 private:
  std::optional<std::string> FOld;
};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(TOSTempFile, LivesInTheTemporaryFolderWithThePrefixUntilFreed) {
  TTestFolder folder;
  const struct {
    const char* TmpDir;
    std::string Prefix;
  } cases[] = {{folder.Path().c_str(), folder.Path() + "/KDB"}, {nullptr, "/tmp/KDB"}, {"", "/tmp/KDB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Prefix);
    TTmpDirSetting tmpDir(c.TmpDir);
    std::string path;
    {
      TOSTempFile temp;
      path = temp.Path();
      EXPECT_TRUE(StartsWith(path, c.Prefix)) << path;
      EXPECT_TRUE(OSFileExists(path));
      temp.File().WriteAt(0, "spill", 5);
      char back[5];
      EXPECT_EQ(temp.File().ReadAt(0, back, 5), 5u);
      EXPECT_EQ(std::string(back, 5), "spill");
      EXPECT_THROW(TOSFile::Open(path, faRead, fsDenyNone), EOSSharingViolation) << "nobody else opens it";
    }
    EXPECT_FALSE(OSFileExists(path));
  }
}

TEST(TOSTempFile, EachHasItsOwnFileAndAMoveKeepsIt) {
  TTestFolder folder;
  TTmpDirSetting tmpDir(folder.Path().c_str());
  TOSTempFile first, second;
  EXPECT_NE(first.Path(), second.Path());
  const std::string path = first.Path();
  {
    TOSTempFile moved = std::move(first);
    EXPECT_EQ(moved.Path(), path);
    EXPECT_TRUE(OSFileExists(path));
    // Assigning over second removes second's own file, so only the first file remains in the
    // folder afterwards.
    second = std::move(moved);
  }
  EXPECT_TRUE(OSFileExists(path)) << "the file went along with the move";
  EXPECT_TRUE(second.File().IsOpen());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
      << "the file replaced by the assignment is gone";
}

TEST(TOSTempFile, AMissingTemporaryFolderIsAnError) {
  TTestFolder folder;
  TTmpDirSetting tmpDir(folder.File("missing").c_str());
  try {
    TOSTempFile temp;
    FAIL() << "created " << temp.Path();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    // The error's action names the attempted file, so it contains the missing folder followed by
    // the KDB prefix.
    EXPECT_NE(e.Action().find(folder.File("missing/KDB")), std::string::npos) << e.Action();
  }
}

}  // namespace
