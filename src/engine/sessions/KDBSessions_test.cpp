// Sessions in one process: the database data they share, transactions and their errors.

#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "TestFolder.h"
#include "engine/sessions/KDBDatabaseDataList.h"
#include "engine/sessions/KDBSessionTestTable.h"

namespace {

class KDBSessionsTest : public ::testing::Test {
 protected:
  // Each test starts from a newly created file holding the empty Rows table.
  void SetUp() override { KDBCreateSessionTestTable(FPath); }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("sessions.kdb");
};

// The database name and the file name are both set to path.
void Name(TKDBLocalSession& session, const std::string& path, const std::string& sessionName, bool multiUser) {
  session.FDatabaseName = path;
  session.FDatabaseFileName = path;
  session.FSessionName = sessionName;
  session.FMultiUser = multiUser;
}

}  // namespace

TEST_F(KDBSessionsTest, SessionsShareDatabaseDataByFileAndSessionName) {
  TKDBLocalSession first, sameName, otherName, mixedMode;
  Name(first, FPath, "Default", true);
  // The path is spelled differently and the session name differs only in case. The test expects
  // the same database data for both.
  Name(sameName, FFolder.File("./sessions.kdb"), "DEFAULT", true);
  Name(otherName, FPath, "Second", true);
  first.SetConnected(true);
  sameName.SetConnected(true);
  otherName.SetConnected(true);
  EXPECT_EQ(&first.DatabaseData(), &sameName.DatabaseData());
  EXPECT_NE(&first.DatabaseData(), &otherName.DatabaseData());
  EXPECT_NE(first.FSessionID, sameName.FSessionID) << "each multi-user session has a slot of its own";
  EXPECT_EQ(first.FMaxSessionCount, 4);
  // 4 is the file's connection count from KDBCreateSessionTestTable, and the three sessions
  // connected so far are counted.
  EXPECT_EQ(first.GetDBFileConnectionsCount(), 3);

  Name(mixedMode, FPath, "Default", false);
  // A single-user session is refused on a file this program has open multi-user, and it stays
  // disconnected.
  EXPECT_EQ(KDBRaisedBy([&] { mixedMode.SetConnected(true); }).Code, 20235);
  EXPECT_FALSE(mixedMode.GetConnected());

  TKDBLocalSession creator;
  Name(creator, FPath, "Default", true);
  // Creating is refused while any session has the database data open.
  EXPECT_EQ(KDBRaisedBy([&] { creator.CreateDatabase(); }),
            (TKDBRaised{20092, "Cannot create database. Database is already open - Native error: 20092"}));

  first.SetConnected(false);
  sameName.SetConnected(false);
  // otherName still holds its own data, which answers the table list after the shared data is
  // gone.
  EXPECT_EQ(TKDBDatabaseDataList::Instance().Find(first), nullptr) << "the last session closes the database data";
  EXPECT_EQ(otherName.GetTablesList(), std::vector<std::string>{"Rows"});
  // The table is found although the name's case differs.
  EXPECT_TRUE(otherName.TableExists("ROWS"));
}

TEST_F(KDBSessionsTest, TransactionsCommitOrRollBackAllTheirRows) {
  TSessionTestTable rows(FPath, true);
  TKDBLocalSession& session = rows.Session;
  const std::string notInTransaction = "Database is not within a transaction. Cannot perform operation - Native error: 20229";
  // Both are refused before the table is even opened, since no transaction is open.
  EXPECT_EQ(KDBRaisedBy([&] { session.Commit(false); }), (TKDBRaised{20229, notInTransaction}));
  EXPECT_EQ(KDBRaisedBy([&] { session.Rollback(); }), (TKDBRaised{20229, notInTransaction}));
  rows.Open();

  session.StartTransaction();
  rows.Insert("a");
  rows.Insert("b");
  // Rollback drops both uncommitted rows and clears the session's transaction flag.
  session.Rollback();
  EXPECT_FALSE(session.FInTransaction);
  EXPECT_EQ(rows.Keys(), std::vector<std::string>{});

  session.StartTransaction();
  rows.Insert("c");
  session.Commit(true);
  // Inserted outside any transaction, so it is kept along with the committed "c".
  rows.Insert("d");
  EXPECT_EQ(rows.Keys(), (std::vector<std::string>{"c", "d"}));

  // A transaction left open when the session goes is rolled back.
  session.StartTransaction();
  rows.Insert("e");
  // "e" is left in an open transaction. Disconnecting rolls it back, so the single-user session
  // opened afterwards sees only "c" and "d".
  rows.Close();
  session.SetConnected(false);
  TSessionTestTable again(FPath, false);
  again.Open();
  EXPECT_EQ(again.Keys(), (std::vector<std::string>{"c", "d"}));
}

TEST_F(KDBSessionsTest, ASecondSingleUserSessionOnOneFileIsRefused) {
  TSessionTestTable owner(FPath, false);
  owner.Open();
  owner.Session.StartTransaction();
  owner.Insert("uncommitted");
  TKDBLocalSession second;
  Name(second, FPath, owner.Session.FSessionName, false);
  // Refused while the owner holds the file single-user with an uncommitted row.
  EXPECT_EQ(KDBRaisedBy([&] { second.SetConnected(true); }),
            (TKDBRaised{30751, "Cannot connect to database '" + FPath +
                                   "': another session of this program has it open in single-user mode - Native "
                                   "error: 30751"}));
  EXPECT_FALSE(second.GetConnected());
  owner.Session.Rollback();
  owner.Close();
  owner.Session.SetConnected(false);

  second.SetConnected(true);  // once the first is gone
  // A single-user session gets slot 0.
  EXPECT_EQ(second.FSessionID, 0);
  second.SetConnected(false);
  TSessionTestTable again(FPath, false);
  again.Open();
  EXPECT_EQ(again.Keys(), std::vector<std::string>{}) << "the rolled back row is nowhere";
}

TEST_F(KDBSessionsTest, NamedObjectsKeepTheSessionsSequenceValues) {
  TKDBLocalSession session;
  int64_t value = 0;
  // Nothing is stored yet for object 7, so the value is left untouched and false comes back.
  EXPECT_FALSE(session.GetSequenceValue(7, value));
  session.SetSequenceValue(7, 41);
  // A second set for the same object replaces the value rather than adding another.
  session.SetSequenceValue(7, 42);
  ASSERT_TRUE(session.GetSequenceValue(7, value));
  EXPECT_EQ(value, 42);
  session.SetObject(std::make_unique<TKDBSessionNamedObject>("Counter"));
  // Looked up under a different case than it was stored with, and still found.
  EXPECT_NE(session.GetObjectByName("COUNTER"), nullptr);
  session.DeleteObject(7);
  EXPECT_EQ(session.GetObjectByID(7), nullptr);
}

TEST_F(KDBSessionsTest, InMemoryDatabasesAreRefusedClearly) {
  TKDBLocalSession session;
  Name(session, "MEMORY", "Default", false);
  // "MEMORY" is refused outright with 30750.
  EXPECT_EQ(KDBRaisedBy([&] { session.SetConnected(true); }).Code, 30750);
}

TEST_F(KDBSessionsTest, TheSessionLearnsARepairNeededAndItsReadOnlyMode) {
  {
    std::recursive_mutex cSect;
    TKDBDiskPageManager pages(cSect);
    bool multiUser = false, repairNeeded = false, readOnly = false;
    pages.OpenDatabase(FPath, {}, multiUser, false, repairNeeded, readOnly);
    // The state marks unfinished writes, so the next connect reports that repair is needed.
    pages.GetDBHeader().WriteChangesState = KDBWriteChangesWriting;  // left by an older writer
    pages.WriteDBHeader();
    pages.CloseDatabase();
  }
  TKDBLocalSession session;
  Name(session, FPath, "Default", true);
  session.FReadOnly = true;
  session.SetConnected(true);
  EXPECT_TRUE(session.FRepairNeeded);
  EXPECT_TRUE(session.FReadOnly);
  // The page manager itself is opened read-only, and the tables can still be listed.
  EXPECT_TRUE(session.DatabaseData().Files().PageManager().ReadOnly());
  EXPECT_EQ(session.GetTablesList(), std::vector<std::string>{"Rows"});
}

TEST_F(KDBSessionsTest, AnEncipheredDatabaseTakesItsOwnPasswordOnly) {
  const std::string path = FFolder.File("enciphered.kdb");
  TKDBLocalSession owner, wrong, missing, right;
  for (TKDBLocalSession* session : {&owner, &wrong, &missing, &right}) Name(*session, path, "Default", true);
  owner.FPassword = {"heslo", 0};
  wrong.FPassword = {"Heslo", 0};
  right.FPassword = {"heslo", 0};
  owner.CreateDatabase();
  owner.SetConnected(true);
  // 0 was given, and connecting sets 1 from the file.
  EXPECT_EQ(owner.FPassword.CryptoAlgorithm, 1) << "the file's cipher";

  const TKDBRaised invalid{20298, "Database password is invalid. - Native error: 20298"};
  // While the database data is open, a password that differs only in case and a missing one both
  // raise 20298.
  EXPECT_EQ(KDBRaisedBy([&] { wrong.SetConnected(true); }), invalid);
  EXPECT_EQ(KDBRaisedBy([&] { missing.SetConnected(true); }), invalid);
  EXPECT_FALSE(wrong.GetConnected());
  EXPECT_FALSE(missing.GetConnected());
  right.SetConnected(true);
  // The right password joins the owner's open data instead of opening the file again.
  EXPECT_EQ(&right.DatabaseData(), &owner.DatabaseData());
  EXPECT_EQ(right.FPassword.CryptoAlgorithm, 1);
  right.SetConnected(false);
  owner.SetConnected(false);

  // The database closed, the file itself judges the password.
  EXPECT_EQ(KDBRaisedBy([&] { wrong.SetConnected(true); }).Code, 30445);
  // With the data closed, the file refuses with 30445, and no database data is left behind.
  EXPECT_EQ(TKDBDatabaseDataList::Instance().Find(wrong), nullptr);
}
