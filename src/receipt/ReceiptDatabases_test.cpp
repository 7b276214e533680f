// The receipt databases on real files: made whole or not at all, never over another file; rows
// put in as texts; and the searches of the window served by the indexes.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "TestFolder.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/sessions/KDBLocalSession.h"
#include "platform/data/Variant.h"
#include "receipt/NewFilePlacement.h"
#include "receipt/ReceiptDatabases.h"

namespace {

using TTexts = std::vector<std::string>;

std::string FileBytes(const std::string& path) {
  // Binary mode, so the comparison with the text written is byte for byte.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TTexts FolderEntries(const std::string& folder) {
  TTexts names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Sorted, so the expected lists do not depend on the order the directory is read in.
  std::sort(names.begin(), names.end());
  return names;
}

// A text of Count letters, each two bytes in UTF-8.
std::string CzechLetters(size_t count) {
  std::string text;
  // Alternates Č and ř, two bytes each, so Count letters fill 2×Count bytes: 100 letters fill
  // Název's 200 exactly.
  for (size_t i = 0; i < count; ++i) text += i % 2 ? "ř" : "Č";
  return text;
}

// A read-only look at a table through a session of this process.
class TTableReader {
 public:
  // Sets the session up field by field and connects it directly, without TKDBConnection, as a
  // multi-user reader beside whatever wrote the file.
  TTableReader(const std::string& file, std::string_view table) {
    FSession.FDatabaseName = file;
    FSession.FDatabaseFileName = file;
    FSession.FMultiUser = true;
    FSession.SetConnected(true);
    FCursor = std::make_unique<TKDBLocalCursor>(FSession);
    FCursor->TableName = std::string(table);
    FCursor->OpenTableByFieldDefs({}, {}, {});
  }
  ~TTableReader() {
    // The cursor was opened on FSession, so it is released before the session disconnects.
    FCursor.reset();
    FSession.SetConnected(false);
  }

  TKDBLocalCursor& Cursor() { return *FCursor; }

  // Every row, each as its fields' texts ("<null>" for NULL).
  std::vector<TTexts> Rows() {
    std::vector<TTexts> rows;
    // Starts at the beginning and reads forward with grmNext until anything but grrOK comes back.
    FCursor->InternalFirst();
    while (FCursor->GetRecordBuffer(grmNext) == grrOK) {
      TTexts row;
      for (int32_t i = 0; i < FCursor->FVisibleFieldDefs.GetCount(); ++i) {
        TKDBVariant value;
        FCursor->GetFieldValue(value, i);
        row.push_back(value.IsNull() ? "<null>" : value.AsAnsiString());
      }
      rows.push_back(row);
    }
    return rows;
  }

 private:
  TKDBLocalSession FSession;
  std::unique_ptr<TKDBLocalCursor> FCursor;
};

class ReceiptDatabasesTest : public ::testing::Test {
 protected:
  TTestFolder FFolder;
  std::string FReceipts = FFolder.File("zboží.dbpr");
  std::string FCatalog = FFolder.File("EAN.dbpr");
};

TEST_F(ReceiptDatabasesTest, NewFilesHoldTheirTablesAndNothingIsLeftBeside) {
  // Both files are created at their final paths. The folder listing then shows that no temporary
  // file was left beside them.
  ASSERT_TRUE(CreateReceiptDatabase(FReceipts));
  ASSERT_TRUE(CreateCatalogDatabase(FCatalog));
  EXPECT_EQ(FolderEntries(FFolder.Path()), (TTexts{"EAN.dbpr", "zboží.dbpr"}));
  EXPECT_EQ(MissingTables(FReceipts, ReceiptDatabaseTables()), "");
  EXPECT_EQ(MissingTables(FCatalog, CatalogDatabaseTables()), "");
  // Checking the receipt file against the catalog schemas shows how the sentence joins two missing
  // tables.
  EXPECT_EQ(MissingTables(FReceipts, CatalogDatabaseTables()),
            "it has no table \"EAN\", no table \"Registrační číslo\"");
  // Each table's fields are compared by name and position with its schema, so a reorder in the
  // schema arrays would fail here.
  for (const auto& [file, tables] : {std::pair{FReceipts, ReceiptDatabaseTables()}, {FCatalog, CatalogDatabaseTables()}})
    for (const TReceiptTableSchema& table : tables) {
      TTableReader reader(file, table.Name);
      ASSERT_EQ(reader.Cursor().FVisibleFieldDefs.GetCount(), static_cast<int32_t>(table.Fields.size()));
      for (size_t i = 0; i < table.Fields.size(); ++i)
        EXPECT_EQ(reader.Cursor().FVisibleFieldDefs.GetFieldDef(static_cast<int32_t>(i))->FName, table.Fields[i].Name);
    }
}

TEST_F(ReceiptDatabasesTest, AnythingAlreadyThereIsLeftAsItWas) {
  // A plain text file and a dangling link stand at the two paths; neither may be replaced.
  const std::string text = FFolder.WriteFile("zboží.dbpr", "not a database\n");
  std::filesystem::create_symlink(FFolder.File("nowhere"), FCatalog);
  EXPECT_FALSE(CreateReceiptDatabase(FReceipts));
  EXPECT_FALSE(CreateCatalogDatabase(FCatalog));
  EXPECT_EQ(FileBytes(FReceipts), "not a database\n");
  EXPECT_TRUE(std::filesystem::is_symlink(FCatalog));
  EXPECT_EQ(FolderEntries(FFolder.Path()), (TTexts{"EAN.dbpr", "zboží.dbpr"}));
  // MissingTables on a file that is no database raises the engine's exception; the bytes checked
  // afterwards show it wrote nothing.
  EXPECT_THROW(MissingTables(FReceipts, ReceiptDatabaseTables()), EKDBException);
  EXPECT_EQ(FileBytes(FReceipts), "not a database\n");
}

TEST_F(ReceiptDatabasesTest, AFailedBuildLeavesNoFile) {
  const std::string path = FFolder.File("podkat.prf");
  EXPECT_THROW(PlaceNewFile(path,
                            [](const std::filesystem::path& temporary) {
                              // The build leaves a half-written temporary file and then fails, as
                              // a full disk would.
                              std::ofstream(temporary) << "half";
                              throw std::runtime_error("disk full");
                            }),
               std::runtime_error);
  EXPECT_EQ(FolderEntries(FFolder.Path()), TTexts{});
  // A folder that does not exist raises std::system_error, and the listing shows it was not
  // created.
  EXPECT_THROW(CreateReceiptDatabase(FFolder.File("missing folder/zboží.dbpr")), std::system_error);
  EXPECT_EQ(FolderEntries(FFolder.Path()), TTexts{});
}

TEST_F(ReceiptDatabasesTest, RowsReadBackAsTheirFieldsTypes) {
  ASSERT_TRUE(CreateReceiptDatabase(FReceipts));
  // Dates come in regional and ISO forms, with and without leading zeros. The first row's strings
  // fill each field to its full size: 100 letters for Název, 30 for EAN.
  InsertReceiptRows(FReceipts, "příjem",
                    {{"8594001234561", CzechLetters(100), "10.06.2013", "2013-06-20", "3.6.2013", "2013-06-06T10:30:00",
                      "06.06.2013 10:30:00", CzechLetters(100), CzechLetters(30), CzechLetters(50), CzechLetters(20)},
                     {CzechLetters(30), "", "", "", "", "", "", "", "", "", ""}});
  TTableReader reader(FReceipts, "příjem");
  // Dates read back as d.m.yyyy without leading zeros, and both datetime forms become "6.6.2013
  // 10:30:00"; every empty text of the second row reads as "<null>".
  EXPECT_EQ(reader.Rows(),
            (std::vector<TTexts>{{"8594001234561", CzechLetters(100), "10.6.2013", "20.6.2013", "3.6.2013",
                                  "6.6.2013 10:30:00", "6.6.2013 10:30:00", CzechLetters(100), CzechLetters(30),
                                  CzechLetters(50), CzechLetters(20)},
                                 {CzechLetters(30), "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                                  "<null>", "<null>", "<null>", "<null>"}}));
}

TEST_F(ReceiptDatabasesTest, ARowThatFailsLeavesNoRowOfTheCall) {
  ASSERT_TRUE(CreateCatalogDatabase(FCatalog));
  // The first row is good but the second has 2 texts for 3 fields, so the whole call raises
  // std::invalid_argument.
  EXPECT_THROW(InsertReceiptRows(FCatalog, "EAN", {{"1", "Mléko", "Mléčné výrobky"}, {"2", "Chléb"}}),
               std::invalid_argument);
  ASSERT_TRUE(CreateReceiptDatabase(FReceipts));
  TTexts good{"1", "Mléko", "10.06.2013", "", "", "", "", "", "", "", ""};
  TTexts badDate = good;
  // A date that does not exist is refused by the engine, after the good row before it was already
  // posted.
  badDate[3] = "31.02.2013";
  EXPECT_ANY_THROW(InsertReceiptRows(FReceipts, "příjem", {good, badDate}));
  EXPECT_EQ(ReceiptTableRowCount(FCatalog, "EAN"), 0);
  EXPECT_EQ(ReceiptTableRowCount(FReceipts, "příjem"), 0);
  // After both failed calls the same good row goes in alone, showing the rollbacks left the file
  // usable.
  InsertReceiptRows(FReceipts, "příjem", {good});
  EXPECT_EQ(ReceiptTableRowCount(FReceipts, "příjem"), 1);
}

// The searches the window makes: the filters of the invoice, subcategory and dates keep letter
// case, the search by the beginning of a code or a name and the Locate of a code ignore it.
TEST_F(ReceiptDatabasesTest, TheWindowsSearchesWalkAnIndex) {
  ASSERT_TRUE(CreateReceiptDatabase(FReceipts));
  std::vector<TReceiptRowTexts> rows;
  for (int i = 0; i < 300; ++i) {
    // Day and month cycle through i%28 and i%12. For DS between 1.2.2013 and 5.2.2013, the month
    // needs i%12 = 1 and the day needs i%28 in 0..4. Only i%28 = 1 fits both, giving i = 1, 85,
    // 169, 253: the 4 expected.
    const std::string day = std::to_string(1 + i % 28) + "." + std::to_string(1 + i % 12) + ".2013";
    // EANs run 8590000010000 to 8590000010299, so prefix 85900000101 matches i 100..199, 100 rows.
    // Names "Rohlík 0".."Rohlík 29" give "Rohlík 7" for 10 rows. F-7 is i%50 = 7, 6 rows. Uzeniny
    // is i%3 = 0, 100 rows.
    rows.push_back({"85900000" + std::to_string(10000 + i), "Rohlík " + std::to_string(i % 30), day, day, day, "", "",
                    "Pekárna", "F-" + std::to_string(i % 50), i % 3 ? "Pečivo" : "Uzeniny", "1"});
  }
  InsertReceiptRows(FReceipts, "příjem", rows);
  TTableReader reader(FReceipts, "příjem");
  TKDBLocalCursor& cursor = reader.Cursor();
  struct TCase {
    std::string Filter;
    std::string PlanStart;
    int64_t Count;
  };
  // For the prefix searches only the index name is checked, since the rest of their plan is not
  // given; the date plans show keys without leading zeros.
  const std::vector<TCase> filters = {
      {"UPPER(Název) >= 'ROHLÍK 7' AND UPPER(Název) <= 'ROHLÍK 7\xEF\xBF\xBF'", "index ByNázev: ", 10},
      {"UPPER(EAN) >= '85900000101' AND UPPER(EAN) <= '85900000101\xEF\xBF\xBF'", "index ByEAN: ", 100},
      {"Číslo_faktury = 'F-7'", "index ByČísloFaktury: key (Číslo_faktury) = 'F-7'", 6},
      {"Podkategorie = 'Uzeniny'", "index ByPodkategorie: key (Podkategorie) = 'Uzeniny'", 100},
      {"DS >= '01.02.2013' AND DS <= '05.02.2013'", "index ByDS: key (DS) >= '1.2.2013' and key (DS) <= '5.2.2013'", 4},
      {"DMT >= '01.02.2013' AND DMT <= '05.02.2013'", "index ByDMT: key (DMT) >= '1.2.2013' and key (DMT) <= '5.2.2013'", 4},
  };
  for (const TCase& c : filters) {
    SCOPED_TRACE(c.Filter);
    // Each filter is applied on its own and removed before the next, so counts never combine.
    cursor.ActivateFilters(c.Filter, false, true);
    EXPECT_EQ(cursor.GetRecordCount(), c.Count);
    EXPECT_EQ(cursor.LastSearchPlan().substr(0, c.PlanStart.size()), c.PlanStart) << cursor.LastSearchPlan();
    cursor.DeactivateFilters();
  }
  // i = 42 gives EAN 8590000010042; the Locate must find it through ByEAN.
  ASSERT_TRUE(cursor.Locate("EAN", TVariant(std::string("8590000010042")), true, false));
  EXPECT_EQ(cursor.LastSearchPlan().substr(0, 12), "index ByEAN:") << cursor.LastSearchPlan();
}

}  // namespace
