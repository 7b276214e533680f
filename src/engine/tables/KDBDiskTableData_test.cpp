// Tables in real database files: their life (create, open, empty, rename, delete), rows of every
// field type across reopening, record numbers in both orders, and indexes, stored and
// temporary.

#include <gtest/gtest.h>

#include "KDBRaised.h"
#include "TestFolder.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/tables/KDBTableTestSupport.h"

namespace {

// The receipt table's shape: an autoinc key, code, name, use-by date, pieces and a note.
void AddReceiptFields(TKDBFieldDefs& fields) {
  // ID must stay field 0: the repair test sets its counter back through FLastAutoIncValues[0].
  fields.AddFieldDef("ID", aftAutoIncInteger);
  fields.AddFieldDef("EAN", aftString, 13);
  fields.AddFieldDef("Název", aftString, 60);
  fields.AddFieldDef("DS", aftDate);
  fields.AddFieldDef("Ks", aftInteger);
  fields.AddFieldDef("Pozn", aftMemo);
}

// Builds the definition in place inside the collection and answers it; the two further lists hold
// one default entry per field, the places where the byCount index further on puts "DESC".
TKDBIndexDef& AddIndex(TKDBIndexDefs& indexes, const std::string& name, const TKDBStringList& fields,
                       bool unique = false) {
  auto& def = *static_cast<TKDBIndexDef*>(indexes.AddCreated());
  def.FName = name;
  def.AssignByNames(fields, TKDBStringList(fields.size()), TKDBStringList(fields.size()));
  def.FUnique = unique;
  return def;
}

// SetUp writes a fresh database file into the fixture's own folder before every test, so each test
// starts from an empty file and opens it itself.
class KDBDiskTableDataTest : public ::testing::Test {
 protected:
  void SetUp() override { TTableTestDatabase::Create(FPath, 1024); }

  // Creates "Příjem" with the receipt fields, a unique index on EAN and one on the name.
  void CreateReceiptTable(TTableTestDatabase& db) {
    TKDBFieldDefs fields;
    AddReceiptFields(fields);
    TKDBIndexDefs indexes;
    AddIndex(indexes, "EAN", {"EAN"}, true);
    AddIndex(indexes, "Název", {"Název"});
    TTestCursor cursor("Příjem", db.SessionID());
    // A throwaway table object suffices: the definition lands in the file, and each test then
    // opens its own object under the same name.
    TKDBDiskTableData(db.Files(), "Příjem").CreateTable(cursor, fields, indexes, {});
  }
  // The use-by date is fixed, pieces default to "12", and the note is written only when given, so
  // an empty note leaves Pozn as NewRow left it.
  void Insert(TKDBDiskTableData& table, TTestCursor& cursor, const std::string& ean, const std::string& name,
              const std::string& note = "", const std::string& pieces = "12") {
    cursor.NewRow(table);
    KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "EAN", ean);
    KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "Název", name);
    KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "DS", "24.12.2026");
    KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "Ks", pieces);
    if (!note.empty()) KDBSetBlob(table, cursor, "Pozn", note);
    // ID is never set here, so its null bit makes ApplyAutoincsToRecordBuffer give it the next
    // counter value; cursor.Values serves as the sequence session.
    table.FieldManager().ApplyAutoincsToRecordBuffer(cursor.Values, cursor.RecordBuffer.data());
    // A fatal assertion inside a helper only ends the helper, not the calling test.
    ASSERT_TRUE(table.InsertRecord(cursor));
  }
  // Reads the field from every row in the order the cursor's IndexID selects; with FirstPosition
  // set, the first grmNext lands on the first row, and anything but grrOK ends the loop.
  std::vector<std::string> Column(TKDBDiskTableData& table, TTestCursor& cursor, const std::string& field) {
    std::vector<std::string> values;
    cursor.NewRow(table);
    cursor.FirstPosition = true;
    while (table.GetRecordBuffer(cursor, grmNext) == grrOK)
      values.push_back(KDBGetText(table.FieldDefs(), cursor.RecordBuffer.data(), field));
    return values;
  }
  // The definition is dereferenced unchecked, so the name must exist; a temporary index is found
  // by its generated name the same way.
  int32_t IndexID(const TKDBDiskTableData& table, const std::string& name) {
    return table.IndexDefs().GetDefByName(name)->FObjectID;
  }

  // Declared before FPath, so the folder exists when FPath is initialised from it.
  TTestFolder FFolder;
  std::string FPath = FFolder.File("tables.kdb");
};

TEST_F(KDBDiskTableDataTest, RowsOfEveryFieldTypeComeBackByteForByteAfterReopening) {
  // Shown defaults to Text, so only the Single and Double entries, shown with a decimal comma,
  // differ.
  struct TValue {
    TKDBAdvancedFieldType Type;
    int32_t Size;
    std::string Text;
    std::string Shown = Text;  // as the regional settings show it
  };
  // An empty Text leaves a field unset: autoincs get counters, BLOBs get generated bytes. "#raw"
  // marks Cardinal and Currency. A field's place in this list becomes its name, e.g. the
  // aftAutoInc entry is F11.
  const std::vector<TValue> values = {
      {aftChar, 5, "ab"},          {aftString, 20, "Žluťoučký kůň"}, {aftWideChar, 4, "ÿ"},
      {aftWideString, 10, "čáp"},  {aftShortint, 0, "-7"},           {aftSmallint, 0, "-300"},
      {aftInteger, 0, "123456"},   {aftLargeint, 0, "-9000000000"},  {aftByte, 0, "200"},
      {aftWord, 0, "60000"},       {aftCardinal, 0, "#raw"},   {aftAutoInc, 0, ""},
      {aftAutoIncLargeint, 0, ""}, {aftSingle, 0, "1.5", "1,5"},     {aftDouble, 0, "-2.25", "-2,25"},
      {aftBoolean, 0, "True"},     {aftCurrency, 0, "#raw"},        {aftDate, 0, "29.2.2028"},
      {aftTime, 0, "23:59:58"},    {aftDateTime, 0, "1.1.2027 6:30:00"},
      {aftBlob, 0, ""},            {aftMemo, 0, ""},                 {aftWideMemo, 0, ""},
      {aftGuid, 38, "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
  };
  TKDBFieldDefs fields;
  for (size_t i = 0; i < values.size(); ++i)
    fields.AddFieldDef("F" + std::to_string(i), values[i].Type, values[i].Size);
  std::vector<std::string> before;
  {
    TTableTestDatabase db(FPath);
    TTestCursor cursor("Všechno", db.SessionID());
    TKDBDiskTableData table(db.Files(), "Všechno");
    table.CreateTable(cursor, fields, {}, {});
    table.OpenTable(cursor);
    // In round 0 each BLOB gets 1 byte, in round 1 it gets 101 (100 * 1 + 1), and round 2 sets
    // nothing.
    for (int round = 0; round < 3; ++round) {
      cursor.NewRow(table);
      for (size_t i = 0; i < values.size(); ++i) {
        if (round == 2) break;  // the last row stays NULL but for its counters
        if (IsBlobAdvancedType(values[i].Type))
          KDBSetBlob(table, cursor, "F" + std::to_string(i), std::string(100 * round + 1, char('a' + i)));
        else if (values[i].Text == "#raw")  // a value the text conversions do not reach
          SetFieldData(table.FieldDefs(), int32_t(i), std::vector<uint8_t>(8, uint8_t(0x30 + i)).data(),
                       cursor.RecordBuffer.data());
        else if (!values[i].Text.empty())
          KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "F" + std::to_string(i), values[i].Text);
      }
      table.FieldManager().ApplyAutoincsToRecordBuffer(cursor.Values, cursor.RecordBuffer.data());
      ASSERT_TRUE(table.InsertRecord(cursor));
    }
    // The buffer is expected to hold the third, unset row after the dump, so every field set in
    // the others reads "<null>".
    before = KDBDumpRows(table, cursor);
    for (size_t i = 0; i < values.size(); ++i)
      if (!values[i].Text.empty() && values[i].Type != aftWideChar) {
        EXPECT_EQ(KDBGetText(table.FieldDefs(), cursor.RecordBuffer.data(), "F" + std::to_string(i)), "<null>")
            << "field " << i;
      }
    table.CloseTable(cursor);
  }
  TTableTestDatabase db(FPath);
  TTestCursor cursor("Všechno", db.SessionID());
  TKDBDiskTableData table(db.Files(), "všechno");  // names ignore ASCII case
  table.OpenTable(cursor);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(KDBDumpRows(table, cursor), before);
  cursor.FirstPosition = true;
  ASSERT_EQ(table.GetRecordBuffer(cursor, grmNext), grrOK);
  for (size_t i = 0; i < values.size(); ++i)
    if (!values[i].Text.empty() && values[i].Text != "#raw" && values[i].Type != aftWideChar) {
      EXPECT_EQ(KDBGetText(table.FieldDefs(), cursor.RecordBuffer.data(), "F" + std::to_string(i)), values[i].Shown)
          << "field " << i;
    }
  // F11 was NULL in the first row and got the counter's first value.
  EXPECT_EQ(KDBGetText(table.FieldDefs(), cursor.RecordBuffer.data(), "F11"), "1");  // autoinc
  table.CloseTable(cursor);
}

TEST_F(KDBDiskTableDataTest, RecordNumbersAgreeInPhysicalAndIndexOrderAndDeletingMovesToTheNeighbour) {
  TTableTestDatabase db(FPath);
  CreateReceiptTable(db);
  TKDBDiskTableData table(db.Files(), "Příjem");
  TTestCursor cursor("Příjem", db.SessionID());
  table.OpenTable(cursor);
  // (i * 7) % 40 visits each of 0..39 once, as 7 and 40 share no factor, so all 40 EANs differ,
  // e.g. i = 6 gives ...002; names repeat every 9 rows, giving the name index equal keys.
  for (int i = 0; i < 40; ++i) Insert(table, cursor, std::to_string(8590000000000 + (i * 7) % 40), "zboží " + std::to_string(i % 9));
  EXPECT_EQ(table.GetRecordCount(cursor), 40);
  // IndexID -1 is the physical order; in each order every record number set must read back.
  for (const int32_t order : {-1, IndexID(table, "EAN"), IndexID(table, "Název")}) {
    cursor.IndexID = order;
    for (int64_t recNo = 1; recNo <= 40; ++recNo) {
      table.SetRecNo(cursor, recNo);
      ASSERT_EQ(table.GetRecNo(cursor), recNo) << "order " << order;
    }
  }
  cursor.IndexID = IndexID(table, "EAN");
  const std::vector<std::string> eans = Column(table, cursor, "EAN");
  // All EANs have 13 digits, so string order equals numeric order.
  EXPECT_TRUE(std::is_sorted(eans.begin(), eans.end()));

  // Record 10 in EAN order is eans[9]; deleting it leaves the buffer on eans[10].
  table.SetRecNo(cursor, 10);
  ASSERT_TRUE(table.DeleteRecord(cursor));
  EXPECT_EQ(KDBGetText(table.FieldDefs(), cursor.RecordBuffer.data(), "EAN"), eans[10]);  // the next row
  // With 39 rows left, record 39 is the last, eans[39]; with no next row the buffer falls back to
  // eans[38].
  table.SetRecNo(cursor, 39);
  ASSERT_TRUE(table.DeleteRecord(cursor));
  EXPECT_EQ(KDBGetText(table.FieldDefs(), cursor.RecordBuffer.data(), "EAN"), eans[38]);  // none next: the prior
  while (table.GetRecordCount(cursor) > 0) {
    table.SetRecNo(cursor, 1);
    ASSERT_TRUE(table.DeleteRecord(cursor));
  }
  EXPECT_TRUE(cursor.FirstPosition);
  EXPECT_EQ(table.GetRecordBuffer(cursor, grmNext), grrEOF);
  table.CloseTable(cursor);
}

TEST_F(KDBDiskTableDataTest, AMoveFromARowAnotherCursorDeletedGoesToTheClosestKey) {
  TTableTestDatabase db(FPath);
  CreateReceiptTable(db);
  TKDBDiskTableData table(db.Files(), "Příjem");
  TTestCursor reader("Příjem", db.SessionID()), writer("Příjem", db.SessionID());
  table.OpenTable(reader);
  table.OpenTable(writer);
  int ean = 0;
  // EANs "1" to "6"; in name order the rows read a, b, b, b, c, d.
  for (const char* name : {"a", "b", "b", "b", "c", "d"}) Insert(table, writer, std::to_string(++ean), name);
  reader.IndexID = writer.IndexID = IndexID(table, "Název");
  table.SetRecNo(reader, 3);  // the second "b"
  table.SetRecNo(writer, 3);
  // The writer deletes the reader's own row, leaving the reader on a row that no longer exists.
  ASSERT_TRUE(table.DeleteRecord(writer));
  // From the deleted "b", the remaining "b" shares its key and is passed over.
  ASSERT_EQ(table.GetRecordBuffer(reader, grmNext), grrOK);
  EXPECT_EQ(KDBGetText(table.FieldDefs(), reader.RecordBuffer.data(), "Název"), "c");  // equal keys skipped
  table.SetRecNo(reader, 4);  // the "c"
  table.SetRecNo(writer, 4);
  // The rows now read a, b, b, c, d; once the "c" goes, the closest key below it is "b".
  ASSERT_TRUE(table.DeleteRecord(writer));
  ASSERT_EQ(table.GetRecordBuffer(reader, grmPrior), grrOK);
  EXPECT_EQ(KDBGetText(table.FieldDefs(), reader.RecordBuffer.data(), "Název"), "b");
  table.CloseTable(writer);
  table.CloseTable(reader);
}

TEST_F(KDBDiskTableDataTest, RowOperationsNeedAnOpenTableAndARow) {
  TTableTestDatabase db(FPath);
  CreateReceiptTable(db);
  TKDBDiskTableData table(db.Files(), "Příjem");
  TTestCursor cursor("Příjem", db.SessionID());
  // Without OpenTable every row operation raises, each with its own code.
  EXPECT_EQ(KDBRaisedBy([&] { table.RecordBufferSize(); }).Code, 10131);
  EXPECT_EQ(KDBRaisedBy([&] { table.InsertRecord(cursor); }).Code, 20135);
  EXPECT_EQ(KDBRaisedBy([&] { table.DeleteRecord(cursor); }).Code, 20137);
  EXPECT_EQ(KDBRaisedBy([&] { table.UpdateRecord(cursor); }).Code, 20138);
  table.OpenTable(cursor);
  // Open now, but no NewRow has been called, so insert and update raise other codes.
  EXPECT_EQ(KDBRaisedBy([&] { table.InsertRecord(cursor); }).Code, 20136);
  EXPECT_EQ(KDBRaisedBy([&] { table.UpdateRecord(cursor); }).Code, 20139);
  table.CloseTable(cursor);
}

TEST_F(KDBDiskTableDataTest, AFailedCreationLeavesNothingInTheFile) {
  TTableTestDatabase db(FPath);
  CreateReceiptTable(db);
  // No failed creation below may change this count.
  const int32_t usedPages = db.UsedPages();
  TKDBFieldDefs receipt, tooLarge;
  AddReceiptFields(receipt);
  tooLarge.AddFieldDef("Text", aftString, 1000);
  struct TCase {
    std::string Name;
    const TKDBFieldDefs* Fields;
    int32_t Code;
  };
  const TKDBFieldDefs none;
  // No fields, a 1000-character string, and a name differing from Příjem only in ASCII case, which
  // names ignore.
  for (const TCase& c : {TCase{"Prázdná", &none, 20128}, TCase{"Velká", &tooLarge, 20174},
                         TCase{"PříJEM", &receipt, 30395}}) {
    TTestCursor cursor(c.Name, db.SessionID());
    EXPECT_EQ(KDBRaisedBy([&] { TKDBDiskTableData(db.Files(), c.Name).CreateTable(cursor, *c.Fields, {}, {}); }).Code,
              c.Code);
    EXPECT_EQ(db.UsedPages(), usedPages) << c.Name;
  }
  EXPECT_EQ(db.Files().GetTablesList(db.SessionID()), std::vector<std::string>{"Příjem"});
}

TEST_F(KDBDiskTableDataTest, EmptyingRenamingAndDeletingKeepToTheirRules) {
  TTableTestDatabase db(FPath);
  // Counted before the table exists, so the end of the test shows that deleting it frees every
  // page.
  const int32_t usedPages = db.UsedPages();
  CreateReceiptTable(db);
  TKDBDiskTableData table(db.Files(), "Příjem");
  TTestCursor first("Příjem", db.SessionID()), second("Příjem", db.SessionID());
  table.OpenTable(first);
  for (int i = 0; i < 30; ++i) Insert(table, first, std::to_string(1000 + i), "x", std::string(3000, 'n'));
  EXPECT_EQ(Column(table, first, "ID").back(), "30");

  second.Exclusive = true;
  EXPECT_EQ(KDBRaisedBy([&] { table.OpenTable(second); }).Code, 20242);
  second.Exclusive = false;
  table.OpenTable(second);
  // While a second cursor has the table open, emptying, renaming and deleting are each refused.
  EXPECT_EQ(KDBRaisedBy([&] { table.EmptyTable(first); }).Code, 20242);
  EXPECT_EQ(KDBRaisedBy([&] { table.RenameTable("Výdej", first); }).Code, 10150);
  EXPECT_EQ(KDBRaisedBy([&] { table.DeleteTable(first, false); }).Code, 20017);
  table.CloseTable(second);

  table.EmptyTable(first);
  EXPECT_EQ(table.GetRecordCount(first), 0);
  Insert(table, first, "1", "y");
  EXPECT_EQ(Column(table, first, "ID"), std::vector<std::string>{"1"});  // the counter started again
  table.CloseTable(first);

  // Renaming and deleting are done with the table closed.
  TKDBDiskTableData(db.Files(), "Příjem").RenameTable("Výdej", first);
  EXPECT_EQ(db.Files().GetTablesList(db.SessionID()), std::vector<std::string>{"Výdej"});
  TTestCursor renamed("Výdej", db.SessionID());
  TKDBDiskTableData(db.Files(), "Výdej").DeleteTable(renamed, false);
  EXPECT_TRUE(db.Files().GetTablesList(db.SessionID()).empty());
  EXPECT_EQ(db.UsedPages(), usedPages);
}

TEST_F(KDBDiskTableDataTest, OpeningForRepairRebuildsWhatDisagreesWithTheRecordPages) {
  TTableTestDatabase db(FPath);
  CreateReceiptTable(db);
  TTestCursor cursor("Příjem", db.SessionID());
  {
    TKDBDiskTableData table(db.Files(), "Příjem");
    table.OpenTable(cursor);
    for (int i = 1; i <= 25; ++i) Insert(table, cursor, std::to_string(i), "x");
    // Record count 990 and counter 0 on top of 25 real rows: the 26th row gets ID 1 again and the
    // count becomes 991.
    table.RecordManager().FRecordCount = 990;        // counts the pages do not hold,
    table.FieldManager().FLastAutoIncValues[0] = 0;  // a counter behind the rows,
    Insert(table, cursor, "26", "y");                 // stored with the next change
    table.CloseTable(cursor);
  }
  TKDBDiskTableData table(db.Files(), "Příjem");
  table.OpenTable(cursor);
  // A normal open believes the stored count; the record page index check catches the disagreement.
  EXPECT_EQ(table.GetRecordCount(cursor), 991);
  EXPECT_EQ(KDBRaisedBy([&] { table.RecordManager().ValidateRecordPageIndex(cursor.SessionID); }).Code, 20292);
  table.CloseTable(cursor);

  // Opening with Repairing counts the rows on the record pages again: 26.
  cursor.Repairing = true;
  table.OpenTable(cursor);
  EXPECT_EQ(table.GetRecordCount(cursor), 26);
  // The highest ID among the rows is 25, so the rebuilt counter hands out 26.
  Insert(table, cursor, "27", "z");
  EXPECT_EQ(KDBGetText(table.FieldDefs(), cursor.RecordBuffer.data(), "ID"), "26");  // above every row's
  table.CloseTable(cursor);
  cursor.Repairing = false;
  // A plain open afterwards sees the repaired count plus the new row, so the repair reached the
  // file.
  table.OpenTable(cursor);
  EXPECT_EQ(table.GetRecordCount(cursor), 27);
  table.CloseTable(cursor);
}

TEST_F(KDBDiskTableDataTest, IndexesFollowTheRowsAndTemporaryOnesServeOneSession) {
  TTableTestDatabase::Create(FPath, 1024, 4);
  TTableTestDatabase db(FPath, true), other(FPath, true);
  CreateReceiptTable(db);
  TKDBDiskTableData table(db.Files(), "Příjem");
  TTestCursor cursor("Příjem", db.SessionID());
  table.OpenTable(cursor);
  int pieces = 0;
  // EAN and name are the same word, and pieces run 1 to 4: mléko 1, chléb 2, Čaj 3, cukr 4.
  for (const char* name : {"mléko", "chléb", "Čaj", "cukr"}) Insert(table, cursor, name, name, "", std::to_string(++pieces));

  cursor.NewRow(table);
  KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "EAN", "cukr");
  // The check reads the buffer without inserting: "cukr" is already stored, "sůl" is not.
  EXPECT_TRUE(table.IsUniqueConstraintFailed(cursor, IndexID(table, "EAN"), true));
  KDBSetText(table.FieldDefs(), cursor.RecordBuffer.data(), "EAN", "sůl");
  EXPECT_FALSE(table.IsUniqueConstraintFailed(cursor, IndexID(table, "EAN"), true));

  TKDBIndexDef byCount;
  byCount.FName = "Ks";
  // Pieces descending, then EAN: cukr 4, Čaj 3, chléb 2, mléko 1.
  byCount.AssignByNames({"Ks", "EAN"}, {"DESC", ""}, {"", ""});
  byCount.FUnique = true;
  cursor.IndexID = table.AddIndex(byCount, cursor);
  EXPECT_EQ(Column(table, cursor, "EAN"), (std::vector<std::string>{"cukr", "Čaj", "chléb", "mléko"}));
  // A unique index brings its constraint, whether the table was created with it (EAN) or it was added.
  EXPECT_EQ(table.ConstraintDefs().GetCount(), 2);

  bool isCreated = false;
  // The stored Název index is ascending, so a descending one is made with a generated name; asking
  // again finds it instead of making another.
  const std::string temporary = table.FindOrCreateIndex(cursor, {"Název"}, {"DESC"}, {""}, isCreated);
  EXPECT_TRUE(isCreated);
  EXPECT_EQ(temporary.rfind("TEMPORARY_INDEX_{", 0), 0u);
  EXPECT_EQ(table.FindOrCreateIndex(cursor, {"Název"}, {"DESC"}, {""}, isCreated), temporary);
  EXPECT_FALSE(isCreated);
  bool multiUser = true, repairNeeded = false;
  TTestCursor secondSession("Příjem", db.Files().ConnectSession(multiUser, repairNeeded));
  table.OpenTable(secondSession);
  // Another session of the same connection does not get the first session's temporary index.
  EXPECT_NE(table.FindOrCreateIndex(secondSession, {"Název"}, {"DESC"}, {""}, isCreated), temporary);
  EXPECT_TRUE(isCreated);
  table.CloseTable(secondSession);
  db.Files().DisconnectSession(secondSession.SessionID);

  // Another connection (as another process would) adds a row: the temporary index catches up.
  {
    TKDBDiskTableData theirs(other.Files(), "Příjem");
    TTestCursor theirCursor("Příjem", other.SessionID());
    theirs.OpenTable(theirCursor);
    Insert(theirs, theirCursor, "sůl", "sůl");
    theirs.CloseTable(theirCursor);
  }
  cursor.IndexID = IndexID(table, temporary);
  EXPECT_EQ(Column(table, cursor, "EAN").size(), 5u);
  table.DeleteIndex(IndexID(table, "Ks"), cursor);
  EXPECT_EQ(table.ConstraintDefs().GetCount(), 1);
  table.CloseTable(cursor);

  // Reopened: the stored indexes are there, the temporary one is gone.
  TKDBDiskTableData reopened(db.Files(), "Příjem");
  reopened.OpenTable(cursor);
  // EAN and Název: Ks was deleted and the temporary index did not survive closing.
  EXPECT_EQ(reopened.IndexDefs().GetCount(), 2);
  cursor.IndexID = IndexID(reopened, "Název");
  EXPECT_EQ(Column(reopened, cursor, "Název").size(), 5u);
  reopened.CloseTable(cursor);
}

}  // namespace
