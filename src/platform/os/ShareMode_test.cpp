/*
 * Checks that share modes refuse or admit a second open as the case table says. The second open is
 * tried within one process and across two processes, through the helper child. A refused file
 * becomes free once its holder is closed or killed. A refusal surfaces as EOSSharingViolation with
 * EBUSY, kept apart from other open errors.
 */
#include "platform/os/ShareMode.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "OSTestSupport.h"
#include "platform/os/OSError.h"
#include "platform/os/OSFile.h"

namespace {

// One row: the modes of an open that stays open, the modes of a second attempt, and whether that
// attempt must be refused.
struct TShareCase {
  TFileAccess FirstAccess;
  TFileShare FirstShare;
  TFileAccess SecondAccess;
  TFileShare SecondShare;
  bool Conflict;
};

// The first handle is open when the second one is attempted.
const TShareCase ShareCases[] = {
    {faReadWrite, fsExclusive, faRead, fsDenyNone, true},
    {faRead, fsExclusive, faRead, fsDenyNone, true},
    {faReadWrite, fsDenyNone, faReadWrite, fsExclusive, true},
    {faRead, fsDenyNone, faRead, fsExclusive, true},
    {faReadWrite, fsExclusive, faReadWrite, fsExclusive, true},
    {faRead, fsExclusive, faReadWrite, fsExclusive, true},
    {faRead, fsExclusive, faRead, fsExclusive, true},
    {faReadWrite, fsDenyNone, faReadWrite, fsDenyNone, false},
    {faRead, fsDenyNone, faReadWrite, fsDenyNone, false},
    {faRead, fsDenyWrite, faRead, fsDenyNone, false},
    {faRead, fsDenyWrite, faRead, fsDenyWrite, false},
    {faRead, fsDenyWrite, faReadWrite, fsDenyNone, true},
    {faReadWrite, fsDenyNone, faRead, fsDenyWrite, true},
    {faReadWrite, fsDenyWrite, faRead, fsDenyWrite, true},
    {faRead, fsDenyWrite, faReadWrite, fsDenyWrite, true},
};

// Builds a trace label for a row; access and share appear as their underlying integers, not as
// names.
std::string Describe(const TShareCase& c) {
  return "first " + std::to_string(c.FirstAccess) + "/" + std::to_string(c.FirstShare) + ", second " +
         std::to_string(c.SecondAccess) + "/" + std::to_string(c.SecondShare);
}

class ShareModeTest : public testing::Test {
 protected:
  TTestFolder Folder;
  // Folder is declared before Path, so it already exists when WriteFile creates the file "db"
  // holding "data".
  const std::string Path = Folder.WriteFile("db", "data");
};

TEST_F(ShareModeTest, OpensOfOneProcessConflictAsTheirModesSay) {
  for (const auto& c : ShareCases) {
    SCOPED_TRACE(Describe(c));
    // The first handle lives only for one loop pass, so every row starts with the file free again.
    TOSFile first = TOSFile::Open(Path, c.FirstAccess, c.FirstShare);
    if (c.Conflict) {
      EXPECT_THROW(TOSFile::Open(Path, c.SecondAccess, c.SecondShare), EOSSharingViolation);
    } else {
      EXPECT_NO_THROW(TOSFile::Open(Path, c.SecondAccess, c.SecondShare));
    }
  }
}

TEST_F(ShareModeTest, OpensOfTwoProcessesConflictAsTheirModesSay) {
  for (const auto& c : ShareCases) {
    SCOPED_TRACE(Describe(c));
    // Each row runs twice: this process holds while the child tries, then the child holds while
    // this process tries.
    const std::string expected = c.Conflict ? "sharing" : "opened";
    {
      // The braces close this process's handle before the child of the second half opens the file
      // with the first modes.
      TOSFile first = TOSFile::Open(Path, c.FirstAccess, c.FirstShare);
      EXPECT_EQ(ChildOutcome(Path, c.SecondAccess, c.SecondShare), expected);
    }
    TChildProcess first(Path, c.FirstAccess, c.FirstShare);
    // ASSERT stops the test when the holding child could not open, since every later expectation
    // would then be meaningless.
    ASSERT_EQ(first.Outcome(), "opened");
    if (c.Conflict) {
      EXPECT_THROW(TOSFile::Open(Path, c.SecondAccess, c.SecondShare), EOSSharingViolation);
    } else {
      EXPECT_NO_THROW(TOSFile::Open(Path, c.SecondAccess, c.SecondShare));
    }
  }
}

TEST_F(ShareModeTest, TheFileIsFreeOnceTheExcludingHandleIsGone) {
  {
    TOSFile exclusive = TOSFile::Open(Path, faReadWrite, fsExclusive);
    EXPECT_THROW(TOSFile::Open(Path, faRead, fsDenyNone), EOSSharingViolation);
  }
  EXPECT_NO_THROW(TOSFile::Open(Path, faRead, fsDenyNone));

  TChildProcess holder(Path, faReadWrite, fsExclusive);
  ASSERT_EQ(holder.Outcome(), "opened");
  EXPECT_THROW(TOSFile::Open(Path, faRead, fsDenyNone), EOSSharingViolation);
  holder.Kill();
  // The child was killed rather than ended normally, yet its locks are gone, so the exclusive open
  // succeeds.
  EXPECT_NO_THROW(TOSFile::Open(Path, faReadWrite, fsExclusive));
}

TEST_F(ShareModeTest, ASharingViolationIsADistinctError) {
  TOSFile exclusive = TOSFile::Open(Path, faReadWrite, fsExclusive);
  try {
    TOSFile::Open(Path, faRead, fsDenyNone);
    FAIL() << "no error";
  } catch (const EOSSharingViolation& e) {
    EXPECT_EQ(e.ErrorCode(), EBUSY);
    EXPECT_EQ(e.Action(), "open file '" + Path + "'");
    EXPECT_NE(std::string(e.what()).find("Sharing violation"), std::string::npos) << e.what();
  }
  try {
    // The catch order tells the two errors apart: a missing file must reach the general EOSError
    // handler with ENOENT.
    TOSFile::Open(Folder.File("missing"), faRead, fsDenyNone);
    FAIL() << "no error";
  } catch (const EOSSharingViolation&) {
    FAIL() << "a missing file is no sharing violation";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
  }
}

}  // namespace
