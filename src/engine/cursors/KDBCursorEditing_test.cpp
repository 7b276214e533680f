// Editing rows through cursors: posts, cancels and deletes, rows changed behind a cursor's back,
// autoinc values, defaults, constraints and BLOB streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBCursorTestSupport.h"
#include "engine/cursors/KDBLocalBLOBStream.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/tables/KDBTableChecker.h"
#include "KDBRaised.h"
#include "TestFolder.h"

namespace {

using TTexts = std::vector<std::string>;

// What kdb check finds in the file: the tables' problems, then the file's, and pages taken that
// hold nothing.
TTexts FileProblems(TCursorTestDatabase& database) {
  TKDBDiskPageManager& pages = database.Session.DatabaseData().Files().PageManager();
  const TKDBTableCheckReport tables = TKDBTableChecker(pages).Run();
  const TKDBCheckReport file = TKDBDatabaseChecker(pages, &tables.ClaimedPages).Run();
  TTexts problems = tables.Problems;
  problems.insert(problems.end(), file.Problems.begin(), file.Problems.end());
  if (!file.LostPages.empty()) problems.push_back(std::to_string(file.LostPages.size()) + " pages taken that hold nothing");
  return problems;
}

class KDBCursorEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDatabase.CreateTable("Goods", {"Id:AUTOINC", "Name:VARCHAR(20)", "Pieces:INTEGER", "Note:BLOB"},
                          {"ByName:Name:unique"});
  }

  // Begins an edit of the row the cursor stands on and sets a field.
  static void Edit(TKDBLocalCursor& cursor, const std::string& field, const std::string& text) {
    cursor.InternalEdit();
    ASSERT_EQ(cursor.FErrorCode, 0);
    KDBSetFieldText(cursor, field, text);
  }

  TTestFolder FFolder;
  TCursorTestDatabase FDatabase{FFolder.File("goods.kdb")};
};

TEST_F(KDBCursorEditingTest, InsertEditCancelAndDeleteKeepTheTableAsAsked) {
  auto cursor = FDatabase.Open("Goods");
  KDBInsertRow(*cursor, {{"Name", "pear"}, {"Pieces", "3"}});
  KDBInsertRow(*cursor, {{"Name", "apple"}, {"Pieces", "5"}});
  EXPECT_EQ(KDBColumn(*cursor, "Id"), (TTexts{"1", "2"})) << "autoinc values in order";

  cursor->SetRecNo(1);
  Edit(*cursor, "Pieces", "30");
  cursor->InternalPost(false);
  ASSERT_EQ(cursor->FErrorCode, 0);
  cursor->SetRecNo(2);
  Edit(*cursor, "Pieces", "99");
  cursor->InternalCancel(false);
  EXPECT_EQ(KDBFieldText(*cursor, "Pieces"), "5") << "a cancelled edit gives the row back";
  EXPECT_EQ(KDBColumn(*cursor, "Pieces"), (TTexts{"30", "5"}));

  cursor->SetRecNo(1);
  cursor->InternalDelete();
  ASSERT_EQ(cursor->FErrorCode, 0);
  EXPECT_EQ(KDBColumn(*cursor, "Name"), TTexts{"apple"});
  KDBInsertRow(*cursor, {{"Name", "fig"}, {"Id", "10"}});
  KDBInsertRow(*cursor, {{"Name", "kiwi"}});
  TTexts ids = KDBColumn(*cursor, "Id");
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (TTexts{"10", "11", "2"})) << "an explicit value is kept and raises the counter";
  EXPECT_EQ(cursor->LastAutoincValue(0), 11);
}

TEST_F(KDBCursorEditingTest, ARowChangedOrDeletedBehindTheCursorIsNotOverwritten) {
  KDBInsertRow(*FDatabase.Open("Goods"), {{"Name", "pear"}, {"Pieces", "3"}});
  auto first = FDatabase.Open("Goods");
  auto second = FDatabase.Open("Goods");
  first->SetRecNo(1);
  second->SetRecNo(1);
  Edit(*first, "Pieces", "4");
  Edit(*second, "Pieces", "5");
  first->InternalPost(false);
  ASSERT_EQ(first->FErrorCode, 0);
  second->InternalPost(false);
  EXPECT_EQ(second->FErrorCode, -4);
  EXPECT_EQ(EKDBEngineError(-4).what(),
            std::string("Kestrel Engine Error # -4 Error updating record - record was modified by other process"));
  second->InternalCancel(false);
  second->InternalDelete();
  EXPECT_EQ(second->FErrorCode, -5) << "its image is the old row";

  first->InternalDelete();
  ASSERT_EQ(first->FErrorCode, 0);
  second->InternalEdit();
  EXPECT_EQ(second->FErrorCode, -6);
  second->InternalDelete();
  EXPECT_EQ(second->FErrorCode, -7);
}

TEST_F(KDBCursorEditingTest, ConstraintsFailThePostWithTheirMessageAndKeepTheRowInEdit) {
  TKDBLocalCursor creator(FDatabase.Session);
  creator.TableName = "Checked";
  TKDBFieldDefs fields;
  fields.AddFieldDef("Code", aftString, 13);
  fields.AddFieldDef("Pieces", aftInteger);
  TKDBVariant shelf;
  shelf.SetAsAnsiString("'A1'");
  fields.AddFieldDef("Shelf", aftString, 4)->SetDefaultValue(shelf);
  TKDBConstraintDefs constraints;
  auto* notNull = constraints.AddNotNull();
  notNull->FName = "CodeRequired";
  notNull->FColumnName = "Code";
  auto* check = constraints.AddCheck();
  check->FName = "PiecesRange";
  check->FColumnName = "Pieces";
  check->FMinValue->SetAsInteger(1);
  check->FMaxValue->SetAsInteger(1000);
  creator.CreateTable(fields, {}, constraints);

  auto cursor = FDatabase.Open("Checked");
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{{"Pieces", "5"}}, "Constraint 'CodeRequired' violated. Value in field 'Code' cannot be null"},
      {{{"Code", "A"}, {"Pieces", "0"}}, "Constraint 'PiecesRange' violated. Value in field 'Pieces' cannot be lower than '1'"},
      {{{"Code", "A"}, {"Pieces", "1001"}},
       "Constraint 'PiecesRange' violated. Value in field 'Pieces' cannot be greater than '1000'"},
  };
  for (const auto& [values, message] : cases) {
    EXPECT_THROW(KDBInsertRow(*cursor, values), EKDBEngineError);
    EXPECT_EQ(cursor->FErrorCode, -8);
    EXPECT_EQ(cursor->FErrorMessage.substr(0, message.size()), message);
  }
  KDBInsertRow(*cursor, {{"Code", "A"}});
  EXPECT_EQ(cursor->GetRecordCount(), 1) << "a NULL passes a range check";
  EXPECT_EQ(KDBColumn(*cursor, "Shelf"), std::vector<std::string>{"A1"}) << "a new row starts with the defaults";

  auto goods = FDatabase.Open("Goods");
  KDBInsertRow(*goods, {{"Name", "pear"}});
  EXPECT_THROW(KDBInsertRow(*goods, {{"Name", "pear"}}), EKDBEngineError);
  EXPECT_NE(goods->FErrorMessage.find("Duplicate found"), std::string::npos) << goods->FErrorMessage;
  KDBInsertRow(*goods, {{"Name", "plum"}});
  goods->SetRecNo(2);
  Edit(*goods, "Name", "pear");
  goods->InternalPost(false);
  EXPECT_EQ(goods->FErrorCode, -8);
  KDBSetFieldText(*goods, "Name", "fig");
  goods->InternalPost(false);
  EXPECT_EQ(goods->FErrorCode, 0) << "the row stayed in edit and posts once corrected";
  EXPECT_EQ(KDBColumn(*goods, "Name"), (TTexts{"pear", "fig"}));
}

TEST_F(KDBCursorEditingTest, BlobStreamsWriteAndReadARowsValue) {
  auto cursor = FDatabase.Open("Goods");
  const int32_t note = cursor->VisibleFieldNo("Note");
  cursor->InternalInitRecord(cursor->RecordBuffer, true);
  KDBSetFieldText(*cursor, "Name", "pear");
  TKDBLocalBLOBStream* stream = cursor->InternalCreateBlobStream(true, false, note, bomWrite, false);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(KDBRaisedBy([&] { cursor->InternalCreateBlobStream(true, false, note, bomWrite, false); }).Code, 10115);
  const std::string text(5000, 'x');
  stream->Write(text.data(), static_cast<int32_t>(text.size()));
  cursor->InternalCloseBLOB(note);
  cursor->InternalPost(true);
  ASSERT_EQ(cursor->FErrorCode, 0);

  auto reader = FDatabase.Open("Goods");
  ASSERT_EQ(reader->GetRecordBuffer(grmNext), grrOK);
  TKDBLocalBLOBStream* read = reader->InternalCreateBlobStream(false, false, note, bomRead, true);
  ASSERT_NE(read, nullptr);
  std::string back(static_cast<size_t>(read->GetSize()), '\0');
  read->Read(back.data(), static_cast<int32_t>(back.size()));
  EXPECT_EQ(back, text);
  EXPECT_EQ(KDBRaisedBy([&] { read->Write("y", 1); }),
            (TKDBRaised{10115, "Cannot write to read only stream - Native error: 10115"}));
  reader->InternalCloseBLOB(note);
}

// A BLOB field set to NULL in an edit (a field cleared, as a program clears one) gives its stored
// value back, small or large, and reads as NULL; nothing of it stays in the file.
TEST_F(KDBCursorEditingTest, ABlobClearedInAnEditGivesItsValueBack) {
  auto cursor = FDatabase.Open("Goods");
  const int32_t note = cursor->VisibleFieldNo("Note");
  for (const size_t size : {300, 9000}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    cursor->InternalInitRecord(cursor->RecordBuffer, true);
    KDBSetFieldText(*cursor, "Name", "pear " + std::to_string(size));
    TKDBLocalBLOBStream* stream = cursor->InternalCreateBlobStream(true, false, note, bomWrite, false);
    const std::string text(size, 'x');
    stream->Write(text.data(), static_cast<int32_t>(text.size()));
    cursor->InternalCloseBLOB(note);
    cursor->InternalPost(true);
    ASSERT_EQ(cursor->FErrorCode, 0);
    ASSERT_TRUE(cursor->Locate("Name", TVariant(std::string("pear " + std::to_string(size))), false, false));
    cursor->InternalEdit();
    const TKDBVariant null;
    cursor->SetFieldValue(null, note);
    cursor->InternalPost(false);
    ASSERT_EQ(cursor->FErrorCode, 0);
    EXPECT_EQ(KDBFieldText(*cursor, "Note"), "<null>");
    const TKDBTableCheckReport report = TKDBTableChecker(FDatabase.Session.DatabaseData().Files().PageManager()).Run();
    EXPECT_EQ(report.Problems, TTexts{});
  }
}

// A name changed only in case keeps its place in a case-insensitive index, but the index's entry
// takes the new key (kdb check compares each entry's key with its row); a unique index of that
// order does not take the row's own entry for another row's.
TEST_F(KDBCursorEditingTest, ANameChangedOnlyInCaseRewritesItsEntryInACaseInsensitiveIndex) {
  FDatabase.CreateTable("Cased", {"Name:VARCHAR(30)", "Code:VARCHAR(10)"}, {"ByNameCI:Name:ci", "ByCode:Code:unique:ci"});
  auto cursor = FDatabase.Open("Cased");
  KDBInsertRow(*cursor, {{"Name", "čaj zelený"}, {"Code", "abc"}});
  KDBInsertRow(*cursor, {{"Name", "káva"}, {"Code", "def"}});
  ASSERT_TRUE(cursor->Locate("Name", TVariant(std::string("čaj zelený")), false, false));
  cursor->InternalEdit();
  KDBSetFieldText(*cursor, "Name", "ČAJ Zelený");
  KDBSetFieldText(*cursor, "Code", "ABC");
  cursor->InternalPost(false);
  ASSERT_EQ(cursor->FErrorCode, 0);
  const TKDBTableCheckReport report = TKDBTableChecker(FDatabase.Session.DatabaseData().Files().PageManager()).Run();
  EXPECT_EQ(report.Problems, TTexts{});
  cursor->SetIndexName("ByNameCI");
  EXPECT_EQ(KDBColumn(*cursor, "Name"), (TTexts{"ČAJ Zelený", "káva"}));
}

// The disk fails every read from some point of a multi-user insert on, each point in turn, with
// the row's BLOB written or about to be: the post is refused with the cause as its message, and the
// next row's commit stores no BLOB of the row that never was.
TEST(KDBCursorFailedPostTest, ARefusedInsertLeavesNothingAndSaysWhy) {
  TTestFolder folder;
  const std::string path = folder.File("goods.kdb");
  TCursorTestDatabase(path).CreateTable("Goods", {"Name:VARCHAR(20)", "Note:BLOB"});
  TKDBFaultFileSystem faults;
  TCursorTestDatabase database(path, true, false, {}, &faults);
  auto cursor = database.Open("Goods");
  const int32_t note = cursor->VisibleFieldNo("Note");
  constexpr int64_t KMostReads = 100;
  TTexts stored;
  int32_t refused = 0;
  for (int64_t nth = 1; nth <= KMostReads; ++nth) {
    SCOPED_TRACE("reads fail from read " + std::to_string(nth) + " of the post on");
    cursor->InternalInitRecord(cursor->RecordBuffer, true);
    KDBSetFieldText(*cursor, "Name", "pear " + std::to_string(nth));
    TKDBLocalBLOBStream* stream = cursor->InternalCreateBlobStream(true, false, note, bomWrite, false);
    const std::string text(300, 'x');
    stream->Write(text.data(), static_cast<int32_t>(text.size()));
    cursor->InternalCloseBLOB(note);
    faults.FailCall(fcRead, faults.Count(fcRead) + nth, EIO, 1000000);
    cursor->InternalPost(true);
    faults.Disarm();
    if (cursor->FErrorCode == 0) {
      stored.push_back("pear " + std::to_string(nth));
      break;
    }
    ++refused;
    EXPECT_EQ(cursor->FErrorCode, -1);
    EXPECT_NE(cursor->FErrorMessage, "") << "the refusal says why";
    cursor->InternalCancel(true);
    KDBInsertRow(*cursor, {{"Name", "fig " + std::to_string(nth)}});
    stored.push_back("fig " + std::to_string(nth));
    EXPECT_EQ(KDBColumn(*cursor, "Name"), stored);
    const TKDBTableCheckReport report =
        TKDBTableChecker(database.Session.DatabaseData().Files().PageManager()).Run();
    EXPECT_EQ(report.Problems, TTexts{});
  }
  EXPECT_GT(refused, 0) << "no read of the post could be failed";
  EXPECT_EQ(stored.back(), "pear " + std::to_string(refused + 1)) << "the post reads no more once it can";
}

// Inside an explicit transaction, with a row of the transaction before each insert: the insert's
// value is large enough that its pages are written ahead of the commit while the post runs, and
// one write of the post fails for want of space, each write in turn. A refused insert that had
// changed pages of the transaction cannot be taken out of them alone, so the whole transaction is
// rolled back and the refusal says so; one refused before any change leaves the transaction as
// it was. Either way the commit stores no BLOB of no row.
TEST(KDBCursorFailedPostTest, ARefusedInsertInATransactionLeavesNothingAfterTheCommit) {
  TTestFolder folder;
  const std::string path = folder.File("goods.kdb");
  TCursorTestDatabase(path).CreateTable("Goods", {"Name:VARCHAR(20)", "Note:BLOB"});
  TKDBFaultFileSystem faults;
  TCursorTestDatabase database(path, true, false, {}, &faults);
  // Changed pages beyond the fewest a session keeps in memory are written ahead.
  database.Session.DatabaseData().Files().PageManager().SetDirtyBytesLimit(0);
  auto cursor = database.Open("Goods");
  const int32_t note = cursor->VisibleFieldNo("Note");
  constexpr int64_t KMostWrites = 40;
  std::string value(300000, 0);
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>((i * 2654435761u) >> 13);
  TTexts stored;
  int32_t refused = 0, rolledBack = 0;
  for (int64_t nth = 1; nth <= KMostWrites; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth) + " of the post fails");
    database.Session.StartTransaction();
    KDBInsertRow(*cursor, {{"Name", "fig " + std::to_string(nth)}});
    cursor->InternalInitRecord(cursor->RecordBuffer, true);
    KDBSetFieldText(*cursor, "Name", "pear " + std::to_string(nth));
    TKDBLocalBLOBStream* stream = cursor->InternalCreateBlobStream(true, false, note, bomWrite, false);
    stream->Write(value.data(), static_cast<int32_t>(value.size()));
    cursor->InternalCloseBLOB(note);
    faults.FailCall(fcWrite, faults.Count(fcWrite) + nth, ENOSPC);
    cursor->InternalPost(true);
    faults.Disarm();
    if (cursor->FErrorCode == 0) {
      database.Session.Commit(false);
      stored.insert(stored.end(), {"fig " + std::to_string(nth), "pear " + std::to_string(nth)});
      continue;
    }
    ++refused;
    EXPECT_NE(cursor->FErrorMessage.find("No space left on device"), std::string::npos) << cursor->FErrorMessage;
    cursor->InternalCancel(true);
    if (database.Session.FInTransaction) {
      database.Session.Commit(false);
      stored.push_back("fig " + std::to_string(nth));
    } else {
      ++rolledBack;
      EXPECT_NE(cursor->FErrorMessage.find("rolled back"), std::string::npos) << cursor->FErrorMessage;
    }
    EXPECT_EQ(KDBColumn(*cursor, "Name"), stored);
    EXPECT_EQ(FileProblems(database), TTexts{});
  }
  EXPECT_GT(rolledBack, 0) << "no write failed after the insert had changed a page";
  EXPECT_GT(refused, rolledBack) << "no write failed before the insert had changed a page";
}

}  // namespace
