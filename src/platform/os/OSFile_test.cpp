/*
 * Tests TOSFile on real files in a scratch folder and against other processes: creating and
 * emptying, refusing planted symbolic links, share modes that keep contents, creates racing
 * openers, reads past the end, visibility across handles, and error reporting. Cross-process cases
 * fork children; TRacingOpener reports through a pipe what its first successful-or-refused open
 * met, and the tests tally those outcomes.
 */
#include "platform/os/OSFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "OSTestSupport.h"
#include "platform/os/OSError.h"

namespace {

std::string ReadAll(const TOSFile& file) {
  std::string contents(static_cast<size_t>(file.Size()), '\0');
  // The buffer is sized by Size and then trimmed to the count ReadAt returned.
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

// A process that keeps trying to open a file while nothing has that name, and ends with what its
// first open of the file met: "opened", "sharing" or "error <errno>". It starts trying before the
// constructor returns.
class TRacingOpener {
 public:
  TRacingOpener(const std::string& path, TFileAccess access) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    FPid = fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      close(pipeEnds[0]);
      (void)!write(pipeEnds[1], &KReady, 1);
      const std::string outcome = Race(path, access);
      (void)!write(pipeEnds[1], outcome.data(), outcome.size());
      // _exit skips the atexit handlers and static destructors of this forked copy of the test
      // process.
      _exit(0);
    }
    close(pipeEnds[1]);
    FReport = pipeEnds[0];
    char ready = 0;
    // Only EINTR repeats; a return of 0, because the child ended early, also ends the wait.
    while (read(FReport, &ready, 1) < 0 && errno == EINTR) {
    }
  }
  ~TRacingOpener() {
    // Reaps the child when Outcome was not called, which waits for it to finish.
    if (FPid > 0) Outcome();
  }

  std::string Outcome() {
    std::string outcome;
    char buffer[64];
    ssize_t n;
    // Reads until end of file, which arrives once the child's write end closes at _exit; EINTR is
    // retried.
    while ((n = read(FReport, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) outcome.append(buffer, static_cast<size_t>(n));
    }
    close(FReport);
    // FPid is reset so the destructor does not read and wait a second time.
    waitpid(std::exchange(FPid, -1), nullptr, 0);
    return outcome;
  }

 private:
  // Sent when the child is about to try.
  static constexpr char KReady = '.';

  // Tries to open path until something has the name.
  static std::string Race(const std::string& path, TFileAccess access) {
    // The deadline bounds a child whose file never appears; it then reports "never created".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      try {
        const TOSFile opened = TOSFile::Open(path, access, fsDenyNone);
        // The handle stays open for 100 ms, so a create that came after this open would meet it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // kept a while, as a user would
        return "opened";
      } catch (const EOSSharingViolation&) {
        return "sharing";
      } catch (const EOSError& e) {
        // ENOENT means the name is not there yet, so the loop retries; any other errno ends the
        // race.
        if (e.ErrorCode() != ENOENT) return "error " + std::to_string(e.ErrorCode());
      }
    }
    return "never created";
  }

  pid_t FPid = -1;
  int FReport = -1;
};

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
  const std::string plain = Folder.File("plain");
  // A file made by a plain open with mode 0666 shows the permissions the umask and folder give,
  // which Create's file must match.
  close(open(plain.c_str(), O_RDWR | O_CREAT, 0666));
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::status(plain).permissions())
      << "the permissions any new file gets";
  // Create over the three-byte file from above must empty it.
  TOSFile again = TOSFile::Create(path, fsDenyNone);
  EXPECT_EQ(again.Size(), 0);
}

// A symbolic link planted where a file is to be made is refused, whether it leads to a file or
// to nothing: the file it leads to is neither emptied nor made.
TEST_F(OSFileTest, CreateRefusesASymbolicLinkInsteadOfFollowingIt) {
  const std::string existing = Folder.WriteFile("elsewhere", "precious");
  const std::string missing = Folder.File("made-elsewhere");
  for (const std::string& target : {existing, missing}) {
    SCOPED_TRACE(target);
    const std::string link = Folder.File("planted");
    // Removes the link from the previous pass; removing a missing name does nothing.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
    try {
      TOSFile::Create(link);
      ADD_FAILURE() << "created through the link";
    } catch (const EOSError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Cannot create file '" + link + "': the name is a symbolic link, which is not followed; move it away");
    }
  }
  // The link's target keeps its contents, and the missing target was not made.
  EXPECT_EQ(ReadAll(TOSFile::Open(existing, faRead, fsDenyNone)), "precious");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(OSFileTest, CreateOverAFileOpenElsewhereKeepsItsContents) {
  const std::string path = Folder.WriteFile("db", "precious");
  {
    TOSFile user = TOSFile::Open(path, faRead, fsDenyNone);
    // Create opens the file, but the share check refuses it before it is emptied, so the contents
    // survive.
    EXPECT_THROW(TOSFile::Create(path, fsExclusive), EOSSharingViolation);
    EXPECT_EQ(ReadAll(user), "precious");
  }
  // The same check, with the conflicting handle held by another process.
  TChildProcess user(path, faRead, fsDenyNone);
  ASSERT_EQ(user.Outcome(), "opened");
  EXPECT_THROW(TOSFile::Create(path, fsExclusive), EOSSharingViolation);
  EXPECT_EQ(ReadAll(TOSFile::Open(path, faRead, fsDenyNone)), "precious");
}

TEST_F(OSFileTest, ACreateRacingOpenersOfOtherProcessesAlwaysWins) {
  // The openers keep trying while the name is missing; the file must appear to them already
  // held exclusively, and the create must never meet them.
  const std::string path = Folder.File("race.dbpr");
  // The race is repeated many times because a single round may miss the window.
  constexpr int KRounds = 200;
  int failedCreates = 0;
  std::map<std::string, int> openerOutcomes;
  for (int round = 0; round < KRounds; ++round) {
    // Both openers ask for fsDenyNone, which Create's default fsExclusive excludes, so any opener
    // that finds the file must be told "sharing".
    TRacingOpener writer(path, faReadWrite), reader(path, faRead);
    TOSFile created;
    try {
      created = TOSFile::Create(path);
    } catch (const EOSError&) {
      ++failedCreates;
    }
    ++openerOutcomes[writer.Outcome()];
    ++openerOutcomes[reader.Outcome()];
    created.Close();
    // Removing the file leaves the name missing for the next round's openers.
    std::filesystem::remove(path);
  }
  EXPECT_EQ(failedCreates, 0);
  // Two openers per round must all report "sharing"; "opened" would mean an opener got in before
  // the share mode, and "never created" that the name never appeared.
  EXPECT_EQ(openerOutcomes, (std::map<std::string, int>{{"sharing", 2 * KRounds}}));
  // An empty folder shows that every temporary ".KDB" name was unlinked after the link.
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path())) << "a temporary name was left behind";
}

TEST_F(OSFileTest, ReadsStopAtTheEndOfTheFile) {
  const TOSFile file = TOSFile::Open(Folder.WriteFile("db", "0123456789"), faRead, fsDenyNone);
  struct TReadCase {
    int64_t Offset;
    size_t Count;
    std::string Expected;
  };
  // From offset 6, a 10-byte request returns the 4 bytes left; at or past the end, even at 2^50,
  // reads return 0 without an error.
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
  // Writing at 8 in a 6-byte file makes it 10 bytes, with bytes 6 and 7 read back as zeros.
  writer.WriteAt(8, "XY", 2);  // leaves a gap of zero bytes
  writer.Flush();
  EXPECT_EQ(reader.Size(), 10);
  EXPECT_EQ(ReadAll(reader), std::string("abcdef\0\0XY", 10));

  writer.SetSize(4);
  EXPECT_EQ(ReadAll(reader), "abcd");
  writer.SetSize(6);
  // Extending after the cut to 4 gives zeros, not the old "ef".
  EXPECT_EQ(ReadAll(reader), std::string("abcd\0\0", 6));
}

TEST_F(OSFileTest, AReadOnlyHandleRefusesChanges) {
  TOSFile file = TOSFile::Open(Folder.WriteFile("db", "abc"), faRead, fsDenyNone);
  // The descriptor is read-only, so pwrite fails with EBADF and ftruncate with EINVAL, and the
  // contents stay.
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
    // The expected text is the C library's English message for ENOENT.
    EXPECT_EQ(e.ErrorText(), "No such file or directory");
    EXPECT_STREQ(e.what(), ("Cannot open file '" + missing + "': No such file or directory").c_str());
  }
  // With the folder missing, the temporary file cannot be made, and Create raises ENOENT.
  EXPECT_EQ(ErrorCodeOf([&] { TOSFile::Create(Folder.File("no-folder/db")); }), ENOENT);
  // Opening a folder for writing fails with EISDIR.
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
  // The lock calls check that the handle is open before reaching its byte set, which Close
  // releases.
  EXPECT_EQ(ErrorCodeOf([&] { file.LockByte(0); }), EBADF);
  EXPECT_EQ(ErrorCodeOf([&] { file.IsByteLocked(0); }), EBADF);
}

}  // namespace
