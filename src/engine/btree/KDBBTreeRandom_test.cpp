// Long random sequences of inserts and deletes, with commits and rollbacks, checked after every
// step against a model: the walk of the tree must find exactly the model's entries in key order,
// with every page linked and filled as the tree promises, and searches must agree with the model.
// KDB_BTREE_RANDOM_STEPS raises the number of steps for long runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <random>

#include "KDBBTreeTestSupport.h"

namespace {

// Every call in these tests runs in this one session.
constexpr int32_t Session = 0;

// One kind of index: its columns, its maximum indexed size, and how rows get their values.
struct TRandomCase {
  // Becomes the parameterized test's name once characters that are not letters or digits turn into
  // underscores.
  const char* Name;
  std::function<void(TBTreeTestTable&)> Columns;
  std::vector<std::string> IndexColumns;
  // Passed to IndexOn as the index's maximum indexed size; the 4-byte case cuts stored keys short.
  int32_t MaxIndexedSize;
  // Applies to the first index column only.
  bool Descending;
  // Writes random values into a fresh row and may leave a column unset.
  std::function<void(TBTreeTestTable&, std::vector<uint8_t>&, std::mt19937&)> Fill;
  // When true, a row whose full key is already in use is skipped rather than inserted.
  bool UniqueKeys;
};

// Picks Length entries of Letters; an entry may be several bytes long, so the text's byte length
// can exceed Length.
std::string RandomText(std::mt19937& random, size_t length, const std::vector<std::string>& letters) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
  return text;
}

// Mixes single letters, a two-letter string, letters outside ASCII and capitals.
const std::vector<std::string> Letters = {"a", "b", "c", "č", "d", "h", "ch", "i", "ř", "z", "A", "Ž"};

const std::vector<TRandomCase>& RandomCases() {
  // Values 0 to 39 give many duplicates. The large-integer case spans -2^31 to 2^31-1 from the
  // 32-bit generator. The 4-byte case always starts with "abc", so many rows share a stored key
  // while their full keys may differ.
  static const std::vector<TRandomCase> cases = {
      {"integer keys with duplicates", [](auto& t) { t.AddField("N", aftInteger); }, {"N"}, 20, false,
       [](auto& t, auto& row, auto& random) { t.Set(row, 0, static_cast<int32_t>(random() % 40)); }, false},
      {"unique integer keys", [](auto& t) { t.AddField("N", aftLargeint); }, {"N"}, 20, false,
       [](auto& t, auto& row, auto& random) { t.Set(row, 0, static_cast<int64_t>(random()) - (1ll << 31)); }, true},
      {"13-character texts", [](auto& t) { t.AddField("S", aftString, 13); }, {"S"}, 20, false,
       [](auto& t, auto& row, auto& random) { t.SetText(row, 0, RandomText(random, 1 + random() % 6, Letters)); },
       false},
      {"wide texts descending with NULLs", [](auto& t) { t.AddField("W", aftWideString, 8); }, {"W"}, 40, true,
       [](auto& t, auto& row, auto& random) {
         // One row in eight leaves W unset.
         if (random() % 8 == 0) return;
         t.SetWide(row, 0, std::u16string(1 + random() % 3, static_cast<char16_t>(u'a' + random() % 5)));
       },
       false},
      {"texts cut to 4 bytes", [](auto& t) { t.AddField("S", aftString, 30); }, {"S"}, 4, false,
       [](auto& t, auto& row, auto& random) {
         t.SetText(row, 0, "abc" + RandomText(random, random() % 4, {"x", "č", "y"}));
       },
       false},
      {"two columns", [](auto& t) {
         t.AddField("A", aftSmallint);
         t.AddField("B", aftDateTime);
       },
       {"A", "B"}, 20, false,
       [](auto& t, auto& row, auto& random) {
         t.Set(row, 0, static_cast<int16_t>(random() % 3));
         t.Set(row, 1, TKDBDateTime{static_cast<int32_t>(random() % 4), static_cast<int32_t>(random() % 3)});
       },
       false},
  };
  return cases;
}

// Defaults to 1000 steps. A value that atoi reads as 0 runs no steps, and the depth check at the
// end then fails.
int32_t StepCount() {
  const char* steps = std::getenv("KDB_BTREE_RANDOM_STEPS");
  return steps ? std::atoi(steps) : 1000;
}

class KDBBTreeRandomTest : public ::testing::TestWithParam<size_t> {
 protected:
  // The test parameter is an index into RandomCases.
  const TRandomCase& Case() const { return RandomCases()[GetParam()]; }

  // Columns and layout come before the index definition, and the key reference before the root.
  // The empty root is then applied, so a first rollback returns to an empty tree, which matches
  // the empty committed model.
  void SetUp() override {
    Case().Columns(FTable);
    FTable.Layout();
    TKDBIndexDef def = IndexOn(Case().IndexColumns, Case().MaxIndexedSize);
    def.Column(0).FDescending = Case().Descending;
    FKeyRef.Assign(def, &FTable);
    FTree.CreateRoot(Session);
    FDatabase.PageManager().ApplyChanges(Session);
  }

  // The short key is what the tree stores and searches by; FullKeyOf gives the key the model
  // compares.
  std::vector<uint8_t> KeyOf(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> key = FKeyRef.AllocShortKeyBuffer();
    FKeyRef.MakeShortKeyFromRecordBuffer(row.data(), key.data());
    return key;
  }
  std::vector<uint8_t> FullKeyOf(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> key = FKeyRef.AllocFullKeyBuffer();
    FKeyRef.MakeFullKeyFromRecordBuffer(row.data(), key.data());
    return key;
  }

  // The model's entries in the tree's order: full keys, then record IDs.
  struct TModelOrder {
    KDBBTreeRandomTest* Test;
    // Equal full keys fall back to record-ID order. FFullKeys.at throws for an ID it does not
    // hold, so a row's full key must be stored before its ID enters the model.
    bool operator()(const std::pair<int32_t, uint16_t>& a, const std::pair<int32_t, uint16_t>& b) const {
      const int order = Test->FKeyRef.CompareFullKeys(Test->FFullKeys.at(a).data(), Test->FFullKeys.at(b).data());
      return order != 0 ? order < 0 : a < b;
    }
  };
  using TModel = std::set<std::pair<int32_t, uint16_t>, TModelOrder>;
  std::vector<std::pair<int32_t, uint16_t>> ModelOrder() const { return {FModel.begin(), FModel.end()}; }

  void CheckAgainstModel(int32_t step) {
    // The walk yields leaf references in tree order. Each one becomes a record-ID pair to compare
    // with the model's order.
    const TBTreeWalk walk = WalkTree(FTree, Session);
    std::vector<std::pair<int32_t, uint16_t>> found;
    for (const auto& reference : walk.References) {
      const TKDBPageItemID id = KDBReferenceToRecordID(reference.data());
      found.emplace_back(id.PageNo, id.PageItemNo);
    }
    ASSERT_EQ(found, ModelOrder()) << "step " << step;
    // Kept so that CheckLeafFill knows which leaves are still in the tree after a delete.
    FLastWalk = walk;
    FMaxDepth = std::max(FMaxDepth, walk.Depth);
  }

  // After a delete left its leaf underfull, neither sibling could have taken its entries.
  void CheckLeafFill(int32_t leafPageNo, int32_t step) {
    // The root may be underfull, and a leaf missing from the latest walk is no longer in the tree,
    // so neither is checked.
    if (leafPageNo == FTree.RootPageNo() ||
        std::find(FLastWalk.LeafPages.begin(), FLastWalk.LeafPages.end(), leafPageNo) == FLastWalk.LeafPages.end())
      return;
    TKDBBTreePage leaf = TKDBBTreePage::GetIndexPage(FDatabase.PageManager(), FKeyRef, Session, leafPageNo);
    if (!leaf.IsUnderfull()) return;
    for (const int32_t siblingNo : {leaf.LeftPageNo(), leaf.RightPageNo()}) {
      if (siblingNo == -1) continue;
      TKDBBTreePage sibling = TKDBBTreePage::GetIndexPage(FDatabase.PageManager(), FKeyRef, Session, siblingNo);
      EXPECT_FALSE(leaf.CanMergeInto(sibling))
          << "step " << step << ": underfull page " << leafPageNo << " was not merged into page " << siblingNo;
    }
  }

  // Every condition, first and last, against the model for a probe row.
  void CheckConditions(const std::vector<uint8_t>& probeRow, int32_t step) {
    // The tree is searched with the probe's short key, the model with its full key.
    const std::vector<uint8_t> probe = KeyOf(probeRow);
    const std::vector<uint8_t> probeFull = FullKeyOf(probeRow);
    const std::vector<std::pair<int32_t, uint16_t>> order = ModelOrder();
    for (const TKDBSearchCondition condition : {scNone, scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual}) {
      for (const bool first : {true, false}) {
        std::vector<size_t> matches;
        // Matches are indexes into the model's order, so the first and last are the smallest and
        // largest satisfying entries.
        for (size_t i = 0; i < order.size(); ++i) {
          const int c = FKeyRef.CompareFullKeys(FFullKeys.at(order[i]).data(), probeFull.data());
          const bool match = condition == scNone || (condition == scEqual && c == 0) ||
                             (condition == scLower && c < 0) || (condition == scGreater && c > 0) ||
                             (condition == scLowerEqual && c <= 0) || (condition == scGreaterEqual && c >= 0);
          if (match) matches.push_back(i);
        }
        TKDBKeyPath path;
        // First asks for the first matching entry in key order; otherwise the last one is
        // returned.
        const bool found = FTree.FindByCondition(Session, first, condition, probe.data(), path);
        ASSERT_EQ(found, !matches.empty()) << "step " << step << " condition " << int(condition) << " first " << first;
        if (!found) continue;
        // Six bytes hold the reference that an entry carries.
        std::vector<uint8_t> reference(6);
        FTree.ReadEntry(Session, path, nullptr, reference.data());
        const TKDBPageItemID id = KDBReferenceToRecordID(reference.data());
        const auto expected = order[first ? matches.front() : matches.back()];
        // Entries with equal keys are equally good answers.
        EXPECT_EQ(FKeyRef.CompareFullKeys(FFullKeys.at({id.PageNo, id.PageItemNo}).data(),
                                          FFullKeys.at(expected).data()), 0)
            << "step " << step << " condition " << int(condition) << " first " << first;
      }
    }
  }

  TBTreeTestDatabase FDatabase{256};
  TBTreeTestTable FTable;
  TKDBRecordKeyRef FKeyRef;
  // Built on FKeyRef, which is declared before it and assigned only in SetUp.
  TKDBBTree FTree{FDatabase.PageManager(), FKeyRef};
  // Full keys of every row ever made; the model orders by them.
  std::map<std::pair<int32_t, uint16_t>, std::vector<uint8_t>> FFullKeys;
  // Orders entries through this fixture's FFullKeys.
  TModel FModel{TModelOrder{this}};
  int32_t FMaxDepth = 0;
  TBTreeWalk FLastWalk;
};

TEST_P(KDBBTreeRandomTest, TreeMatchesTheModelAfterEveryStep) {
  // A fixed seed per case makes a failing step reproducible.
  std::mt19937 random(20240 + static_cast<unsigned>(GetParam()));
  TModel committed{TModelOrder{this}};
  // Full keys of the rows in the model; used only by unique cases.
  std::set<std::vector<uint8_t>> usedKeys;
  int32_t nextRecord = 0;
  const int32_t steps = StepCount();
  for (int32_t step = 0; step < steps; ++step) {
    // Grow for the first half, shrink in the second, so that splits and merges both happen.
    const bool growing = step % 1000 < 600;
    const uint32_t dice = random() % 100;
    // An empty model forces an insert, since there is nothing to delete.
    if (FModel.empty() || dice < (growing ? 80u : 25u)) {
      std::vector<uint8_t> row = FTable.NewRow();
      Case().Fill(FTable, row, random);
      // A repeated key skips the whole step, including its checks and any commit or rollback that
      // falls on it.
      if (Case().UniqueKeys && !usedKeys.insert(FullKeyOf(row)).second) continue;
      // Three record IDs share each page number, at items 0, 30000 and 60000; record 7, for
      // example, gives page 2, item 30000.
      const std::pair<int32_t, uint16_t> id{nextRecord / 3, static_cast<uint16_t>(nextRecord % 3 * 30000)};
      ++nextRecord;
      // Row images and full keys are never erased, so rows that a rollback brings back can still
      // be ordered and their keys rebuilt.
      FTable.Rows[id] = row;
      FFullKeys[id] = FullKeyOf(row);
      FModel.insert(id);
      FTree.Insert(Session, KeyOf(row).data(), Reference(id.first, id.second).data());
    } else if (dice < 97) {
      auto victim = FModel.begin();
      std::advance(victim, random() % FModel.size());
      const std::pair<int32_t, uint16_t> id = *victim;
      const std::vector<uint8_t> key = KeyOf(FTable.Rows.at(id));
      const std::vector<uint8_t> reference = Reference(id.first, id.second);
      TKDBKeyPath path;
      // The leaf is found before the delete, because the delete may merge it away.
      ASSERT_TRUE(FTree.FindEntry(Session, key.data(), reference.data(), path)) << "step " << step;
      const int32_t leafPageNo = path.Last().PageNo;
      ASSERT_TRUE(FTree.Delete(Session, key.data(), reference.data())) << "step " << step;
      FModel.erase(id);
      // Frees the key for a later row.
      if (Case().UniqueKeys) usedKeys.erase(FullKeyOf(FTable.Rows.at(id)));
      CheckAgainstModel(step);
      CheckLeafFill(leafPageNo, step);
    } else {
      // Page -5, item 1 never belongs to an inserted row, so its delete must report nothing found
      // whatever key the row draws.
      std::vector<uint8_t> row = FTable.NewRow();
      Case().Fill(FTable, row, random);
      FTable.Rows[{-5, 1}] = row;
      ASSERT_FALSE(FTree.Delete(Session, KeyOf(row).data(), Reference(-5, 1).data())) << "step " << step;
    }
    CheckAgainstModel(step);
    // Stops at the first failure so that later steps do not pile up errors.
    if (HasFatalFailure() || HasFailure()) return;
    // Every 25 steps the tree checks its own structure, and a random probe is run through every
    // search condition.
    if (step % 25 == 0) {
      FTree.CheckIntegrity(Session);
      std::vector<uint8_t> probe = FTable.NewRow();
      Case().Fill(FTable, probe, random);
      CheckConditions(probe, step);
    }
    // Every 60th step ends a transaction. One time in three the changes are cancelled and the
    // model returns to the committed one; otherwise both tree and model are committed.
    if (step % 60 == 59) {
      if (random() % 3 == 0) {
        FDatabase.PageManager().CancelChanges(Session);
        FModel = committed;
      } else {
        FDatabase.PageManager().ApplyChanges(Session);
        committed = FModel;
      }
      CheckAgainstModel(step);
    }
  }
  FDatabase.PageManager().ApplyChanges(Session);
  // The random sequence must have reached three levels of pages.
  EXPECT_GE(FMaxDepth, 3) << "the sequence should have grown the tree to three levels";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KDBBTreeRandomTest, ::testing::Range<size_t>(0, RandomCases().size()),
                         [](const auto& info) {
                           std::string name = RandomCases()[info.param].Name;
                           // "13-character texts", for example, becomes "13_character_texts",
                           // because test names may only hold letters, digits and underscores.
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
