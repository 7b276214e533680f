// Tables in enciphered database files: rows that never reach the disk as they are, and rows
// that live through every change of the password.

#include <gtest/gtest.h>

#include <algorithm>

#include "ConversingChild.h"
#include "KDBRaised.h"
#include "TestFolder.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/cursors/KDBCursorTestSupport.h"
#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDatabasePassword.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/tables/KDBTableChecker.h"

namespace {

using TTexts = std::vector<std::string>;

// A text with accented letters whose raw bytes are searched for in the file, so it must stay a
// single known byte sequence.
const std::string KSupplier = "Mlékárna Kunín, faktura 2024/0815";
// The plain-file check looks for these four little-endian bytes; a small or zero number could
// match unrelated bytes and prove nothing.
constexpr int32_t KPieces = 73514829;

bool Holds(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& needle) {
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// Lays the number out as KDBPutLE writes an int32; the test expects a plain file to hold the
// INTEGER field's value this way.
std::vector<uint8_t> NumberBytes(int32_t number) {
  std::vector<uint8_t> bytes(4);
  KDBPutLE(bytes.data(), number);
  return bytes;
}

class KDBEncipheredTableTest : public ::testing::Test {
 protected:
  // A new file with the table Goods and its rows.
  void Create(const std::string& password, const TTexts& suppliers) {
    // Creating (true) replaces any file at FPath. The cursor is declared after the database, so it
    // is destroyed first, and both are gone before the caller reads the file's bytes.
    TCursorTestDatabase database(FPath, false, true, {password, 0});
    database.CreateTable("Goods", {"Supplier:VARCHAR(60)", "Pieces:INTEGER"}, {"BySupplier:Supplier"});
    auto cursor = database.Open("Goods");
    for (const std::string& supplier : suppliers)
      KDBInsertRow(*cursor, {{"Supplier", supplier}, {"Pieces", std::to_string(KPieces)}});
  }

  // The suppliers in index order, with the checkers' problems of the file after them.
  TTexts Read(const std::string& password) {
    // false opens the existing file; a wrong password fails here, before any row is read.
    TCursorTestDatabase database(FPath, false, false, {password, 0});
    auto cursor = database.Open("Goods", "BySupplier");
    TTexts texts = KDBColumn(*cursor, "Supplier");
    TKDBDiskPageManager& pages = database.Session.DatabaseData().Files().PageManager();
    // The table checker runs first because its ClaimedPages are handed to the file checker.
    const TKDBTableCheckReport tables = TKDBTableChecker(pages).Run();
    const TKDBCheckReport file = TKDBDatabaseChecker(pages, &tables.ClaimedPages).Run();
    // The problems follow the suppliers, so comparing with the bare supplier list also asserts
    // that neither checker found anything.
    texts.insert(texts.end(), tables.Problems.begin(), tables.Problems.end());
    texts.insert(texts.end(), file.Problems.begin(), file.Problems.end());
    return texts;
  }

  int32_t ConnectRaises(const std::string& password) {
    // A temporary that connects and is destroyed at once; only the Code of what KDBRaisedBy caught
    // is kept.
    return KDBRaisedBy([&] { TCursorTestDatabase(FPath, false, false, {password, 0}); }).Code;
  }

  TTestFolder FFolder;
  // Members are initialised in declaration order, so FFolder exists before FPath asks it for a
  // file name.
  std::string FPath = FFolder.File("goods.kdb");
};

}  // namespace

TEST_F(KDBEncipheredTableTest, RowsReachTheDiskAsTheyAreOnlyInAPlainFile) {
  // Each pass replaces the file: first plain, then enciphered.
  for (const std::string password : {"", "heslo"}) {
    SCOPED_TRACE("password '" + password + "'");
    Create(password, {KSupplier});
    const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    // The bytes are found exactly when the password is empty.
    EXPECT_EQ(Holds(bytes, std::vector<uint8_t>(KSupplier.begin(), KSupplier.end())), password.empty());
    EXPECT_EQ(Holds(bytes, NumberBytes(KPieces)), password.empty());
    EXPECT_EQ(Read(password), TTexts{KSupplier});
  }
  // After the loop the file is enciphered with the lower-case password; a password differing only
  // in the case of its first letter, and no password at all, must both be refused with this code.
  EXPECT_EQ(ConnectRaises("Heslo"), 30445);
  EXPECT_EQ(ConnectRaises(""), 30445);
}

TEST_F(KDBEncipheredTableTest, EveryRowLivesThroughEveryChangeOfThePassword) {
  TTexts suppliers;
  // Names run from "Dodavatel 1000" to "Dodavatel 1299", all the same width, so their text order
  // equals insertion order and Read's BySupplier walk can be compared with the list as built.
  for (int i = 0; i < 300; ++i) suppliers.push_back("Dodavatel " + std::to_string(1000 + i));
  Create("", suppliers);
  struct TStep {
    std::string From;
    std::string To;
  };
  // The steps chain: each From is the previous To, going from plain to enciphered, to a second
  // password, and back to plain.
  for (const TStep& step : {TStep{"", "první"}, TStep{"první", "druhé"}, TStep{"druhé", ""}}) {
    SCOPED_TRACE("'" + step.From + "' to '" + step.To + "'");
    KDBChangeDatabasePassword(FPath, {step.From, 0}, {step.To, 0});
    EXPECT_EQ(Read(step.To), suppliers) << "every row, and no problem";
    // When the new password is empty the file is plain, and what connecting with the old password
    // then does is not asserted.
    if (!step.To.empty()) {
      EXPECT_EQ(ConnectRaises(step.From), 30445);
    }
  }
}

TEST_F(KDBEncipheredTableTest, TwoProcessesShareAnEncipheredFile) {
  {
    // The creator and its cursor close at the end of the block, before the two sharing connections
    // open.
    TCursorTestDatabase creator(FPath, true, true, {"heslo", 0});
    creator.CreateTable("Goods", {"Supplier:VARCHAR(60)", "Pieces:INTEGER"});
    KDBInsertRow(*creator.Open("Goods"), {{"Supplier", KSupplier}, {"Pieces", "1"}});
  }
  // This connection stays open for the rest of the test while the child process works on the same
  // file.
  TCursorTestDatabase database(FPath, true, false, {"heslo", 0});
  auto cursor = database.Open("Goods");
  TConversingChild other({KDB_CURSOR_TEST_CHILD, FPath, "Goods", "heslo"});
  ASSERT_EQ(other.Answer(), "ready");
  // The insert sets Supplier only, so the new row's Pieces stays NULL; "edit 1" then changes the
  // first row, which is why the expected Pieces are 5 for the first row and NULL for the second.
  // An answer passes when it does not start with "error".
  for (const std::string command : {"insert Supplier Pekárna Vrbno", "edit 1", "set Pieces 5", "post"}) {
    other.Send(command);
    EXPECT_NE(other.Answer().rfind("error", 0), 0u) << command;
  }
  // The cursor was opened before the child's changes and still sees them, because KDBColumn reads
  // from the first row again.
  EXPECT_EQ(KDBColumn(*cursor, "Supplier"), (TTexts{KSupplier, "Pekárna Vrbno"}));
  EXPECT_EQ(KDBColumn(*cursor, "Pieces"), (TTexts{"5", "<null>"}));

  // A child given the password with a different case of its first letter must answer with the same
  // refusal code.
  TConversingChild intruder({KDB_CURSOR_TEST_CHILD, FPath, "Goods", "Heslo"});
  EXPECT_EQ(intruder.Answer(), "error 30445");
}
