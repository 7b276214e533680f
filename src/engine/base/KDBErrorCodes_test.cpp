#include "engine/base/KDBErrorCodes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/KDBFormat.h"

namespace {

struct TNamedErrorCode {
  const char* Name;
  TKDBErrorCode Error;
};

#define KDB_NAMED_ERROR_CODE(name, code, text) {#name, name},
constexpr TNamedErrorCode ErrorTable[] = {KDB_ERROR_CODES(KDB_NAMED_ERROR_CODE)};
#undef KDB_NAMED_ERROR_CODE

// Codes the engine raises with two different meanings, one entry each. Callers compare the
// numbers, so they stay shared; no other code may appear twice.
const std::set<int32_t> CodesWithTwoMeanings = {
    10115,  // a second write stream on a BLOB field, and writing to a read-only BLOB stream
    10462,  // opening a database that is already open, and writing the database header
    30430,  // a PFS page of the wrong type when reading a page's use, and a page number out of range
            // when setting it
    30600,  // a subquery refused by the parser (with its position) and by an evaluated node
};

TEST(KDBErrorCodes, NoTwoEntriesShareACodeUnlessListed) {
  std::map<int32_t, std::vector<std::string>> namesByCode;
  for (const auto& entry : ErrorTable) namesByCode[entry.Error.Code].push_back(entry.Name);
  for (const auto& [code, names] : namesByCode) {
    std::string joined;
    for (const auto& name : names) joined += name + " ";
    const size_t expected = CodesWithTwoMeanings.count(code) ? 2 : 1;
    EXPECT_EQ(names.size(), expected) << code << ": " << joined;
  }
  for (int32_t code : CodesWithTwoMeanings) EXPECT_TRUE(namesByCode.count(code)) << code;
}

TEST(KDBErrorCodes, EveryTextIsAFormatSomeArgumentsFit) {
  for (const auto& entry : ErrorTable) {
    EXPECT_TRUE(KDBFormatDirectivesValid(entry.Error.Text)) << entry.Name << ": " << entry.Error.Text;
  }
}

}  // namespace
