// Long texts in an index, run through the real kdb: keys keep the first 20 bytes of a text, and
// values equal in their letters over those bytes are ordered by the whole values; an index
// written in another order is found by kdb check and mended by kdb reindex without losing a row.

#include <gtest/gtest.h>

#include <algorithm>

#include "KdbCliRuns.h"
#include "TestFolder.h"

namespace {

// Two texts whose first 20 bytes differ in case only: the letters after them decide.
const std::string KUpper2 = "Pxxxxxxxxxxxxxxxxxxx2";
const std::string KLowerZ = "pxxxxxxxxxxxxxxxxxxxZ";

class KdbIndexOrderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
    const TProcessResult table = Kdb({"create-table", FPath, "T", "--field", "S:STRING(40)", "--field", "N:INTEGER",
                                      "--index", "ByS:S", "--index", "ByN:N"});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    for (const std::string& row : {KLowerZ, std::string("qa"), KUpper2, std::string("Oa")})
      ASSERT_EQ(Kdb({"insert", FPath, "T", "S=" + row, "N=1"}).ExitCode, 0);
  }

  std::string DumpByS() {
    const TProcessResult dump = Kdb({"dump", FPath, "T", "--index", "ByS"});
    EXPECT_EQ(dump.ExitCode, 0) << dump.Err;
    return dump.Out;
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("order.dbpr");
};

const std::string KOrderedDump =
    "\"S\",\"N\"\r\n\"Oa\",\"1\"\r\n\"" + KUpper2 + "\",\"1\"\r\n\"" + KLowerZ + "\",\"1\"\r\n\"qa\",\"1\"\r\n";

TEST_F(KdbIndexOrderCli, TextsEqualInTheirLettersOverTheKeyAreOrderedByTheWholeValues) {
  EXPECT_EQ(DumpByS(), KOrderedDump);
  const struct {
    std::string Filter;
    std::string Count;
  } cases[] = {
      {"S > '" + KUpper2 + "'", "2\n"},
      {"S >= '" + KUpper2 + "'", "3\n"},
      {"S < '" + KLowerZ + "'", "2\n"},
      {"S = '" + KLowerZ + "'", "1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    const TProcessResult plan = Kdb({"dump", FPath, "T", "--filter", c.Filter, "--plan"});
    EXPECT_TRUE(Contains(plan.Err + plan.Out, "index ByS")) << plan.Out << plan.Err;
    EXPECT_EQ(Kdb({"count", FPath, "T", "--filter", c.Filter}).Out, c.Count);
  }
  EXPECT_EQ(Kdb({"check", FPath}).ExitCode, 0);
}

// The leaf entry of a key: the NULL marker, the first 20 bytes, two bytes for a cut value, then
// the 6-byte record ID.
std::vector<uint8_t> KeyImage(const std::string& text) {
  std::vector<uint8_t> key{0};
  key.insert(key.end(), text.begin(), text.begin() + 20);
  key.insert(key.end(), {0, 0});
  return key;
}

constexpr size_t KEntrySize = 23 + 6;

size_t OffsetOf(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
  const auto found = std::search(bytes.begin(), bytes.end(), part.begin(), part.end());
  EXPECT_NE(found, bytes.end());
  return static_cast<size_t>(found - bytes.begin());
}

TEST_F(KdbIndexOrderCli, AnIndexWrittenInAnotherOrderIsFoundByCheckAndMendedByReindex) {
  // Put the two entries in the order an older version wrote them: by case within the key.
  std::vector<uint8_t> bytes = ReadFileBytes(FPath);
  const size_t upper = OffsetOf(bytes, KeyImage(KUpper2));
  const size_t lower = OffsetOf(bytes, KeyImage(KLowerZ));
  ASSERT_EQ(lower, upper + KEntrySize);
  std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(upper),
                   bytes.begin() + static_cast<std::ptrdiff_t>(lower), bytes.begin() + static_cast<std::ptrdiff_t>(lower));
  WriteFileBytes(FPath, bytes);

  const TProcessResult check = Kdb({"check", FPath});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_TRUE(Contains(check.Out, "Problem: The index 'ByS' of table 'T' is out of order: its entry for record "))
      << check.Out;
  EXPECT_TRUE(Contains(check.Out, "Note: the rows are all there; to put index 'ByS' of table 'T' in order, run: kdb "
                                  "reindex '" + FPath + "' 'T' 'ByS'\n"))
      << check.Out;

  const TProcessResult reindex = Kdb({"reindex", FPath, "T", "ByS"});
  EXPECT_EQ(reindex.ExitCode, 0) << reindex.Err;
  EXPECT_EQ(reindex.Out, "Index 'ByS' rebuilt.\n");
  EXPECT_EQ(Kdb({"check", FPath}).ExitCode, 0);
  EXPECT_EQ(DumpByS(), KOrderedDump);
}

TEST_F(KdbIndexOrderCli, ReindexBuildsEveryIndexOrRefusesOneThatIsNot) {
  const TProcessResult all = Kdb({"reindex", FPath, "T"});
  EXPECT_EQ(all.ExitCode, 0) << all.Err;
  EXPECT_EQ(all.Out, "Index 'ByS' rebuilt.\nIndex 'ByN' rebuilt.\n");
  EXPECT_EQ(Kdb({"count", FPath, "T", "--filter", "N = 1"}).Out, "4\n");

  const TProcessResult unknown = Kdb({"reindex", FPath, "T", "ByX"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(Contains(unknown.Err, "ByX")) << unknown.Err;
  EXPECT_EQ(Kdb({"reindex", FPath}).ExitCode, 2);
  EXPECT_EQ(Kdb({"check", FPath}).ExitCode, 0);
}

}  // namespace
