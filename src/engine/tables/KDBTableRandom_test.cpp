// Long random runs of inserts, updates and deletes on a table with three indexes and a BLOB
// field, committed and rolled back in transactions; after every commit or rollback the table,
// every index and every BLOB must equal a plain model, and at the end a second process must see
// the same table as this one.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "RunProcess.h"
#include "TestFolder.h"
#include "engine/tables/KDBTableTestSupport.h"

namespace {

// The model's copy of one stored row, compared field by field with what the table returns; the EAN
// is kept as the text the table reads back, so numbers such as 1000 compare exactly.
struct TModelRow {
  std::string EAN;   // unique: digits only
  std::string Name;  // letters whose order is the same bytewise and in Czech
  int32_t Pieces = 0;
  std::string Note;  // the BLOB: empty is NULL
};

using TModel = std::map<std::pair<int32_t, uint16_t>, TModelRow>;

class KDBTableRandomTest : public ::testing::Test {
 protected:
  // Each test gets a new database with 1024-byte pages and a table with a unique ascending EAN
  // index, a Název index and a descending Ks index. The cursor is marked as in a transaction after
  // opening, so every change Step makes stays pending until the test body applies or rolls back
  // the session.
  void SetUp() override {
    TTableTestDatabase::Create(FPath, 1024);
    FDatabase = std::make_unique<TTableTestDatabase>(FPath);
    TKDBFieldDefs fields;
    fields.AddFieldDef("EAN", aftString, 13);
    fields.AddFieldDef("Název", aftString, 30);
    fields.AddFieldDef("Ks", aftInteger);
    fields.AddFieldDef("Pozn", aftMemo);
    TKDBIndexDefs indexes;
    AddIndex(indexes, "EAN", {"EAN"}, {""}).FUnique = true;
    AddIndex(indexes, "Název", {"Název"}, {""});
    AddIndex(indexes, "Ks", {"Ks"}, {"DESC"});
    FCursor = std::make_unique<TTestCursor>("Zásoby", FDatabase->SessionID());
    FTable = std::make_unique<TKDBDiskTableData>(FDatabase->Files(), "Zásoby");
    FTable->CreateTable(*FCursor, fields, indexes, {});
    FTable->OpenTable(*FCursor);
    FCursor->InTransaction = true;
  }
  // After the test body has closed and released the table, FTable is null and nothing is closed
  // twice.
  void TearDown() override {
    if (FTable) FTable->CloseTable(*FCursor);
  }
  static TKDBIndexDef& AddIndex(TKDBIndexDefs& indexes, const std::string& name, const TKDBStringList& fields,
                                const TKDBStringList& order) {
    // AddCreated hands back the new definition through its base type; it is returned by reference
    // so a caller can set FUnique on it in the same statement.
    auto& def = *static_cast<TKDBIndexDef*>(indexes.AddCreated());
    def.FName = name;
    def.AssignByNames(fields, order, TKDBStringList(fields.size()));
    return def;
  }

  TModelRow RandomRow() {
    TModelRow row;
    // Only 401 EANs (1000 to 1400) exist, so once the model holds many rows new EANs often clash
    // and the unique check is exercised on both insert and update.
    row.EAN = std::to_string(std::uniform_int_distribution<int>(1000, 1400)(FRandom));
    static const char Letters[] = "abdefgkmprstv";
    const int length = std::uniform_int_distribution<int>(1, 6)(FRandom);
    // sizeof Letters - 1 is 13, the letter count without the terminating NUL, so each pick is one
    // of the 13 letters. With names of one to six letters, equal names occur and the Název index
    // gets ties.
    for (int i = 0; i < length; ++i) row.Name += Letters[FRandom() % (sizeof Letters - 1)];
    row.Pieces = std::uniform_int_distribution<int>(-5, 20)(FRandom);
    const int noteKind = std::uniform_int_distribution<int>(0, 9)(FRandom);
    // Mostly small values sharing pages, sometimes large ones with page lists of their own.
    const size_t noteLength = noteKind < 3 ? 0 : noteKind < 8 ? FRandom() % 300 : 900 + FRandom() % 5000;
    for (size_t i = 0; i < noteLength; ++i) row.Note += static_cast<char>('A' + (FRandom() % 26));
    return row;
  }
  // With withNote false the BLOB field of the buffer keeps what StandOn read, so the update leaves
  // the stored BLOB as it was.
  void Fill(const TModelRow& row, bool withNote) {
    const TKDBFieldDefs& fields = FTable->FieldDefs();
    KDBSetText(fields, FCursor->RecordBuffer.data(), "EAN", row.EAN);
    KDBSetText(fields, FCursor->RecordBuffer.data(), "Název", row.Name);
    KDBSetText(fields, FCursor->RecordBuffer.data(), "Ks", std::to_string(row.Pieces));
    if (withNote) KDBSetBlob(*FTable, *FCursor, "Pozn", row.Note);
  }
  // Row except is skipped so an update that keeps its own EAN is not counted as a clash with
  // itself.
  bool EANTaken(const TModel& model, const std::string& ean, std::pair<int32_t, uint16_t> except = {-1, 0}) {
    return std::any_of(model.begin(), model.end(),
                       [&](const auto& entry) { return entry.first != except && entry.second.EAN == ean; });
  }
  // Positioning by physical record ID with both boundary flags cleared makes grmCurrent read
  // exactly that record into the buffer.
  void StandOn(std::pair<int32_t, uint16_t> id) {
    FCursor->IndexID = -1;
    FCursor->RecordID = {id.first, id.second};
    FCursor->FirstPosition = FCursor->LastPosition = false;
    ASSERT_EQ(FTable->GetRecordBuffer(*FCursor, grmCurrent), grrOK);
  }

  void Step(TModel& model) {
    // An empty model always inserts; otherwise kinds 0 to 4 insert (half), 5 to 7 update and 8 or
    // 9 delete.
    const int kind = model.empty() ? 0 : std::uniform_int_distribution<int>(0, 9)(FRandom);
    const int32_t eanIndex = FTable->IndexDefs().GetDefByName("EAN")->FObjectID;
    if (kind < 5) {
      const TModelRow row = RandomRow();
      FCursor->NewRow(*FTable);
      Fill(row, true);
      ASSERT_EQ(FTable->IsUniqueConstraintFailed(*FCursor, eanIndex, true), EANTaken(model, row.EAN));
      // A clashing insert is dropped: the BLOB that Fill wrote is cleared from the buffer and the
      // model stays as it was.
      if (EANTaken(model, row.EAN)) return FTable->ClearBLOBFieldsInRecordBuffer(FCursor->RecordBuffer.data(), true);
      ASSERT_TRUE(FTable->InsertRecord(*FCursor));
      // The model is keyed by the record ID the table assigned, read back from the cursor after
      // the insert.
      model[{FCursor->RecordID.PageNo, FCursor->RecordID.PageItemNo}] = row;
      return;
    }
    auto chosen = model.begin();
    std::advance(chosen, std::uniform_int_distribution<size_t>(0, model.size() - 1)(FRandom));
    const auto id = chosen->first;
    StandOn(id);
    if (kind < 8) {
      TModelRow row = RandomRow();
      const bool touchNote = FRandom() % 2 == 0;  // an untouched BLOB must stay as it was
      if (!touchNote) row.Note = chosen->second.Note;
      Fill(row, touchNote);
      ASSERT_EQ(FTable->IsUniqueConstraintFailed(*FCursor, eanIndex, false), EANTaken(model, row.EAN, id));
      // A clashing update is dropped in the same way, leaving the stored row and the model
      // unchanged.
      if (EANTaken(model, row.EAN, id)) return FTable->ClearBLOBFieldsInRecordBuffer(FCursor->RecordBuffer.data(), true);
      ASSERT_TRUE(FTable->UpdateRecord(*FCursor));
      chosen->second = row;
      return;
    }
    // Deletes the row StandOn just read; its model entry goes with it.
    ASSERT_TRUE(FTable->DeleteRecord(*FCursor));
    model.erase(chosen);
  }

  // The table in physical order and in each index's order, as the model says it must be.
  void ExpectTableEqualsModel(const TModel& model, int step) {
    ASSERT_EQ(FTable->GetRecordCount(*FCursor), static_cast<int64_t>(model.size())) << "step " << step;
    // The map iterates in (page, item) order, which is the order physical reading is expected to
    // give.
    std::vector<std::pair<std::pair<int32_t, uint16_t>, TModelRow>> rows(model.begin(), model.end());
    ExpectOrder(rows, -1, step);
    // Stable-sorts rows in place and returns a copy, so rows with equal keys keep their physical
    // order. For two rows named "ab" at (3,1) and (2,5), (2,5) is expected first.
    auto sorted = [&](auto less) {
      std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return less(a.second, b.second); });
      return rows;
    };
    const TKDBIndexDefs& indexes = FTable->IndexDefs();
    ExpectOrder(sorted([](const TModelRow& a, const TModelRow& b) { return a.EAN < b.EAN; }),
                indexes.GetDefByName("EAN")->FObjectID, step);
    // Back to physical order before each sort, since the sort before it changed rows and would
    // otherwise decide the ties.
    rows.assign(model.begin(), model.end());
    ExpectOrder(sorted([](const TModelRow& a, const TModelRow& b) { return a.Name < b.Name; }),
                indexes.GetDefByName("Název")->FObjectID, step);
    rows.assign(model.begin(), model.end());
    ExpectOrder(sorted([](const TModelRow& a, const TModelRow& b) { return a.Pieces > b.Pieces; }),
                indexes.GetDefByName("Ks")->FObjectID, step);
  }
  void ExpectOrder(const std::vector<std::pair<std::pair<int32_t, uint16_t>, TModelRow>>& expected, int32_t indexID,
                   int step) {
    // A fresh row and FirstPosition make grmNext start from the first row of the chosen order;
    // GetRecNo must then give the 1-based position in that order.
    FCursor->IndexID = indexID;
    FCursor->NewRow(*FTable);
    FCursor->FirstPosition = true;
    const TKDBFieldDefs& fields = FTable->FieldDefs();
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(FTable->GetRecordBuffer(*FCursor, grmNext), grrOK) << "step " << step << " index " << indexID;
      const auto& [id, row] = expected[i];
      ASSERT_EQ(std::make_pair(FCursor->RecordID.PageNo, FCursor->RecordID.PageItemNo), id)
          << "step " << step << " index " << indexID << " row " << i;
      ASSERT_EQ(KDBGetText(fields, FCursor->RecordBuffer.data(), "EAN"), row.EAN) << "step " << step;
      ASSERT_EQ(KDBGetText(fields, FCursor->RecordBuffer.data(), "Název"), row.Name) << "step " << step;
      ASSERT_EQ(KDBGetText(fields, FCursor->RecordBuffer.data(), "Ks"), std::to_string(row.Pieces)) << "step " << step;
      ASSERT_EQ(FTable->GetRecNo(*FCursor), static_cast<int64_t>(i + 1)) << "step " << step;
      if (indexID == -1) {
        // BLOBs are compared only in physical order, and cleared from the buffer afterwards so the
        // next read starts without them.
        ASSERT_EQ(KDBGetBlob(*FTable, *FCursor, "Pozn"), row.Note) << "step " << step;
        FTable->ClearBLOBFieldsInRecordBuffer(FCursor->RecordBuffer.data(), true);
      }
    }
    // One more read must give EOF, so a row the model lacks is caught.
    ASSERT_EQ(FTable->GetRecordBuffer(*FCursor, grmNext), grrEOF) << "step " << step << " index " << indexID;
  }

  TTestFolder FFolder;
  std::string FPath = FFolder.File("random.kdb");
  // A fixed seed gives the same run every time, so a failing step number can be reproduced.
  std::mt19937 FRandom{20261213};
  std::unique_ptr<TTableTestDatabase> FDatabase;
  std::unique_ptr<TTestCursor> FCursor;
  std::unique_ptr<TKDBDiskTableData> FTable;
};

TEST_F(KDBTableRandomTest, CommitsAndRollbacksKeepTableIndexesAndBlobsEqualToTheModel) {
  const int32_t session = FDatabase->SessionID();
  TModel committed;
  TModel working;
  for (int step = 1; step <= 1500; ++step) {
    ASSERT_NO_FATAL_FAILURE(Step(working)) << "step " << step;
    if (step % 25 != 0) continue;
    // About one batch in four is rolled back. The pending page changes and the table's own changes
    // are both undone, and the working model falls back to the last committed one.
    if (FRandom() % 4 == 0) {  // roll back
      FDatabase->Files().PageManager().CancelChanges(session);
      FTable->Rollback(session);
      working = committed;
    } else {
      FTable->ApplyChanges(session, false);
      committed = working;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTableEqualsModel(committed, step));
  }
  // Guards that the run ended with a table big enough to spread its rows over many pages.
  ASSERT_GT(committed.size(), 50u);

  // Another process opens the closed file and sees exactly what this one saw.
  const std::string expected = KDBDumpAllOrders(*FTable, *FCursor);
  FTable->CloseTable(*FCursor);
  FTable.reset();
  FDatabase.reset();
  const TProcessResult child = RunProcess(KDB_TABLES_TEST_CHILD, {FPath, "Zásoby"});
  ASSERT_EQ(child.ExitCode, 0) << child.Out << child.Err;
  // The child prints the same dump routine's output, so any difference in a row image, BLOB or
  // order shows up here.
  EXPECT_EQ(child.Out, expected);
}

}  // namespace
