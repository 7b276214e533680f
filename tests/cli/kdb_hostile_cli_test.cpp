// kdb on a folder someone else can write to: files planted beside a database file are never
// followed out of the folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "KdbCliRuns.h"
#include "TestFolder.h"

namespace {

class KdbHostileCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
    ASSERT_EQ(Kdb({"create-table", FPath, "T", "--field", "S:STRING(20)"}).ExitCode, 0);
    ASSERT_EQ(Kdb({"insert", FPath, "T", "S=tajné"}).ExitCode, 0);
  }

  TTestFolder FFolder;
  TTestFolder FElsewhere;
  std::string FPath = FFolder.File("zboží.dbpr");
};

// A symbolic link planted at the journal's name: a commit refuses to write through it, and
// the file it leads to is never made.
TEST_F(KdbHostileCli, ACommitRefusesAJournalNameThatIsASymbolicLink) {
  const std::string target = FElsewhere.File("stolen");
  std::filesystem::create_symlink(target, FPath + "-journal");
  const TProcessResult insert = Kdb({"insert", FPath, "T", "S=další"});
  EXPECT_EQ(insert.ExitCode, 1);
  EXPECT_TRUE(Contains(insert.Err, "the name is a symbolic link, which is not followed; move it away")) << insert.Err;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(Kdb({"count", FPath, "T"}).Out, "1\n");

  std::filesystem::remove(FPath + "-journal");
  EXPECT_EQ(Kdb({"insert", FPath, "T", "S=další"}).ExitCode, 0);
  EXPECT_EQ(Kdb({"count", FPath, "T"}).Out, "2\n");
}

}  // namespace

// ---- crafted pages ----------------------------------------------------------------------------

constexpr int64_t KFirstPageOffset = 380;
constexpr int64_t KPageSize = 4096;
constexpr int64_t KDataOffset = 40;

uint16_t PageTypeAt(const std::vector<uint8_t>& file, int64_t pageNo) {
  const size_t at = static_cast<size_t>(KFirstPageOffset + pageNo * KPageSize + 8);
  return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

// What a failed command said, short enough to read among many.
std::string FirstLines(const std::string& text) {
  size_t end = 0;
  for (int line = 0; line < 4 && end != std::string::npos; ++line) end = text.find('\n', end + 1);
  return text.substr(0, end);
}

struct TCraftedPage {
  std::string Damage;
  uint16_t PageType;  // every page of this type gets it
  int64_t Offset;     // from the start of the page
  int64_t Value;
  int Size;           // bytes written
  std::string Says = "";  // what kdb dump through ByS must say of it, exiting 1 (when not empty)
};

// A table with two indexes, small and large memos, and a copy of its file for each way a page
// can lie about itself: sizes, counts, offsets and page numbers out of range, a page that names
// itself as the next, a page of another type or owner. Every command ends with exit 0 or 1 and
// words for it: no crash, no sanitizer report, no hang, no huge allocation.
TEST_F(KdbHostileCli, CraftedPagesNeverCrashTheCommands) {
  ASSERT_EQ(Kdb({"create-table", FPath, "R", "--field", "S:STRING(40)", "--field", "DS:DATE", "--field", "Pozn:MEMO",
                 "--index", "ByS:S", "--index", "ByDS:DS"})
                .ExitCode,
            0);
  const std::string csv = FFolder.File("rows.csv");
  {
    std::string rows = "\"S\",\"DS\",\"Pozn\"\r\n";
    for (int i = 0; i < 300; ++i)
      rows += "\"řádek " + std::to_string(i) + "\",2027-01-" + std::to_string(10 + i % 18) + ",\"" +
              std::string(i % 50 == 0 ? 9000 : 40, static_cast<char>('a' + i % 26)) + "\"\r\n";
    WriteFileBytes(csv, std::vector<uint8_t>(rows.begin(), rows.end()));
  }
  ASSERT_EQ(Kdb({"import", FPath, "R", csv}).ExitCode, 0);
  const std::vector<uint8_t> sound = ReadFileBytes(FPath);
  const int64_t pages = (static_cast<int64_t>(sound.size()) - KFirstPageOffset) / KPageSize;

  constexpr uint16_t KMostUpdated = 9, KRecord = 10, KBlob = 11, KIndex = 12;
  const std::vector<TCraftedPage> crafted = {
      {"index key size 127", KIndex, KDataOffset + 12, 127, 2, "Index page "},
      {"index key size 0", KIndex, KDataOffset + 12, 0, 2},
      {"index entry count 65535", KIndex, KDataOffset + 14, 65535, 2, "Index page "},
      {"index page prefix 4000", KIndex, KDataOffset + 16, 4000, 2},
      {"index left sibling out of the file", KIndex, KDataOffset + 2, 0x7FFFFFFF, 4},
      {"index right sibling negative", KIndex, KDataOffset + 6, -7, 4},
      {"index leaf flag flipped", KIndex, KDataOffset + 1, 0, 1},
      {"index first reference out of the file", KIndex, KDataOffset + 18 + 23, 0x7FFF0000, 4},
      {"record slot bitmap full", KRecord, KDataOffset, -1, 8},
      {"record page of another owner", KRecord, 22, 0x0EEEEEEE, 4, "which holds no row"},
      {"record page of another type", KRecord, 8, 3, 2},
      {"record page named its own next", KRecord, 10, 0, 4},
      {"BLOB item count 65535", KBlob, KDataOffset, 65535, 2, "BLOB page "},
      {"BLOB first item stored size huge", KBlob, KDataOffset + 2 + 6, int64_t{1} << 40, 8},
      {"BLOB first item stored size negative", KBlob, KDataOffset + 2 + 6, -100, 8},
      {"large BLOB page list out of the file", KBlob, KDataOffset + 22, 0x7FFFFFF0, 4},
      {"large BLOB page count huge", KBlob, KDataOffset + 28, 0x7FFFFFFF, 4},
      // The uncompressed size (-65500) and the compression (zlib) of the file's header.
      {"most-updated file size negative", KMostUpdated, KDataOffset + 5, 0x1FFFF0024, 5,
       "the internal file that begins there claims"},
  };
  for (const TCraftedPage& page : crafted) {
    std::vector<uint8_t> bytes = sound;
    int damaged = 0;
    for (int64_t pageNo = 0; pageNo < pages; ++pageNo) {
      if (PageTypeAt(sound, pageNo) != page.PageType) continue;
      const int64_t at = KFirstPageOffset + pageNo * KPageSize + page.Offset;
      const int64_t value = page.Damage == "record page named its own next" ? pageNo : page.Value;
      for (int i = 0; i < page.Size; ++i) bytes[static_cast<size_t>(at + i)] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
      ++damaged;
    }
    ASSERT_GT(damaged, 0) << page.Damage;
    WriteFileBytes(FPath, bytes);
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"dump", FPath, "R"},
             {"dump", FPath, "R", "--index", "ByS"},
             {"count", FPath, "R", "--filter", "DS >= '15.1.2027'"},
             {"locate", FPath, "R", "S=řádek 7"},
             {"check", FPath}}) {
      SCOPED_TRACE(page.Damage + ": kdb " + command[0] + (command.size() > 3 ? " " + command[3] : ""));
      const TProcessResult r = KdbWithTimeout(command);
      EXPECT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.ExitCode << "\n" << FirstLines(r.Err);
      EXPECT_FALSE(Contains(r.Err, "Sanitizer") || Contains(r.Err, "runtime error")) << FirstLines(r.Err);
      if (r.ExitCode == 1) {
        EXPECT_FALSE(r.Err.empty() && !Contains(r.Out, "Problem: ")) << r.Out;
      }
      if (!page.Says.empty() && command.size() > 3 && command[3] == "--index") {
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(Contains(r.Err, page.Says)) << FirstLines(r.Err);
      }
    }
  }
}

// A row bitmap is sized by the last page the record page index lists: a page the file does not
// have is damage named as such, not a bitmap of hundreds of megabytes (or a negative size).
TEST_F(KdbHostileCli, ARecordPageIndexListingAPageBeyondTheFileIsDamageNotAnAllocation) {
  constexpr uint16_t KIndex = 12;
  std::vector<uint8_t> bytes = ReadFileBytes(FPath);
  const int64_t pages = (static_cast<int64_t>(bytes.size()) - KFirstPageOffset) / KPageSize;
  int listed = 0;
  for (int64_t pageNo = 0; pageNo < pages; ++pageNo) {
    if (PageTypeAt(bytes, pageNo) != KIndex) continue;  // T has no index but the list of its record pages
    const size_t at = static_cast<size_t>(KFirstPageOffset + pageNo * KPageSize + KDataOffset + 18);
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(0x7FFFFFF0u >> (8 * i));
    ++listed;
  }
  ASSERT_EQ(listed, 1);
  WriteFileBytes(FPath, bytes);
  const TProcessResult count = KdbWithTimeout({"count", FPath, "T", "--filter", "S <> 'x'"});
  EXPECT_EQ(count.ExitCode, 1);
  EXPECT_TRUE(Contains(count.Err, "lists page 2147483632, which the database file does not have")) << count.Err;
}
