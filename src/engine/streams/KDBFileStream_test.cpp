/*
 * Covers creating, reopening and replacing a file, position and size rules, sharing between opens,
 * the codes and messages raised for refused opens, and the life of a temporary file. Each test
 * works inside its own TTestTempFolder, and KDBRaisedBy captures the code and message of a raised
 * engine error.
 */
#include "engine/streams/KDBFileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KDBRaised.h"
#include "KDBStreamsTestSupport.h"

namespace {

TEST(TKDBFileStream, CreatesWritesAndReopens) {
  TTestTempFolder folder;
  const std::string path = folder.File("data.bin");
  {
    TKDBFileStream created(path, fmCreate);
    EXPECT_EQ(created.FileName(), path);
    EXPECT_FALSE(created.IsTemporary());
    EXPECT_EQ(created.Write("first line", 10), 10);
    // Seeking past the end is allowed; the next write leaves a gap and grows the file to 21.
    EXPECT_EQ(created.Seek(20, TKDBSeekOrigin::Beginning), 20);
    EXPECT_EQ(created.Write("!", 1), 1);
    EXPECT_EQ(created.GetSize(), 21) << "a write beyond the end extends the file";
  }
  {
    TKDBFileStream reopened(path, fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(reopened.GetSize(), 21);
    char bytes[32] = {};
    // Asking for 32 bytes gives the 21 that exist.
    EXPECT_EQ(reopened.Read(bytes, 32), 21);
    EXPECT_EQ(std::string(bytes, 10), "first line");
    EXPECT_EQ(reopened.Read(bytes, 1), 0);
    // End gives a base of 21, so -1 lands on 20.
    EXPECT_EQ(reopened.Seek(-1, TKDBSeekOrigin::End), 20);
    EXPECT_EQ(reopened.Seek(-30, TKDBSeekOrigin::Current), -1) << "a position before the beginning is refused";
    EXPECT_EQ(reopened.Position(), 20);
  }
  TKDBFileStream replaced(path, fmCreate);
  EXPECT_EQ(replaced.GetSize(), 0) << "creating replaces an existing file";
}

TEST(TKDBFileStream, SetSizeKeepsThePositionUnlessBeyondTheEnd) {
  TTestTempFolder folder;
  TKDBFileStream stream(folder.File("size.bin"), fmCreate);
  stream.SetSize(100);
  EXPECT_EQ(stream.GetSize(), 100);
  EXPECT_EQ(stream.Position(), 0);
  stream.Seek(80, TKDBSeekOrigin::Beginning);
  // The position, 80, lies past the new end, 50, so it becomes 50.
  stream.SetSize(50);
  EXPECT_EQ(stream.Position(), 50);
  stream.Seek(10, TKDBSeekOrigin::Beginning);
  // The position, 10, is within the new size, so it stays.
  stream.SetSize(30);
  EXPECT_EQ(stream.Position(), 10);
}

TEST(TKDBFileStream, ReadOnlyAndSharedOpens) {
  TTestTempFolder folder;
  const std::string path = folder.File("shared.bin");
  // The temporary stream is destroyed at the end of the statement, closing the file before the
  // later opens.
  TKDBFileStream(path, fmCreate).WriteBuffer("abc", 3);
  // Two deny-write readers can share the file, because neither one writes.
  TKDBFileStream reader(path, fmOpenRead | fmShareDenyWrite);
  // The OS refuses a write through a read-only handle, and Write turns that failure into 0.
  EXPECT_EQ(reader.Write("x", 1), 0) << "a failed write answers 0";
  TKDBFileStream secondReader(path, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(secondReader.GetSize(), 3);
  // Mode 66 is 0x42, fmOpenReadWrite | fmShareDenyNone, and it is refused while readers deny
  // writing.
  EXPECT_EQ(KDBRaisedBy([&] { TKDBFileStream(path, fmOpenReadWrite | fmShareDenyNone); }), (TKDBRaised{10105, "Cannot open file. FileName = " + path + ", Mode = 66 - Native error: 10105"}));
  // Creating opens exclusively and replaces the file, which the open readers prevent.
  EXPECT_EQ(KDBRaisedBy([&] { TKDBFileStream(path, fmCreate); }), (TKDBRaised{10104, "Cannot create file. FileName = " + path + " - Native error: 10104"}));
}

TEST(TKDBFileStream, OpenAndCreateErrors) {
  TTestTempFolder folder;
  const std::string missing = folder.File("missing.bin");
  // Mode 0 is fmOpenRead with fmShareCompat.
  EXPECT_EQ(KDBRaisedBy([&] { TKDBFileStream(missing, fmOpenRead); }), (TKDBRaised{10105, "Cannot open file. FileName = " + missing + ", Mode = 0 - Native error: 10105"}));
  EXPECT_EQ(KDBRaisedBy([&] { TKDBFileStream(folder.File("no/such/folder.bin"), fmCreate); }), (TKDBRaised{10104, "Cannot create file. FileName = " + folder.File("no/such/folder.bin") + " - Native error: 10104"}));
  // The file now exists, so the next failure comes from the mode alone.
  TKDBFileStream(missing, fmCreate);
  // Access bits 3 skip the open entirely.
  EXPECT_EQ(KDBRaisedBy([&] { TKDBFileStream(missing, 0x0003); }), (TKDBRaised{10105, "Cannot open file. FileName = " + missing + ", Mode = 3 - Native error: 10105"}));
}

TEST(TKDBFileStream, TemporaryFileIsGoneWhenFreed) {
  TTestTempFolder folder;
  std::string path;
  {
    auto stream = TKDBFileStream::CreateTemporary();
    path = stream->FileName();
    EXPECT_TRUE(stream->IsTemporary());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), folder.Path());
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 3), "KDB");
    EXPECT_TRUE(std::filesystem::exists(path));
    stream->WriteBuffer("spill", 5);
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
  }
  // Freeing the stream frees the TOSTempFile, whose file is removed.
  EXPECT_FALSE(std::filesystem::exists(path));
  // TMPDIR now names a folder that does not exist, so the temporary file cannot be made.
  setenv("TMPDIR", folder.File("no-such-folder").c_str(), 1);
  try {
    TKDBFileStream::CreateTemporary();
    ADD_FAILURE() << "a temporary file in a missing folder";
  } catch (const EKDBException& e) {
    EXPECT_EQ(e.NativeError(), 10104);
    // CreateTemporary passes the OS message as the file name, so it follows "FileName = ".
    EXPECT_THAT(e.what(), testing::StartsWith("Cannot create file. FileName = Cannot create temporary file '" +
                                              folder.File("no-such-folder/KDB")));
  }
}

}  // namespace
