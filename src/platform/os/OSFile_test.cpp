#include "platform/os/OSFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "OSTestSupport.h"
#include "platform/os/OSError.h"

namespace {

std::string ReadAll(const TOSFile& file) {
  std::string contents(static_cast<size_t>(file.Size()), '\0');
  contents.resize(file.ReadAt(0, contents.data(), contents.size()));
  return contents;
}

template <typename TOperation>
int ErrorCodeOf(TOperation operation) {
  try {
    operation();
  } catch (const EOSError& e) {
    return e.ErrorCode();
  }
  return 0;
}

class OSFileTest : public testing::Test {
 protected:
  TTestFolder Folder;
};

TEST_F(OSFileTest, CreateMakesAnEmptyFileOrEmptiesAnExistingOne) {
  const std::string path = Folder.File("new.dbpr");
  {
    TOSFile file = TOSFile::Create(path);
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(file.Access(), faReadWrite);
    file.WriteAt(0, "abc", 3);
  }
  TOSFile again = TOSFile::Create(path, fsDenyNone);
  EXPECT_EQ(again.Size(), 0);
}

TEST_F(OSFileTest, CreateOverAFileOpenElsewhereKeepsItsContents) {
  const std::string path = Folder.WriteFile("db", "precious");
  {
    TOSFile user = TOSFile::Open(path, faRead, fsDenyNone);
    EXPECT_THROW(TOSFile::Create(path, fsExclusive), EOSSharingViolation);
    EXPECT_EQ(ReadAll(user), "precious");
  }
  TChildProcess user(path, faRead, fsDenyNone);
  ASSERT_EQ(user.Outcome(), "opened");
  EXPECT_THROW(TOSFile::Create(path, fsExclusive), EOSSharingViolation);
  EXPECT_EQ(ReadAll(TOSFile::Open(path, faRead, fsDenyNone)), "precious");
}

TEST_F(OSFileTest, ReadsStopAtTheEndOfTheFile) {
  const TOSFile file = TOSFile::Open(Folder.WriteFile("db", "0123456789"), faRead, fsDenyNone);
  struct TReadCase {
    int64_t Offset;
    size_t Count;
    std::string Expected;
  };
  const TReadCase cases[] = {{0, 10, "0123456789"}, {3, 4, "3456"}, {6, 10, "6789"},
                             {10, 5, ""},           {100, 5, ""},   {int64_t{1} << 50, 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Offset << " + " << c.Count);
    std::string buffer(c.Count, '#');
    EXPECT_EQ(file.ReadAt(c.Offset, buffer.data(), c.Count), c.Expected.size());
    EXPECT_EQ(buffer.substr(0, c.Expected.size()), c.Expected);
  }
}

TEST_F(OSFileTest, WritesAndSizeChangesAreSeenByOtherHandles) {
  const std::string path = Folder.File("db");
  TOSFile writer = TOSFile::Create(path, fsDenyNone);
  const TOSFile reader = TOSFile::Open(path, faRead, fsDenyNone);
  writer.WriteAt(0, "abcdef", 6);
  writer.WriteAt(8, "XY", 2);  // leaves a gap of zero bytes
  writer.Flush();
  EXPECT_EQ(reader.Size(), 10);
  EXPECT_EQ(ReadAll(reader), std::string("abcdef\0\0XY", 10));

  writer.SetSize(4);
  EXPECT_EQ(ReadAll(reader), "abcd");
  writer.SetSize(6);
  EXPECT_EQ(ReadAll(reader), std::string("abcd\0\0", 6));
}

TEST_F(OSFileTest, AReadOnlyHandleRefusesChanges) {
  TOSFile file = TOSFile::Open(Folder.WriteFile("db", "abc"), faRead, fsDenyNone);
  EXPECT_EQ(ErrorCodeOf([&] { file.WriteAt(0, "x", 1); }), EBADF);
  EXPECT_EQ(ErrorCodeOf([&] { file.SetSize(0); }), EINVAL);
  EXPECT_EQ(ReadAll(file), "abc");
}

TEST_F(OSFileTest, FailuresNameTheActionThePathAndTheSystemError) {
  const std::string missing = Folder.File("missing");
  try {
    TOSFile::Open(missing, faRead, fsDenyNone);
    FAIL() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_EQ(e.ErrorText(), "No such file or directory");
    EXPECT_STREQ(e.what(), ("Cannot open file '" + missing + "': No such file or directory").c_str());
  }
  EXPECT_EQ(ErrorCodeOf([&] { TOSFile::Create(Folder.File("no-folder/db")); }), ENOENT);
  EXPECT_EQ(ErrorCodeOf([&] { TOSFile::Open(Folder.Path(), faReadWrite, fsDenyNone); }), EISDIR);
}

TEST_F(OSFileTest, AClosedHandleRefusesEveryOperation) {
  TOSFile file = TOSFile::Create(Folder.File("db"));
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_NO_THROW(file.Close());
  char byte;
  EXPECT_EQ(ErrorCodeOf([&] { file.ReadAt(0, &byte, 1); }), EBADF);
  EXPECT_EQ(ErrorCodeOf([&] { file.WriteAt(0, &byte, 1); }), EBADF);
  EXPECT_EQ(ErrorCodeOf([&] { file.Size(); }), EBADF);
  EXPECT_EQ(ErrorCodeOf([&] { file.Flush(); }), EBADF);
  EXPECT_EQ(ErrorCodeOf([&] { file.LockByte(0); }), EBADF);
  EXPECT_EQ(ErrorCodeOf([&] { file.IsByteLocked(0); }), EBADF);
}

}  // namespace
