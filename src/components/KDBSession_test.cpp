/*
 * Tests sessions and database components through the session list: the default session and the
 * session-name rules, automatic session names numbered per name, the use counts that tables add to
 * their database, the repair offer for a file left marked as being written, read-only opening, and
 * the settings a database takes from its file once open. Most tests work on the fixture's catalog
 * file. MarkNotClosedProperly edits that file's bytes before a database component opens it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "KDBRaised.h"
#include "components/KDBComponentsTestSupport.h"
#include "components/KDBMain.h"
#include "engine/disk/KDBDiskHeaders.h"
#include "engine/sessions/KDBLocalSession.h"

namespace {

// The header's mark of a change being written, as a program that died while writing left it.
void MarkNotClosedProperly(const std::string& file) {
  // Opened for both reading and writing, so one stream can read the whole file and then overwrite
  // a single byte in place without truncating it.
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  // The header is found by its signature rather than assumed to start at offset zero. The
  // assertion ends the helper when the signature is absent.
  const size_t header = bytes.find(KDBSignature);
  ASSERT_NE(header, std::string::npos);
  // The put position is counted from the signature's start, so the rewritten byte follows the
  // header wherever it lies in the file.
  stream.seekp(static_cast<std::streamoff>(header + 42));
  stream.put(static_cast<char>(KDBWriteChangesWriting));
}

using TSessionTest = TComponentsTest;

TEST_F(TSessionTest, TheDefaultSessionExistsFromTheStartAndNamesAreUniqueIgnoringCase) {
  TKDBSessionList& list = TKDBSessionList::Instance();
  // An empty name and the lower-case "default" both resolve to the default session, so the lookup
  // ignores letter case.
  EXPECT_EQ(list.FindSession(""), &list.DefaultSession());
  EXPECT_EQ(list.FindSession("default"), &list.DefaultSession());
  // Unlike FindSession, SessionForBinding raises for a name that finds no session.
  EXPECT_EQ(KDBRaisedBy([&] { list.SessionForBinding("Jiná"); }).Code, 20002);
  TKDBSession second;
  // The duplicate check ignores case, so "DEFAULT" collides with the existing "Default".
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetSessionName("DEFAULT"); }), "Duplicate session name 'DEFAULT'");
  // A session whose SessionName is still empty cannot be activated.
  EXPECT_EQ(DatabaseErrorOf([&] { second.Open(); }), "Session name missing");
  second.SetSessionName("Sklad");
  second.Open();
  // SessionName is fixed while the session is active; the refusal leaves it as "Sklad".
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetSessionName("Sklad2"); }), "Cannot perform this operation on an active session");
  EXPECT_EQ(list.FindSession("SKLAD"), &second);
  const std::vector<std::string> names = list.GetSessionNames();
  // GetSessionNames keeps creation order: "Default" comes first and the newest session comes last.
  EXPECT_EQ(names.front(), "Default");
  EXPECT_EQ(names.back(), "Sklad");
}

TEST_F(TSessionTest, AutomaticSessionNamesNumberTheComponentsName) {
  int form = 0, otherForm = 0;
  TKDBSession first(&form);
  first.SetName("Session");
  first.SetAutoSessionName(true);
  // The automatic name is Name, "_" and the lowest free number. The second session, also named
  // "Session", gets 2 because 1 is taken.
  EXPECT_EQ(first.SessionName(), "Session_1");
  TKDBSession second(&otherForm);
  second.SetName("Session");
  second.SetAutoSessionName(true);
  EXPECT_EQ(second.SessionName(), "Session_2");
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetSessionName("X"); }), "Cannot modify SessionName while AutoSessionName is enabled");
  // A session cannot join an owner while another session of that owner has AutoSessionName on.
  EXPECT_EQ(DatabaseErrorOf([&] { TKDBSession third(&form); }),
            "Cannot add a session to the form or data-module while session 'Session_1' has AutoSessionName enabled");
  first.SetName("Prijem");
  // Renaming keeps the session's number: "Session_1" becomes "Prijem_1".
  EXPECT_EQ(first.SessionName(), "Prijem_1");
}

// A table using a database component counts as its user until it closes; a component that
// does not keep its connection closes with its last table.
TEST_F(TSessionTest, TablesCountAsUsersOfTheirDatabase) {
  InsertRows(CatalogFile(), "EAN", {{"8594001234567", "Mléko", "Mléčné"}});
  // The same steps run once with KeepConnection on and once with it off.
  for (const bool keep : {true, false}) {
    TKDBDatabase database;
    SetUpDatabase(database, "dbean", "katalog", CatalogFile());
    database.SetKeepConnection(keep);
    TKDBTable first, second;
    for (TKDBTable* table : {&first, &second}) {
      table->SetDatabaseName("KATALOG");
      table->SetTableName("EAN");
      table->Open();
      EXPECT_EQ(table->Database(), &database);
    }
    // Each open table counts as one use of the database component both tables found by name.
    EXPECT_EQ(database.RefCount(), 2);
    first.Close();
    // Still connected after the first close, because the second table still uses the database.
    EXPECT_TRUE(database.Connected());
    second.Close();
    EXPECT_EQ(database.RefCount(), 0);
    // After the last close the use count is zero, and the connection stays open only when
    // KeepConnection is on.
    EXPECT_EQ(database.Connected(), keep);
  }
}

TEST_F(TSessionTest, AFileNotClosedProperlyIsOfferedForRepairUnlessSilent) {
  InsertRows(CatalogFile(), "EAN", {{"8594001234567", "Mléko", "Mléčné"}});
  struct TCase {
    bool Silent;
    bool Handler;
    bool Answer;
    size_t Questions;
    bool Repaired;
  };
  // Silent mode asks nothing and leaves the file unrepaired. Without a handler, the prompt is
  // asked once and its answer decides. With a handler, no prompt appears and the handler's answer
  // decides.
  for (const TCase& c : {TCase{true, false, true, 0, false}, TCase{false, false, false, 1, false},
                         TCase{false, true, false, 0, false}, TCase{false, false, true, 1, true},
                         TCase{false, true, true, 0, true}}) {
    // Marked again for every case, so each case starts from the same not-closed state whatever the
    // previous case did.
    MarkNotClosedProperly(CatalogFile());
    TScriptedPrompts prompts;
    prompts.Answer = c.Answer;
    TPromptsScope scope(prompts);
    TKDBDatabase database;
    SetUpDatabase(database, "dbean", "EAN.dbpr", CatalogFile());
    database.SetSilentMode(c.Silent);
    if (c.Handler) database.OnNeedRepair = [&](TKDBDatabase&, bool& repair) { repair = c.Answer; };
    database.Open();
    EXPECT_EQ(prompts.Asked.size(), c.Questions);
    if (c.Questions > 0) {
      EXPECT_EQ(prompts.Asked[0], "Database file was not correctly closed last time. Do you want to repair it?");
    }
    // FRepairNeeded stays set whenever the repair was skipped or declined.
    EXPECT_EQ(database.Handle().FRepairNeeded, !c.Repaired) << c.Silent << c.Handler << c.Answer;
    // A performed repair shows exactly one message.
    EXPECT_EQ(prompts.Shown.size(), c.Repaired ? 1U : 0U);
    TKDBTable table;
    table.SetDatabaseName("EAN.dbpr");
    table.SetTableName("EAN");
    // The table opens and reads the row whether or not the file was repaired.
    table.Open();
    EXPECT_EQ(table.FieldByName("Název").AsString(), "Mléko");
  }
}

TEST_F(TSessionTest, AReadOnlyDatabaseOpensItsTablesReadOnly) {
  InsertRows(CatalogFile(), "EAN", {{"8594001234567", "Mléko", "Mléčné"}});
  TKDBDatabase database;
  SetUpDatabase(database, "dbean", "EAN.dbpr", CatalogFile());
  database.SetReadOnly(true);
  database.Open();
  EXPECT_TRUE(database.ReadOnly());
  TKDBTable table;
  table.SetDatabaseName("EAN.dbpr");
  table.SetTableName("EAN");
  table.Open();
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_EQ(DatabaseErrorOf([&] { table.Edit(); }), "Cannot modify a read-only dataset");
  // Edit and Insert are both refused on a table of a read-only database, with the same message.
  EXPECT_EQ(DatabaseErrorOf([&] { table.Insert(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(table.FieldByName("Název").AsString(), "Mléko");
}

TEST_F(TSessionTest, AfterOpeningTheComponentShowsTheFilesOwnSettings) {
  TKDBDatabase database;
  SetUpDatabase(database, "dbean", "EAN.dbpr", CatalogFile());
  database.SetMaxConnections(7);
  database.Open();
  EXPECT_EQ(database.MaxConnections(), database.Handle().FMaxSessionCount);
  // The MaxConnections set before Open is replaced by the file's own value, which here differs
  // from 7.
  EXPECT_NE(database.MaxConnections(), 7);
  EXPECT_EQ(database.PageSize(), database.Handle().FPageSize);
  const std::vector<std::string> tables = database.GetTablesList();
  // The catalog file holds two tables.
  EXPECT_EQ(tables.size(), 2U);
  database.StartTransaction();
  // A nested StartTransaction is refused, and the message starts with the database's name.
  EXPECT_EQ(DatabaseErrorOf([&] { database.StartTransaction(); }), "dbean: Database is already within a transaction");
  database.Rollback();
  database.Close();
  // Once the database is closed, even reading the table list is refused.
  EXPECT_EQ(DatabaseErrorOf([&] { database.GetTablesList(); }), "dbean: Cannot perform this operation on a closed database");
}

}  // namespace
