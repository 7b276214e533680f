// The space of a table that churns: rows that kdb deletes from the middle of a table leave room
// that the next import fills, so the table does not grow.

#include <gtest/gtest.h>

#include <regex>

#include "KdbCliRuns.h"
#include "TestFolder.h"

namespace {

// The record page count kdb info gives for the file's only table.
int RecordPages(const std::string& path) {
  const TProcessResult info = Kdb({"info", path});
  EXPECT_EQ(info.ExitCode, 0) << info.Err;
  std::smatch found;
  if (!std::regex_search(info.Out, found, std::regex(R"(pages: \d+ \((\d+) record,)"))) {
    ADD_FAILURE() << info.Out;
    return -1;
  }
  return std::stoi(found[1]);
}

TEST(KdbSpaceCli, RowsImportedAfterADeleteInTheMiddleFillItsPages) {
  TTestFolder folder;
  const std::string path = folder.File("churn.dbpr");
  // Small pages: the record page index has several leaves, the middle ones listing the pages
  // the delete leaves half full.
  ASSERT_EQ(Kdb({"create", path, "--page-size", "512"}).ExitCode, 0);
  ASSERT_EQ(Kdb({"create-table", path, "T", "--field", "ID:AUTOINC", "--field", "Name:STRING(40)"}).ExitCode, 0);
  auto csv = [&](const std::string& name, int rows, auto nameOf) {
    std::string text = "\"Name\"\r\n";
    for (int i = 0; i < rows; ++i) text += "\"" + std::string(nameOf(i)) + "\"\r\n";
    return folder.WriteFile(name, text);
  };
  ASSERT_EQ(Kdb({"import", path, "T", csv("rows.csv", 2400, [](int i) { return i % 2 ? "a" : "b"; })}).ExitCode, 0);
  const int pages = RecordPages(path);
  const TProcessResult deleted = Kdb({"delete", path, "T", "--filter", "Name = 'b' AND ID >= 801 AND ID <= 1600"});
  ASSERT_EQ(deleted.Out, "400 rows deleted\n") << deleted.Err;
  const TProcessResult imported = Kdb({"import", path, "T", csv("more.csv", 400, [](int) { return "c"; })});
  ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
  EXPECT_EQ(RecordPages(path), pages);
  EXPECT_EQ(Kdb({"count", path, "T"}).Out, "2400\n");
  const TProcessResult check = Kdb({"check", path});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
}

}  // namespace
