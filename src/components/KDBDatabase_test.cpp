/*
 * Tests the database component's opening, closing and naming rules. Missing files and names are
 * refused, with the component's name before the message when it has one, and nothing is created.
 * Database names are unique within a session regardless of letter case and fixed while open. A
 * table opens its database implicitly, closing or repointing the database drops a pending insert,
 * and rows are found again through other spellings of the path and names.
 */
#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "components/KDBComponentsTestSupport.h"
#include "components/KDBMain.h"
#include "platform/data/DataErrors.h"

namespace {

using TDatabaseTest = TComponentsTest;

TEST_F(TDatabaseTest, MissingFileIsRefusedWithTheComponentsNameAndNothingIsCreated) {
  const std::string missing = (Folder / "nový" / "zboží.dbpr").string();
  const std::string directory = Folder.string();
  struct TCase {
    std::string Name;
    std::string FileName;
    std::string Message;
  };
  // A directory is refused like a missing file because Open requires a regular file, and an empty
  // file name shows as '' in the message; the final check shows no attempt created the folder.
  for (const TCase& c : {TCase{"DB1", missing, "DB1: Database file '" + missing + "' does not exist"},
                         TCase{"", missing, "Database file '" + missing + "' does not exist"},
                         TCase{"", directory, "Database file '" + directory + "' does not exist"},
                         TCase{"dbean", "", "dbean: Database file '' does not exist"}}) {
    TKDBDatabase database;
    SetUpDatabase(database, c.Name, "zboží.dbpr", c.FileName);
    EXPECT_EQ(DatabaseErrorOf([&] { database.Open(); }), c.Message);
    EXPECT_FALSE(database.Connected());
  }
  EXPECT_FALSE(std::filesystem::exists(Folder / "nový"));
}

TEST_F(TDatabaseTest, OpensAnExistingFileOnceWithTheDefaults) {
  TKDBDatabase database;
  EXPECT_EQ(database.CurrentVersion(), "6.05 ");
  EXPECT_EQ(database.SessionName(), "Default");
  EXPECT_EQ(database.MaxConnections(), 500);
  EXPECT_FALSE(database.Exclusive());
  EXPECT_FALSE(database.ReadOnly());
  // Without a database name Open fails before any session is bound.
  EXPECT_EQ(DatabaseErrorOf([&] { database.Open(); }), "Database name missing");
  SetUpDatabase(database, "dbean", "EAN.dbpr", CatalogFile());
  // SetConnected(true) opens the file, and the later Open does nothing because Connected already
  // holds.
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  database.Open();
  EXPECT_TRUE(database.Connected());
  database.SetConnected(false);
  EXPECT_FALSE(database.Connected());
}

TEST_F(TDatabaseTest, NamesAreUniqueInTheSessionAndFixedWhileOpen) {
  TKDBDatabase first;
  TKDBDatabase second;
  SetUpDatabase(first, "DB1", "zboží.dbpr", ReceiptFile());
  // The duplicate check ignores letter case, including the accented letters, and FindDatabase
  // finds the component under another spelling.
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetDatabaseName("ZBOŽÍ.DBPR"); }), "Duplicate database name 'ZBOŽÍ.DBPR'");
  EXPECT_EQ(TKDBDatabase::FindDatabase("Zboží.dbpr"), &first);
  first.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { first.SetDatabaseName("jiná.dbpr"); }),
            "DB1: Cannot perform this operation on an open database");
  first.Close();
  first.SetSessionName("Jiná");
  // An unknown session name is accepted when set and fails only when Open binds the session.
  EXPECT_EQ(KDBRaisedBy([&] { first.Open(); }), (TKDBRaised{20002, "Invalid session name 'Jiná' - Native error: 20002"}));
}

TEST_F(TDatabaseTest, TableOpensItsDatabaseAndAMissingFileKeepsBothClosed) {
  TKDBDatabase database;
  TKDBTable table;
  SetUpDatabase(database, "DB1", "zboží.dbpr", (Folder / "chybí.dbpr").string());
  table.SetDatabaseName("zboží.dbpr");
  table.SetTableName("příjem");
  // A failed implicit open leaves the table inactive, the database closed and no dataset
  // registered.
  EXPECT_EQ(DatabaseErrorOf([&] { table.Open(); }),
            "DB1: Database file '" + (Folder / "chybí.dbpr").string() + "' does not exist");
  EXPECT_FALSE(table.Active());
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.DataSetCount(), 0);

  database.SetDatabaseFileName(ReceiptFile());
  table.Open();
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(table.Database(), &database);
  ASSERT_EQ(database.DataSetCount(), 1);
  EXPECT_EQ(database.DataSets(0), &table);
  table.Close();
  EXPECT_TRUE(database.Connected());  // KeepConnection
  // Turning KeepConnection off while no dataset is open closes the database at once, and later the
  // last table's Close closes it too.
  database.SetKeepConnection(false);
  EXPECT_FALSE(database.Connected());
  table.Open();
  table.Close();
  EXPECT_FALSE(database.Connected());
}

TEST_F(TDatabaseTest, ClosingOrRepointingTheDatabaseClosesItsTablesAndAbandonsAPendingInsert) {
  TKDBDatabase database;
  TKDBTable table;
  SetUpDatabase(database, "dbean", "EAN.dbpr", CatalogFile());
  table.SetDatabaseName("EAN.dbpr");
  table.SetTableName("EAN");
  // Each pass ends the pending insert differently: by Close, or by pointing the file name at
  // another spelling of the same file, which counts as a change, unlike setting the identical
  // string earlier in the pass; a record count of 0 shows the insert was dropped.
  for (auto close : {+[](TKDBDatabase& d, const std::string&) { d.Close(); },
                     +[](TKDBDatabase& d, const std::string& other) { d.SetDatabaseFileName(other); }}) {
    database.SetDatabaseFileName(CatalogFile());
    table.Open();
    table.Insert();
    table.FieldByName("EAN").SetAsString("8594001234567");
    database.SetDatabaseFileName(CatalogFile());  // the same path changes nothing
    EXPECT_EQ(table.State(), dsInsert);
    close(database, (Folder / "." / "EAN.dbpr").string());
    EXPECT_FALSE(database.Connected());
    EXPECT_EQ(table.State(), dsInactive);
    table.Open();
    EXPECT_EQ(table.RecordCount(), 0);
    table.Close();
  }
}

// Rows appended through one pair of components remain after both are destroyed, and a relative
// path through '..' with differently cased database and table names reaches them.
TEST_F(TDatabaseTest, RowsOutliveTheComponentsAndEverySpellingOfThePathFindsThem) {
  {
    TKDBDatabase database;
    TKDBTable table;
    SetUpDatabase(database, "dbean", "EAN.dbpr", CatalogFile());
    table.SetDatabaseName("EAN.dbpr");
    table.SetTableName("Registrační číslo");
    table.Open();
    table.AppendRecord({TVariant("12345"), TVariant("Rohlík"), TVariant("Pečivo")});
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Folder);
  TKDBDatabase database;
  TKDBTable table;
  std::filesystem::create_directory(Folder / "database");
  SetUpDatabase(database, "dbean", "EAN.dbpr", "./database/../EAN.dbpr");
  table.SetDatabaseName("ean.DBPR");
  table.SetTableName("registrační číslo");
  table.Open();
  std::filesystem::current_path(previous);
  ASSERT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(table.FieldByName("Název").AsString(), "Rohlík");
  EXPECT_TRUE(table.Exists());
}

}  // namespace
