/*
 * Exercises the database file wrapper against real files in a temporary folder: open-state checks
 * and their exact message texts, creating, opening, deleting and renaming, zero-filled short
 * reads, the header search, byte locks seen across handles, lock failures injected through a fault
 * file system, and recovery of a dead descriptor. Dead descriptors are made by closing, from
 * outside the wrapper, the descriptor found under /proc/self/fd for the file's path. Identity
 * tests link, move, delete or replace the file under an open wrapper and check what
 * CheckFileIdentity and ReopenDatabaseFile answer. The last test covers RetryLock's call counting.
 */
#include "engine/disk/KDBDatabaseFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "engine/disk/KDBDiskHeaders.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/disk/KDBRetryLock.h"

namespace {

// Builds the bytes FindSignature looks for: the signature, then the header size as two bytes, low
// byte first; a size other than the default gives a probe the search must pass over.
std::vector<uint8_t> HeaderProbe(int16_t headerSize = KDBDBHeaderSize) {
  std::vector<uint8_t> bytes(KDBSignature, KDBSignature + KDBSignatureSize);
  bytes.push_back(static_cast<uint8_t>(headerSize & 0xFF));
  bytes.push_back(static_cast<uint8_t>(headerSize >> 8));
  return bytes;
}

// A file of size bytes of 'x' with the probes written at the given offsets.
std::string FileWithProbes(const TTestFolder& folder, size_t size,
                           const std::vector<std::pair<size_t, std::vector<uint8_t>>>& probes) {
  // Probes are copied over the filler in the order given, so a later probe overwrites an earlier
  // one where they overlap; every call writes the same probe.bin in the folder.
  std::vector<uint8_t> bytes(size, 'x');
  for (const auto& [offset, probe] : probes) std::copy(probe.begin(), probe.end(), bytes.begin() + offset);
  const std::string path = folder.File("probe.bin");
  WriteFileBytes(path, bytes);
  return path;
}

// The descriptor number this process has open on the path; -1 when none.
int DescriptorOf(const std::string& path) {
  // The links under /proc/self/fd hold resolved absolute paths, so callers pass a canonical path;
  // an entry whose link cannot be read yields an empty path, which matches no file, and its error
  // is dropped.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) return std::stoi(entry.path().filename());
  }
  return -1;
}

}  // namespace

TEST(KDBDatabaseFileTest, OperationsCheckTheOpenState) {
  TTestFolder folder;
  TKDBDatabaseFile file;
  uint8_t byte = 0;
  int64_t offset = 0;
  // The wrapper has never been opened, so every call here must be refused before touching any
  // file; the argument values do not matter.
  const std::vector<std::pair<const char*, std::function<void()>>> needOpen = {
      {"SetPosition", [&] { file.SetPosition(0); }},
      {"GetPosition", [&] { file.GetPosition(); }},
      {"SetSize", [&] { file.SetSize(0); }},
      {"GetSize", [&] { file.GetSize(); }},
      {"ReadBuffer", [&] { file.ReadBuffer(&byte, KDBErrReadPageRegion, 0, 1); }},
      {"WriteBuffer", [&] { file.WriteBuffer(&byte, KDBErrWritePageRegion, 0, 1); }},
      {"FlushFileBuffers", [&] { file.FlushFileBuffers(); }},
      {"LockByte", [&] { file.LockByte(0); }},
      {"UnlockByte", [&] { file.UnlockByte(0); }},
      {"IsByteLocked", [&] { file.IsByteLocked(0); }},
      {"IsRegionLocked", [&] { file.IsRegionLocked(1, 0); }},
      {"CheckFileIdentity", [&] { file.CheckFileIdentity(); }},
      {"CloseFile", [&] { file.CloseFile(); }},
      {"GetPosition", [&] { file.FindSignature(offset); }},
  };
  // KDBRaisedBy runs the call and answers the code and text it raised; the text must match
  // exactly, suffix included.
  for (const auto& [name, call] : needOpen) {
    const TKDBRaised raised = KDBRaisedBy(call);
    EXPECT_EQ(raised.Code, 30376) << name;
    EXPECT_EQ(raised.Message,
              std::string("Cannot perform this operation (") + name + ") on a closed file - Native error: 30376");
  }

  // From here the wrapper is open on a.kdb, so creating, opening and deleting must each be refused
  // with 30377.
  file.CreateAndOpenFile(folder.File("a.kdb"));
  const std::vector<std::pair<const char*, std::function<void()>>> needClosed = {
      {"CreateFile", [&] { file.CreateAndOpenFile(folder.File("b.kdb")); }},
      {"OpenFile", [&] { file.OpenFile(folder.File("a.kdb"), amReadOnly, smShareDenyNone); }},
      {"DeleteFile", [&] { file.DeleteFile(); }},
  };
  for (const auto& [name, call] : needClosed) {
    const TKDBRaised raised = KDBRaisedBy(call);
    EXPECT_EQ(raised.Code, 30377) << name;
    EXPECT_EQ(raised.Message,
              std::string("Cannot perform this operation (") + name + ") on a opened file - Native error: 30377");
  }
}

TEST(KDBDatabaseFileTest, CreateOpenAndNameErrors) {
  TTestFolder folder;
  TKDBDatabaseFile file;
  // A name of spaces only counts as blank.
  EXPECT_EQ(KDBRaisedBy([&] { file.CreateAndOpenFile("  "); }).Message,
            "Cannot create file with blank FileName - Native error: 30374");
  // The folder named in the path does not exist, so creation fails.
  EXPECT_EQ(KDBRaisedBy([&] { file.CreateAndOpenFile(folder.File("missing/a.kdb")); }).Code, 30361);

  const std::string missing = folder.File("missing.kdb");
  const TKDBRaised notThere = KDBRaisedBy([&] { file.OpenFile(missing, amReadWrite, smShareDenyNone); });
  EXPECT_EQ(notThere.Code, 30364);
  // Only the start of the text is fixed: the system error 2 (file not found) is named, and the
  // system's own message for it follows.
  EXPECT_EQ(notThere.Message.rfind("Cannot open file:'" + missing + "' Error code: 2. ErrorMessage: ", 0), 0u)
      << notThere.Message;
  // The file is missing here too, yet the mode error is what comes out: the modes are checked
  // before any open is tried.
  EXPECT_EQ(KDBRaisedBy([&] { file.OpenFile(missing, static_cast<TKDBAccessMode>(7), smExclusive); }).Message,
            "Unknown Access mode: '7' - Native error: 30366");
  EXPECT_EQ(KDBRaisedBy([&] { file.OpenFile(missing, amReadOnly, static_cast<TKDBShareMode>(9)); }).Message,
            "Unknown Share mode: '9' - Native error: 30367");
  // None of the failed calls leaves the wrapper open.
  EXPECT_FALSE(file.IsOpened());

  // Renaming a file that does not exist fails.
  EXPECT_EQ(KDBRaisedBy([&] { file.RenameFile(missing, folder.File("other.kdb")); }).Code, 30378);
  file.CreateAndOpenFile(missing);
  file.CloseFile();
  file.DeleteFile();
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The file is already gone, so a second delete has nothing to remove.
  EXPECT_EQ(KDBRaisedBy([&] { file.DeleteFile(); }).Code, 30362);
}

TEST(KDBDatabaseFileTest, CreateReplacesAnExistingFileButNotOneInUse) {
  TTestFolder folder;
  const std::string path = folder.File("a.kdb");
  WriteFileBytes(path, std::vector<uint8_t>(100, 'x'));
  // The old file may only be read by its owner, yet creation still replaces it with an empty one.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  {
    TKDBDatabaseFile file;
    file.CreateAndOpenFile(path);
    EXPECT_EQ(file.GetSize(), 0);
  }
  // Leaving the block destroyed the wrapper and so closed the file; the file is filled again for
  // the second part.
  WriteFileBytes(path, std::vector<uint8_t>(100, 'x'));
  TKDBDatabaseFile user;
  user.OpenFile(path, amReadWrite, smShareDenyNone);
  TKDBDatabaseFile creator;
  // While another handle has the file open, creation is refused, and the user's 100 bytes stay as
  // they were.
  EXPECT_EQ(KDBRaisedBy([&] { creator.CreateAndOpenFile(path); }).Code, 30361);
  EXPECT_EQ(user.GetSize(), 100);
}

TEST(KDBDatabaseFileTest, ShortReadAtTheEndIsZeroFilled) {
  TTestFolder folder;
  TKDBDatabaseFile file;
  file.CreateAndOpenFile(folder.File("a.kdb"));
  const uint8_t data[] = {1, 2, 3};
  file.WriteBuffer(data, KDBErrWritePageRegion, 0, 3);
  // The 9s show which bytes the read overwrote.
  uint8_t buffer[6] = {9, 9, 9, 9, 9, 9};
  // Reading 6 bytes at 1 of a 3-byte file gets 2 (the bytes at 1 and 2); the other 4 are zeroed,
  // and the position is 1 + 2 = 3, where the transfer ended.
  EXPECT_EQ(file.ReadBuffer(buffer, KDBErrReadPageRegion, 1, 6), 2u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{2, 3, 0, 0, 0, 0}));
  EXPECT_EQ(file.GetPosition(), 3);
}

TEST(KDBDatabaseFileTest, FindSignatureSearchesTheWholeFile) {
  struct TCase {
    const char* Name;
    size_t Size;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> Probes;
    bool Found;
    int64_t Offset;
  };
  const std::vector<uint8_t> probe = HeaderProbe();
  // The search reads windows of 10000 bytes: offset 9990 puts the probe across the first window
  // edge, a file of 20018 bytes ends exactly with the probe at 20000, and 20017 bytes leave its
  // last byte out.
  const std::vector<TCase> cases = {
      {"at the start", 500, {{0, HeaderProbe()}}, true, 0},
      {"behind other bytes", 500, {{123, HeaderProbe()}}, true, 123},
      {"split between two windows", 30000, {{9990, HeaderProbe()}}, true, 9990},
      {"in a later window", 30000, {{25000, HeaderProbe()}}, true, 25000},
      {"wrong header size is skipped", 30000, {{10, HeaderProbe(77)}, {20000, HeaderProbe()}}, true, 20000},
      {"at the very end", 20018, {{20000, HeaderProbe()}}, true, 20000},
      {"cut off at the end", 20017, {{20000, std::vector<uint8_t>(probe.begin(), probe.end() - 1)}}, false, 0},
      {"nowhere", 25000, {}, false, 0},
  };
  for (const TCase& test : cases) {
    TTestFolder folder;
    const std::string path = FileWithProbes(folder, test.Size, test.Probes);
    TKDBDatabaseFile file;
    file.OpenFile(path, amReadOnly, smShareDenyNone);
    // The position is moved away from 0 before the search and checked after it, showing the search
    // puts it back.
    file.SetPosition(77);
    int64_t offset = -1;
    EXPECT_EQ(file.FindSignature(offset), test.Found) << test.Name;
    if (test.Found) {
      EXPECT_EQ(offset, test.Offset) << test.Name;
    }
    EXPECT_EQ(file.GetPosition(), 77) << test.Name;
  }
}

TEST(KDBDatabaseFileTest, FindSignatureFindsAHeaderBehindAnyNumberOfBytes) {
  // The search reads the file in overlapping windows of 10000 bytes; a header must be found
  // wherever it lies against their edges, in the first windows and far into the file.
  std::vector<size_t> offsets = {9983 + 5 * 9984, 59981};
  for (const size_t boundary : {9984, 2 * 9984, 3 * 9984})
    for (size_t offset = boundary - 40; offset <= boundary + 20; ++offset) offsets.push_back(offset);
  TTestFolder folder;
  // Each offset rewrites the same probe.bin with a single probe, so only that one header is in the
  // file.
  for (const size_t offset : offsets) {
    const std::string path = FileWithProbes(folder, 60000, {{offset, HeaderProbe()}});
    TKDBDatabaseFile file;
    file.OpenFile(path, amReadOnly, smShareDenyNone);
    int64_t found = -1;
    EXPECT_TRUE(file.FindSignature(found)) << "header behind " << offset << " bytes";
    EXPECT_EQ(found, static_cast<int64_t>(offset));
  }
}

TEST(KDBDatabaseFileTest, ByteLocksAreSeenByOtherHandles) {
  TTestFolder folder;
  const std::string path = folder.File("a.kdb");
  TKDBDatabaseFile first;
  first.CreateAndOpenFile(path);
  first.CloseFile();
  // Closing and reopening matters: a created file is held exclusively, and the second handle could
  // not open it.
  first.OpenFile(path, amReadWrite, smShareDenyNone);
  TKDBDatabaseFile second;
  second.OpenFile(path, amReadOnly, smShareDenyNone);

  const int64_t far = int64_t{1} << 40;  // far beyond the end of the file
  // Locks need no bytes behind them, so the same sequence runs at 360 and at 2^40.
  for (const int64_t offset : {int64_t{360}, far}) {
    EXPECT_TRUE(first.LockByte(offset));
    EXPECT_FALSE(first.LockByte(offset)) << "a handle cannot take its own byte twice";
    EXPECT_TRUE(second.IsByteLocked(offset));
    // Ten bytes from offset - 5 reach offset + 4 and so take in the locked byte; five bytes from
    // offset - 5 stop one byte short of it.
    EXPECT_TRUE(second.IsRegionLocked(10, offset - 5));
    EXPECT_FALSE(second.IsRegionLocked(5, offset - 5));
    EXPECT_FALSE(second.LockByte(offset));
    // A handle cannot release a byte another handle holds.
    EXPECT_FALSE(second.UnlockByte(offset));
    EXPECT_TRUE(first.UnlockByte(offset));
    EXPECT_FALSE(second.IsByteLocked(offset));
    EXPECT_TRUE(second.LockByte(offset));
    EXPECT_TRUE(second.UnlockByte(offset));
  }
  // Refused locks are ordinary failures and never mark the file.
  EXPECT_FALSE(first.WasCriticalError());
}

TEST(KDBDatabaseFileTest, ALockFailureOnALiveHandleIsAnOrdinaryFailure) {
  // ENOLCK and EIO from a lock call leave the descriptor working: the call answers whether it
  // got the byte, and later calls still see the bytes other handles hold.
  TTestFolder folder;
  const std::string path = folder.File("a.kdb");
  TKDBDatabaseFile other;
  other.CreateAndOpenFile(path);
  other.CloseFile();
  other.OpenFile(path, amReadWrite, smShareDenyNone);
  // A handle outside the cases holds byte 360 for the whole test, while 361 stays free.
  constexpr int64_t KHeld = 360, KFree = 361;
  ASSERT_TRUE(other.LockByte(KHeld));

  struct TCase {
    const char* Name;
    int ErrorCode;
    int64_t Times;  // failing calls in a row
    int64_t Offset;
    bool Locked;
  };
  const std::vector<TCase> cases = {
      {"one ENOLCK, then the byte is taken", ENOLCK, 1, KFree, true},
      {"one EIO, then the byte is taken", EIO, 1, KFree, true},
      {"ENOLCK on both attempts", ENOLCK, 2, KFree, false},
      {"ENOLCK on a byte another handle holds", ENOLCK, 1, KHeld, false},
  };
  for (const TCase& test : cases) {
    TKDBFaultFileSystem faults;
    TKDBDatabaseFile file(faults);
    file.OpenFile(path, amReadWrite, smShareDenyNone);
    // Failures are set for the lock call after those already counted and last for Times calls in a
    // row, so they hit LockByte's first attempt.
    faults.FailCall(fcLock, faults.Count(fcLock) + 1, test.ErrorCode, test.Times);
    // One failure is absorbed by the single retry; two exhaust it and the answer is false.
    EXPECT_EQ(file.LockByte(test.Offset), test.Locked) << test.Name;
    // Unlocking succeeds only where the lock was really taken, so a matching result shows
    // LockByte's answer was true to the file.
    EXPECT_EQ(file.UnlockByte(test.Offset), test.Locked) << test.Name << ": the answer was the truth";
    EXPECT_FALSE(file.LockByte(KHeld)) << test.Name << ": a later lock of a byte another handle holds";
    EXPECT_FALSE(file.WasCriticalError()) << test.Name;
  }
}

TEST(KDBDatabaseFileTest, DeadHandleIsReopened) {
  TTestFolder folder;
  const std::string path = folder.File("a.kdb");
  TKDBDatabaseFile file;
  file.CreateAndOpenFile(path);
  const uint8_t data[] = {'a', 'b', 'c'};
  file.WriteBuffer(data, KDBErrWritePageRegion, 0, 3);
  file.CloseFile();
  file.OpenFile(path, amReadWrite, smShareDenyNone);

  // The descriptor dies under the wrapper, as on a lost network share: locks report success and
  // mark the file, the next transfer reopens it.
  const int descriptor = DescriptorOf(std::filesystem::canonical(path));
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(close(descriptor), 0);
  // The lock call fails on the dead descriptor, a critical error, so it reports success and sets
  // the mark.
  EXPECT_TRUE(file.LockByte(500));
  EXPECT_TRUE(file.WasCriticalError());
  uint8_t buffer[3] = {};
  // The read fails, ReopenDatabaseFile opens the file again, and the rerun reads the three bytes
  // written earlier; the reopen clears the mark.
  EXPECT_EQ(file.ReadBuffer(buffer, KDBErrReadPageRegion, 0, 3), 3u);
  EXPECT_EQ(std::string(buffer, buffer + 3), "abc");
  EXPECT_FALSE(file.WasCriticalError());
  // The fresh handle takes and releases locks normally.
  EXPECT_TRUE(file.LockByte(500));
  EXPECT_TRUE(file.UnlockByte(500));
}

TEST(KDBDatabaseFileTest, CheckFileIdentityNoticesADeletedOrReplacedFile) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string& path)> Change;
    bool Noticed;
  };
  // A second hard link leaves the same file under the name, so it goes unnoticed; deleting, moving
  // away and renaming another file over the name are all noticed.
  const std::vector<TCase> cases = {
      {"untouched", [](const std::string&) {}, false},
      {"given a second name", [](const std::string& path) { std::filesystem::create_hard_link(path, path + ".2"); },
       false},
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, true},
      {"moved to another name", [](const std::string& path) { std::filesystem::rename(path, path + ".old"); }, true},
      {"replaced by a rename",
       [](const std::string& path) {
         WriteFileBytes(path + ".new", {'x'});
         std::filesystem::rename(path + ".new", path);
       },
       true},
  };
  for (const TCase& test : cases) {
    TTestFolder folder;
    const std::string path = folder.File("a.kdb");
    TKDBDatabaseFile file;
    file.CreateAndOpenFile(path);
    test.Change(path);
    // The unnoticed cases expect the empty TKDBRaised, as KDBRaisedBy answers when nothing was
    // raised.
    const TKDBRaised noticed{30720,
                             "Database file '" + path + "' was deleted or replaced by another file - Native error: 30720"};
    EXPECT_EQ(KDBRaisedBy([&] { file.CheckFileIdentity(); }), test.Noticed ? noticed : TKDBRaised{}) << test.Name;
  }
}

TEST(KDBDatabaseFileTest, AReopenRefusesAFileThatReplacedTheDatabase) {
  TTestFolder folder;
  const std::string path = folder.File("a.kdb");
  // The file is written from outside and then opened, so its identity is taken at the open.
  WriteFileBytes(path, {'a', 'b', 'c'});
  TKDBDatabaseFile file;
  file.OpenFile(path, amReadWrite, smShareDenyNone);
  const int descriptor = DescriptorOf(std::filesystem::canonical(path));
  ASSERT_GE(descriptor, 0);

  // Another file takes the name, then the descriptor dies: the file under the name now is not
  // the database, and none of its bytes may be read as the database's.
  WriteFileBytes(path + ".new", {'x', 'y', 'z'});
  std::filesystem::rename(path + ".new", path);
  ASSERT_EQ(close(descriptor), 0);
  // The handle is dead and the name now stands for another file, so the reopen is refused at once.
  EXPECT_FALSE(file.ReopenDatabaseFile());
  uint8_t buffer[3] = {};
  size_t bytesRead = 0;
  // With no live handle and the stranger file refused, the Try form answers false and ReadBuffer
  // raises.
  EXPECT_FALSE(file.TryReadBuffer(buffer, 0, 3, bytesRead));
  EXPECT_EQ(KDBRaisedBy([&] { file.ReadBuffer(buffer, KDBErrReadPageRegion, 0, 3); }).Code, 10474);
  // No byte of the replacing file reached the buffer.
  EXPECT_EQ(std::string(buffer, buffer + 3), std::string(3, '\0'));
  // The name still stands for another file, so the identity check reports it.
  EXPECT_EQ(KDBRaisedBy([&] { file.CheckFileIdentity(); }).Code, 30720);
}

TEST(KDBRetryLockTest, RetriesUntilGrantedOrGivesUp) {
  int calls = 0;
  // Granted on the third call, RetryLock stops there and answers true; never granted, it makes
  // exactly as many calls as its first argument and answers false.
  EXPECT_TRUE(RetryLock(5, 1, [&] { return ++calls == 3; }));
  EXPECT_EQ(calls, 3);

  calls = 0;
  EXPECT_FALSE(RetryLock(4, 1, [&] {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 4);
}
