// kdb create, info and check as a person runs them, on sound, foreign and damaged files.

#include <gtest/gtest.h>

#include <filesystem>

#include "KdbCliRuns.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBSystemFilesTestSupport.h"

namespace {

class KdbSystemFilesCli : public ::testing::Test {
 protected:
  // Each test creates its own file at FPath; FFolder must stay declared first because FPath's
  // initializer uses it.
  TTestFolder FFolder;
  std::string FPath = FFolder.File("zboží.dbpr");
};

TEST_F(KdbSystemFilesCli, CreateWithDefaultsThenInfoAndCheck) {
  const TProcessResult created = Kdb({"create", FPath});
  ASSERT_EQ(created.ExitCode, 0) << created.Err;
  // With no options, create uses 4096-byte pages, 8 pages per extent and 500 connections.
  EXPECT_TRUE(Contains(created.Out, "page size 4096, 8 pages per extent, at most 500 connections")) << created.Out;

  const TProcessResult info = Kdb({"info", FPath});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  // Each entry is a whole line, column padding included. A fresh file has 6 pages: 5 are used and
  // 1 is free, with the system directory on page 2, the session slots on page 3 and the table list
  // on page 4.
  for (const char* line : {"Signature:            KDBSTORAGEENGINE\n", "Version:              6.05\n",
                           "Page size:            4096\n", "Pages per extent:     8\n", "Total pages:          6\n",
                           "Last used page:       4\n", "State:                1\n", "Closed cleanly:       yes\n",
                           "Used pages:           5\n", "Free pages:           1\n", "System directory (page 2):\n",
                           "  session slots       page 3, 500 connections\n", "  table list          page 4\n",
                           "Tables (0):\n  (none)\n"})
    EXPECT_TRUE(Contains(info.Out, line)) << line << " missing in\n" << info.Out;

  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 0) << check.Out;
  EXPECT_EQ(check.Out, FPath + ": no problems found (6 pages, 5 used, 1 free).\n");
}

TEST_F(KdbSystemFilesCli, CreateTakesItsOptionsAndReplacesOnlyWithForce) {
  ASSERT_EQ(Kdb({"create", FPath, "--page-size", "8192", "--extent-pages", "16", "--max-connections", "20"}).ExitCode,
            0);
  const TProcessResult info = Kdb({"info", FPath});
  EXPECT_TRUE(Contains(info.Out, "Page size:            8192\n")) << info.Out;
  EXPECT_TRUE(Contains(info.Out, "Pages per extent:     16\n")) << info.Out;
  EXPECT_TRUE(Contains(info.Out, "page 3, 20 connections\n")) << info.Out;

  // The bytes are compared before and after the run, which shows that a refused create leaves the
  // file untouched.
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  const TProcessResult refused = Kdb({"create", FPath});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Err, "kdb create: '" + FPath + "' already exists; use --force to replace it\n");
  EXPECT_EQ(ReadFileBytes(FPath), before);

  // --force may come before the path. Without the other options, the replaced file goes back to
  // 4096-byte pages.
  ASSERT_EQ(Kdb({"create", "--force", FPath}).ExitCode, 0);
  EXPECT_TRUE(Contains(Kdb({"info", FPath}).Out, "Page size:            4096\n"));
}

TEST_F(KdbSystemFilesCli, InfoListsTheTables) {
  KDBCreateTestDatabase(FPath, 1024, 10, {"příjem", "EAN", "Registrační číslo"});
  const TProcessResult info = Kdb({"info", FPath});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  const size_t tables = info.Out.find("Tables (3):\n");
  ASSERT_NE(tables, std::string::npos) << info.Out;
  const size_t first = info.Out.find("  příjem (ID ", tables);
  const size_t second = info.Out.find("  EAN (ID ", tables);
  const size_t third = info.Out.find("  Registrační číslo (ID ", tables);
  // npos is the largest size_t, so first < second < third together with third != npos proves that
  // all three names were found, in the order the tables were created.
  EXPECT_TRUE(first < second && second < third && third != std::string::npos) << info.Out;
  // The helper gives the tables files of filler instead of definitions: check examines the
  // files' chains, finds them sound, and names the definitions it cannot read.
  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(Contains(check.Out, "Problem: The definitions of table 'EAN' cannot be read: ")) << check.Out;
  EXPECT_FALSE(Contains(check.Out, "Problem: The metadata file")) << check.Out;
}

TEST_F(KdbSystemFilesCli, BadCommandLinesPrintUsageAndExitTwo) {
  // The cases are a missing path, an extra path, an option without a value, a non-numeric size, a
  // size of 100, zero connections, an unknown option, and check given only an option.
  const std::vector<std::vector<std::string>> cases = {
      {"create"},
      {"create", "a.kdb", "b.kdb"},
      {"create", "a.kdb", "--page-size"},
      {"create", "a.kdb", "--page-size", "4k"},
      {"create", "a.kdb", "--page-size", "100"},
      {"create", "a.kdb", "--max-connections", "0"},
      {"create", "a.kdb", "--bogus"},
      {"info"},
      {"info", "a.kdb", "b.kdb"},
      {"check"},
      {"check", "--all"},
  };
  for (const auto& args : cases) {
    const TProcessResult r = Kdb(args);
    EXPECT_EQ(r.ExitCode, 2) << args.size();
    EXPECT_TRUE(Contains(r.Err, "Usage: kdb " + args[0] + " ")) << r.Err;
  }
  // a.kdb is a relative path; this check shows that no refused create made it in the working
  // directory.
  EXPECT_FALSE(std::filesystem::exists("a.kdb"));
}

TEST_F(KdbSystemFilesCli, MissingForeignAndTruncatedFilesGiveClearErrors) {
  const std::string foreign = FFolder.File("notes.txt");
  WriteFileBytes(foreign, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
  const std::vector<uint8_t> sound = ReadFileBytes(FPath);
  const std::string headerOnly = FFolder.File("header-only.kdb");
  // Keeps only the first 200 bytes of the file, which is less than the 380 bytes the tests count
  // before page 0.
  WriteFileBytes(headerOnly, std::vector<uint8_t>(sound.begin(), sound.begin() + 200));
  const std::string shortPages = FFolder.File("short.kdb");
  // 380 + 3 × 4096 + 100 bytes leaves three whole pages and part of a fourth, while the header
  // still counts 6 pages. Page 4, the table list, falls past the end.
  WriteFileBytes(shortPages, std::vector<uint8_t>(sound.begin(), sound.begin() + 380 + 4096 * 3 + 100));

  // info and check must give the same messages for the same unreadable file.
  for (const std::string command : {"info", "check"}) {
    SCOPED_TRACE(command);
    const TProcessResult missing = Kdb({command, FFolder.File("nothing.kdb")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Err, "kdb " + command + ": '" + FFolder.File("nothing.kdb") + "' does not exist\n");

    const TProcessResult notDatabase = Kdb({command, foreign});
    EXPECT_EQ(notDatabase.ExitCode, 1);
    EXPECT_EQ(notDatabase.Err, "kdb " + command +
                                   ": Invalid file format. Found signature: 'hello world', expected: "
                                   "'KDBSTORAGEENGINE' - Native error: 10470\n");

    const TProcessResult truncated = Kdb({command, headerOnly});
    EXPECT_EQ(truncated.ExitCode, 1);
    EXPECT_EQ(truncated.Err, "kdb " + command + ": Invalid database format - Native error: 20237\n");
  }
  const TProcessResult check = Kdb({"check", shortPages});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(Contains(check.Out, "Problem: The file is truncated: the header counts 6 pages, but the file holds "
                                  "only 3 whole pages.\n"))
      << check.Out;
  EXPECT_TRUE(Contains(check.Out, "Problem: The table list: its page 4 is missing from the truncated file.\n"))
      << check.Out;
  // check still writes a report on the truncated file, but info exits 1.
  EXPECT_EQ(Kdb({"info", shortPages}).ExitCode, 1);
}

// Every command on a damaged file ends with an error message or a report: exit 0 or 1, never a
// signal, a sanitizer report or a hang.
TEST_F(KdbSystemFilesCli, DamagedFilesNeverCrashTheCommands) {
  // Small pages give a file of many pages, so the per-page loop below damages many places.
  constexpr int32_t pageSize = 512;
  KDBCreateTestDatabase(FPath, pageSize, 20, {"EAN", "příjem"});
  const std::vector<uint8_t> sound = ReadFileBytes(FPath);
  // The page count is the bytes after the first 380, divided by the page size.
  const auto pages = static_cast<int32_t>((sound.size() - 380) / pageSize);

  std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
  // The lengths cover an empty file, cuts inside the header, cuts at and around byte 380 where
  // page 0 begins, a partial page and a file one byte short.
  for (size_t length : {size_t{0}, size_t{1}, size_t{17}, size_t{76}, size_t{356}, size_t{379}, size_t{380},
                        size_t{381}, size_t{380 + 2 * pageSize + 7}, sound.size() - 1})
    damaged.emplace_back("truncated to " + std::to_string(length),
                         std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(length)));
  std::vector<size_t> offsets;
  // The database header byte by byte (its 32 reserved bytes only at both ends).
  for (size_t i = 0; i < 45; ++i) offsets.push_back(i);
  for (size_t i : {75, 76, 77, 78, 356, 357, 376, 379}) offsets.push_back(i);
  for (int32_t page = 0; page < pages; ++page)
    for (size_t i : {8, 10, 13, 41, 45, 49})  // page type, next page, file size and algorithm
      offsets.push_back(380 + static_cast<size_t>(page) * pageSize + i);
  for (size_t offset : offsets) {
    std::vector<uint8_t> bytes = sound;
    // XOR with 0xFF inverts every bit, so the flipped byte always differs from the sound one.
    bytes[offset] ^= 0xFF;
    damaged.emplace_back("byte " + std::to_string(offset) + " flipped", std::move(bytes));
  }

  // Each damaged variant is written to the same victim path and run through the commands.
  ExpectCommandsSurviveDamage(FFolder.File("victim.kdb"), damaged);
}

}  // namespace
