// Two processes editing one table: row locks and rows changed behind a cursor's back.

#include <gtest/gtest.h>

#include <chrono>

#include "ConversingChild.h"
#include "TestFolder.h"
#include "engine/cursors/KDBCursorTestSupport.h"

namespace {

// Two processes share one file: this one through FCursor, and a child that follows text commands
// sent with Send and replies through Answer.
class KDBCursorProcessesTest : public ::testing::Test {
 protected:
  // The table is created with its one row by a scoped database, which disconnects before the
  // shared session below opens the same file.
  void SetUp() override {
    {
      TCursorTestDatabase creator(FPath);
      creator.CreateTable("Goods", {"Name:VARCHAR(20)", "Pieces:INTEGER"});
      auto cursor = creator.Open("Goods");
      KDBInsertRow(*cursor, {{"Name", "pear"}, {"Pieces", "1"}});
    }
    // The existing file is reopened in multi-user mode (create is false). The child was started
    // when the fixture was built, and its "ready" is read only after this process is connected.
    FDatabase = std::make_unique<TCursorTestDatabase>(FPath, true, false);
    FCursor = FDatabase->Open("Goods");
    ASSERT_EQ(FChild.Answer(), "ready");
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("goods.kdb");
  // The child gets the file path and the table name as arguments.
  TConversingChild FChild{{KDB_CURSOR_TEST_CHILD, FPath, "Goods"}};
  std::unique_ptr<TCursorTestDatabase> FDatabase;
  std::unique_ptr<TKDBLocalCursor> FCursor;
};

TEST_F(KDBCursorProcessesTest, ARowEditedByAnotherProcessIsLockedUntilItsPost) {
  FCursor->SetRecNo(1);
  // The child starts editing row 1 and so holds the row's lock.
  FChild.Send("edit 1");
  ASSERT_EQ(FChild.Answer(), "code 0");
  const auto start = std::chrono::steady_clock::now();
  // The edit fails only after retrying, so the lock error takes at least a second to arrive.
  FCursor->InternalEdit();
  EXPECT_EQ(FCursor->FErrorCode, -12) << "Record is locked";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << "after its retries";

  FChild.Send("set Pieces 7");
  ASSERT_EQ(FChild.Answer(), "done");
  FChild.Send("post");
  ASSERT_EQ(FChild.Answer(), "code 0");
  // The child's post freed the lock but changed the row, so this edit fails in a different way,
  // and afterwards the cursor reads the child's value, 7.
  FCursor->InternalEdit();
  EXPECT_EQ(FCursor->FErrorCode, -4) << "the row this cursor read was changed by the other process";
  ASSERT_EQ(FCursor->GetRecordBuffer(grmCurrent), grrOK);
  EXPECT_EQ(KDBFieldText(*FCursor, "Pieces"), "7");
  // The third edit starts from the fresh row and succeeds.
  FCursor->InternalEdit();
  ASSERT_EQ(FCursor->FErrorCode, 0);
  KDBSetFieldText(*FCursor, "Pieces", "8");
  FCursor->InternalPost(false);
  ASSERT_EQ(FCursor->FErrorCode, 0);
  FChild.Send("edit 1");
  EXPECT_EQ(FChild.Answer(), "code 0") << "the post gave the row lock back";
  FChild.Send("cancel");
  EXPECT_EQ(FChild.Answer(), "code 0");
}

TEST_F(KDBCursorProcessesTest, RowsInsertedByAnotherProcessJoinTheCountsAndFilters) {
  // The filter is set before the child inserts anything and is not activated again afterwards.
  FCursor->ActivateFilters("Name = 'plum'", false, true);
  EXPECT_EQ(FCursor->GetRecordCount(), 0);
  FChild.Send("insert Name plum");
  ASSERT_EQ(FChild.Answer(), "code 0");
  // The row the child inserted counts, and is shown, without the filter being renewed.
  EXPECT_EQ(FCursor->GetRecordCount(), 1);
  EXPECT_EQ(KDBColumn(*FCursor, "Name"), std::vector<std::string>{"plum"});
}

}  // namespace
