/*
 * Checks that key-condition searches on a record index return the expected rows, starting either
 * from a restart or from a cursor's row, in both directions, on ascending, descending and text
 * columns, and that misuse raises the expected codes. Walk drives a search call by call and
 * collects every row it returns, while TConditions keeps the key images the conditions point at
 * alive for the whole test. Range estimates are checked to stay within the table and near the true
 * count, and index positions are checked to lead back to their rows. A final test compares random
 * searches on a two-column index with many equal keys against a sorted model of the rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <random>
#include <string>

#include "KDBBTreeTestSupport.h"
#include "KDBRaised.h"
#include "engine/btree/KDBBTreeRecordIndex.h"

namespace {

constexpr int32_t Session = TBTreeIndexedTable::Session;

// Key conditions over row images the fixture keeps alive.
class TConditions {
 public:
  // The conditions point at the stored images. A deque keeps earlier elements in place as new ones
  // are added, so every pointer handed out stays valid, where a vector could move them.
  const TKDBIndexKeyCondition* Add(TKDBSearchCondition condition, std::vector<uint8_t> key, int32_t keyFieldCount = 1,
                                   bool partialCompare = false) {
    const std::vector<uint8_t>& stored = FKeys.emplace_back(std::move(key));
    return &FConditions.emplace_back(TKDBIndexKeyCondition{condition, stored.data(), keyFieldCount, partialCompare});
  }

 private:
  std::deque<std::vector<uint8_t>> FKeys;
  std::deque<TKDBIndexKeyCondition> FConditions;
};

// Every row a search finds, from a restart or from the cursor's row, to its end.
std::vector<TKDBPageItemID> Walk(TKDBBTreeRecordIndex& index, const TKDBIndexKeyCondition* start,
                                 const TKDBIndexKeyCondition* end, bool goForward,
                                 std::optional<TKDBPageItemID> cursorRow = {}, const uint8_t* cursorImage = nullptr) {
  TKDBIndexSearchInfo search;
  TKDBPageItemID id = cursorRow.value_or(TKDBPageItemID{});
  std::vector<TKDBPageItemID> found;
  // restart is true only on the first call and only when there is no cursor row. id carries the
  // cursor's row in and each found row out, and the loop ends at the first call that returns
  // false.
  for (bool restart = !cursorRow; index.FindRecord(Session, restart, search, id, cursorImage, end, start, goForward);
       restart = false)
    found.push_back(id);
  return found;
}

std::vector<int32_t> Span(int32_t from, int32_t to) {
  std::vector<int32_t> ns;
  // Counts inclusively at both ends and counts down when from exceeds to, so Span(3, 0) gives 3,
  // 2, 1, 0.
  for (int32_t n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1) ns.push_back(n);
  return ns;
}

// Rows (N INTEGER, T STRING(20)) with N unique, indexes on N, on N descending and on T.
class KDBRecordIndexSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FTable.AddField("N", aftInteger);
    FTable.AddField("T", aftString, 20);
    FTable.Layout();
    TKDBIndexDef descending = IndexOn({"N"});
    // The descending index orders N from 199 down to 0, as the whole-index walk in the first test
    // expects.
    descending.Column(0).FDescending = true;
    FByN = &FTable.AddIndex(IndexOn({"N"}));
    FByNDescending = &FTable.AddIndex(descending);
    FByT = &FTable.AddIndex(IndexOn({"T"}));
  }

  std::vector<uint8_t> Row(int32_t n, const std::string& text = "") const {
    std::vector<uint8_t> row = FTable.NewRow();
    FTable.Set(row, 0, n);
    // An empty text leaves T as NewRow made it.
    if (!text.empty()) FTable.SetText(row, 1, text);
    return row;
  }
  // Places seven items on each page, starting at page 3, so n = 10 gives page 4, item 3, and each
  // n from 0 upward gets its own ID.
  static TKDBPageItemID IDOf(int32_t n) { return {n / 7 + 3, static_cast<uint16_t>(n % 7)}; }
  // Rows N = 0 .. count - 1 in a random order, T = Texts[N] where given.
  void InsertRows(int32_t count, const std::vector<std::string>& texts = {}) {
    std::vector<int32_t> ns = Span(0, count - 1);
    // A fixed seed gives the same insert order on every run.
    std::shuffle(ns.begin(), ns.end(), std::mt19937(5));
    for (const int32_t n : ns)
      FTable.Insert(IDOf(n), Row(n, n < static_cast<int32_t>(texts.size()) ? texts[size_t(n)] : ""));
  }
  std::vector<int32_t> NsOf(const std::vector<TKDBPageItemID>& ids) const {
    std::vector<int32_t> ns;
    for (const TKDBPageItemID id : ids) ns.push_back(FTable.IntOf(id, 0));
    return ns;
  }
  std::vector<std::string> TextsOf(const std::vector<TKDBPageItemID>& ids) const {
    std::vector<std::string> texts;
    for (const TKDBPageItemID id : ids) texts.push_back(FTable.TextOf(id, 1));
    return texts;
  }
  const TKDBIndexKeyCondition* N(TKDBSearchCondition condition, int32_t n) { return FConditions.Add(condition, Row(n)); }
  const TKDBIndexKeyCondition* T(TKDBSearchCondition condition, const std::string& text, bool partial) {
    // N is 0 in the key image, since only T counts for the index on T.
    return FConditions.Add(condition, Row(0, text), 1, partial);
  }

  TBTreeIndexedTable FTable;
  TKDBBTreeRecordIndex* FByN = nullptr;
  TKDBBTreeRecordIndex* FByNDescending = nullptr;
  TKDBBTreeRecordIndex* FByT = nullptr;
  TConditions FConditions;
};

TEST_F(KDBRecordIndexSearchTest, WalksFromTheStartToTheEndInEitherDirection) {
  InsertRows(200);
  // Requiring at least two levels makes the walks cross from page to page.
  ASSERT_GE(WalkTree(FByN->Tree(), Session).Depth, 2);
  // In the descending index the conditions follow that index's order, so greater than 195 reaches
  // the values below 195.
  const struct {
    const char* Name;
    bool Descending;
    const TKDBIndexKeyCondition* Start;
    const TKDBIndexKeyCondition* End;
    bool GoForward;
    std::vector<int32_t> Expected;
  } cases[] = {
      {"equality alone", false, N(scEqual, 77), nullptr, true, {77}},
      {"equality alone backward", false, N(scEqual, 77), nullptr, false, {77}},
      {"missing key", false, N(scEqual, 500), nullptr, true, {}},
      {"at or above, to the last row", false, N(scGreaterEqual, 195), nullptr, true, Span(195, 199)},
      {"below, from the first row", false, N(scLower, 4), nullptr, true, Span(0, 3)},
      {"at or below, backward", false, N(scLowerEqual, 3), nullptr, false, Span(3, 0)},
      {"above the largest key", false, N(scGreater, 199), nullptr, true, {}},
      {"range", false, N(scGreater, 40), N(scLowerEqual, 52), true, Span(41, 52)},
      {"range backward", false, N(scLower, 52), N(scGreaterEqual, 40), false, Span(51, 40)},
      {"end before the start", false, N(scGreaterEqual, 60), N(scLower, 50), true, {}},
      {"an end without a start is no end", false, nullptr, N(scLowerEqual, 5), false, Span(199, 0)},
      {"descending: values below 195 down to 190", true, N(scGreater, 195), N(scLowerEqual, 190), true, Span(194, 190)},
      {"descending backward", true, N(scLowerEqual, 190), N(scGreater, 195), false, Span(190, 194)},
      {"descending: at or above in its order", true, N(scGreaterEqual, 3), nullptr, true, Span(3, 0)},
  };
  for (const auto& c : cases) {
    TKDBBTreeRecordIndex& index = c.Descending ? *FByNDescending : *FByN;
    EXPECT_EQ(NsOf(Walk(index, c.Start, c.End, c.GoForward)), c.Expected) << c.Name;
  }
  // Without a start condition a restart walks the whole index.
  EXPECT_EQ(NsOf(Walk(*FByNDescending, nullptr, nullptr, true)), Span(199, 0));
}

TEST_F(KDBRecordIndexSearchTest, ContinuesFromTheCursorsRow) {
  InsertRows(200);
  // The cursor's row image is built from its N, so the index can find the cursor's entry by key.
  const auto from = [&](int32_t cursorN, const TKDBIndexKeyCondition* start, const TKDBIndexKeyCondition* end,
                        bool goForward) {
    const std::vector<uint8_t> image = Row(cursorN);
    return NsOf(Walk(*FByN, start, end, goForward, IDOf(cursorN), image.data()));
  };
  const auto* start = N(scGreaterEqual, 100);
  const auto* end = N(scLowerEqual, 110);
  // A cursor before the start makes the walk begin at the start; a cursor on the start or inside
  // the range makes it go on after the cursor's row; a cursor past the end finds nothing.
  EXPECT_EQ(from(20, start, end, true), Span(100, 110)) << "row before the start";
  EXPECT_EQ(from(100, start, end, true), Span(101, 110)) << "row on the start";
  EXPECT_EQ(from(105, start, end, true), Span(106, 110)) << "row inside the range";
  EXPECT_EQ(from(150, start, end, true), std::vector<int32_t>{}) << "row past the end";
  const auto* top = N(scLowerEqual, 110);
  const auto* bottom = N(scGreaterEqual, 100);
  EXPECT_EQ(from(180, top, bottom, false), Span(110, 100)) << "backward, row before the start";
  EXPECT_EQ(from(105, top, bottom, false), Span(104, 100)) << "backward, row inside the range";
  // With no conditions the walk goes on after the cursor's row to the last row.
  EXPECT_EQ(from(196, nullptr, nullptr, true), Span(197, 199)) << "no conditions";
  // A row the index does not hold ends the search.
  const std::vector<uint8_t> stranger = Row(105);
  // Record IDs of the 200 rows run from page 3 to page 31 (199 / 7 + 3), so page 90 names no row,
  // even though its image holds N = 105.
  EXPECT_TRUE(Walk(*FByN, start, end, true, TKDBPageItemID{90, 0}, stranger.data()).empty());
}

TEST_F(KDBRecordIndexSearchTest, PartialKeysFindCzechTextsByPrefix) {
  // čajník appears twice, so equal keys show up in the results.
  const std::vector<std::string> words = {"čaj", "čajník", "cukr", "chata", "hrad", "chleba", "čáp", "čajovna", "dům",
                                          "Žatec", "zámek", "hrách", "chlév", "cukrárna", "dýně", "čajník"};
  InsertRows(static_cast<int32_t>(words.size()), words);
  // With prefix comparing and no end, a start matches every text its key begins, both copies of
  // čajník included; without prefix comparing only the whole text matches.
  const struct {
    const TKDBIndexKeyCondition* Start;
    bool GoForward;
    std::vector<std::string> Expected;
  } cases[] = {
      {T(scEqual, "čaj", true), true, {"čaj", "čajník", "čajník", "čajovna"}},
      {T(scEqual, "čaj", false), true, {"čaj"}},
      {T(scEqual, "ch", true), false, {"chlév", "chleba", "chata"}},  // "ch" sorts after "h"
      {T(scEqual, "hr", true), true, {"hrad", "hrách"}},
      {T(scEqual, "cukr", true), true, {"cukr", "cukrárna"}},
      {T(scEqual, "Ž", true), true, {"Žatec"}},
      {T(scEqual, "ž", true), true, {}},  // the column minds the case
      {T(scEqual, "x", true), true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextsOf(Walk(*FByT, c.Start, nullptr, c.GoForward)), c.Expected) << c.Start->KeyRecordBuffer;
  // The start condition says whether texts compare by prefix, for the end too: the end stops
  // after the last text "čajn" begins.
  EXPECT_EQ(TextsOf(Walk(*FByT, T(scGreaterEqual, "čaj", true), T(scLowerEqual, "čajn", false), true)),
            (std::vector<std::string>{"čaj", "čajník", "čajník"}));
}

TEST_F(KDBRecordIndexSearchTest, RefusesToRestartOrTurnAStartedSearch) {
  InsertRows(10);
  TKDBIndexSearchInfo search;
  TKDBPageItemID id;
  // The first call starts the search with a restart, which later calls may not repeat.
  ASSERT_TRUE(FByN->FindRecord(Session, true, search, id, nullptr, nullptr, N(scGreater, 3), true));
  EXPECT_EQ(KDBRaisedBy([&] { FByN->FindRecord(Session, true, search, id, nullptr, nullptr, N(scGreater, 3), true); }),
            (TKDBRaised{20078, "Index error: invalid params - Native error: 20078"}));
  // A change of direction is refused even without a restart.
  EXPECT_EQ(KDBRaisedBy([&] { FByN->FindRecord(Session, false, search, id, nullptr, nullptr, N(scGreater, 3), false); }).Code,
            20716);
  FByT->DropIndex(Session);
  const auto* any = T(scEqual, "a", false);
  // The root check runs before the started checks, so the dropped index is reported rather than
  // the search already started on FByN.
  EXPECT_EQ(KDBRaisedBy([&] { FByT->FindRecord(Session, true, search, id, nullptr, nullptr, any, true); }).Code, 20710);
  EXPECT_EQ(KDBRaisedBy([&] { FByT->GetApproxRangeRecordCount(Session, *any, *any, 10); }),
            (TKDBRaised{20125, "Invalid page number - Native error: 20125"}));
}

TEST_F(KDBRecordIndexSearchTest, RangeEstimatesStayWithinTheTableAndNearTheTruth) {
  InsertRows(1000);
  // Requiring at least three levels makes each estimate combine position shares from several
  // levels.
  ASSERT_GE(WalkTree(FByN->Tree(), Session).Depth, 3);
  // For the two equality conditions CompareConditions gives 0, so the second is taken as the lower
  // bound. The crossing bounds give a negative share that the clamp turns into 0.
  const struct {
    const TKDBIndexKeyCondition* Lower;
    const TKDBIndexKeyCondition* Upper;
    int64_t Truth;
  } cases[] = {
      {N(scGreaterEqual, 200), N(scLower, 400), 200},
      {N(scGreater, 0), N(scLowerEqual, 999), 999},
      {N(scGreaterEqual, 500), N(scLowerEqual, 520), 21},
      {N(scEqual, 700), N(scEqual, 700), 1},
      {N(scGreaterEqual, 600), N(scLowerEqual, 400), 0},  // bounds crossing
      {N(scGreater, 5000), N(scLowerEqual, 9999), 0},     // the lower bound finds nothing
      {N(scGreaterEqual, 0), N(scLower, -5), 0},          // the upper bound finds nothing
  };
  for (const auto& c : cases) {
    // The order the two come in does not matter.
    for (const auto& [first, second] : {std::pair{c.Lower, c.Upper}, std::pair{c.Upper, c.Lower}}) {
      const int64_t estimate = FByN->GetApproxRangeRecordCount(Session, *first, *second, 1000);
      EXPECT_GE(estimate, 0);
      EXPECT_LE(estimate, 1000);
      // Each level reads a position as if its pages were equally full; they are between half
      // and wholly full.
      EXPECT_NEAR(static_cast<double>(estimate), static_cast<double>(c.Truth), 50.0) << c.Truth;
      // When nothing lies in the range, the estimate must be exactly 0 and not merely small.
      if (c.Truth == 0) {
        EXPECT_EQ(estimate, 0);
      }
    }
  }
}

TEST_F(KDBRecordIndexSearchTest, ComparesRowsAndConditionsInTheIndexOrder) {
  // The descending index reverses the order of N, so 1 comes after 2.
  EXPECT_EQ(FByNDescending->CompareRecordBuffersByIndex(Row(1).data(), Row(2).data(), 1), 1);
  EXPECT_EQ(FByN->CompareRecordBuffersByIndex(Row(1).data(), Row(2).data(), 1), -1);
  // Only N is indexed, so the difference in T does not count.
  EXPECT_EQ(FByN->CompareRecordBuffersByIndex(Row(2, "a").data(), Row(2, "b").data(), 1), 0);
  EXPECT_EQ(FByN->CompareRecordBuffersByIndex(Row(1).data(), Row(2).data(), 0), 0);  // no columns compared
  // Only the kind of the first condition decides the result; the second condition is the same
  // every time.
  const struct {
    TKDBSearchCondition First;
    int Expected;
  } conditions[] = {{scGreater, -1}, {scGreaterEqual, -1}, {scLower, 1}, {scLowerEqual, 1}, {scEqual, 0}, {scNone, 0}};
  for (const auto& c : conditions)
    EXPECT_EQ(TKDBBTreeRecordIndex::CompareConditions(*N(c.First, 1), *N(scEqual, 1)), c.Expected) << int(c.First);
}

TEST_F(KDBRecordIndexSearchTest, PositionsLeadBackToTheirRows) {
  InsertRows(200);
  TKDBKeyPath position;
  ASSERT_TRUE(FByN->Tree().GetFirstPosition(Session, position));
  int32_t expected = 0;
  do {
    // A position with its entry numbers alone, as a bitmap holds it.
    TKDBKeyPath numbers;
    // Round-trips the path through its bitmap record number, which keeps only the entry numbers;
    // GetRecordIDByIndexPosition then fills the page numbers in again.
    numbers.FillItemsByBitmapRecNo(position.GetBitmapRecNoByIndexPosition(FByN->GetMaxEntriesPerPage()),
                                   FByN->GetMaxEntriesPerPage());
    // Keys ascend from 0, so the k-th entry holds N = k.
    ASSERT_EQ(FTable.IntOf(FByN->GetRecordIDByIndexPosition(Session, numbers), 0), expected);
    ASSERT_EQ(TKDBBTreeRecordIndex::CompareRecordPositionsInIndex(numbers, position), 0);
    ++expected;
  } while (FByN->Tree().Next(Session, position, KDBErrFindRecordNoSibling));
  EXPECT_EQ(expected, 200);

  // The path now ends on the last entry of a leaf, and entry number 999 lies past that leaf's
  // entries.
  position.Items[size_t(position.Count - 1)].EntryNo = 999;
  EXPECT_EQ(KDBRaisedBy([&] { FByN->GetRecordIDByIndexPosition(Session, position); }).Code, 20715);
  position.DeleteLastItem();  // ends on a node
  EXPECT_EQ(KDBRaisedBy([&] { FByN->GetRecordIDByIndexPosition(Session, position); }).Code, 20715);
}

// A two-column index with many equal keys: every search agrees with a sorted list of the rows.
TEST(KDBRecordIndexSearchRandom, WalksAgreeWithTheRowsInOrder) {
  TBTreeIndexedTable table;
  table.AddField("A", aftInteger);
  table.AddField("B", aftInteger);
  table.Layout();
  TKDBBTreeRecordIndex& index = table.AddIndex(IndexOn({"A", "B"}));
  struct TModelRow {
    int32_t A, B;
    TKDBPageItemID ID;
  };
  std::vector<TModelRow> model;
  std::mt19937 random(11);
  const auto row = [&](int32_t a, int32_t b) {
    std::vector<uint8_t> image = table.NewRow();
    table.Set(image, 0, a);
    table.Set(image, 1, b);
    return image;
  };
  for (int32_t i = 0; i < 600; ++i) {
    // Item numbers come from the loop counter, so every ID differs even when page numbers repeat.
    const TKDBPageItemID id{static_cast<int32_t>(random() % 5000), static_cast<uint16_t>(i)};
    // A takes 6 values and B takes 12, so the 600 rows share 72 keys and the runs of equal keys
    // are long.
    model.push_back({static_cast<int32_t>(random() % 6), static_cast<int32_t>(random() % 12), id});
    table.Insert(id, row(model.back().A, model.back().B));
  }
  // The model is sorted in the index's order: by A, then by B, then by record ID for equal keys.
  std::sort(model.begin(), model.end(), [](const TModelRow& x, const TModelRow& y) {
    if (x.A != y.A) return x.A < y.A;
    if (x.B != y.B) return x.B < y.B;
    return KDBCompareRecordID(x.ID, y.ID) < 0;
  });
  ASSERT_GE(WalkTree(index.Tree(), Session).Depth, 3);

  struct TModelCondition {
    TKDBSearchCondition Condition;
    int32_t A, B, FieldCount;
    bool Holds(const TModelRow& r) const {
      // Computes the row's order against the condition's key. With FieldCount 1 only A counts, so
      // for the key (2, 5) the row (2, 9) gives 0.
      const int order = r.A != A ? (r.A < A ? -1 : 1) : FieldCount == 1 || r.B == B ? 0 : (r.B < B ? -1 : 1);
      switch (Condition) {
        case scEqual: return order == 0;
        case scLower: return order < 0;
        case scGreater: return order > 0;
        case scLowerEqual: return order <= 0;
        // Any other condition counts as at or above.
        default: return order >= 0;
      }
    }
  };
  const auto randomCondition = [&] {
    // A runs from -1 to 6 and B from -1 to 12, reaching just past the stored keys on both sides,
    // and FieldCount is 1 or 2.
    return TModelCondition{static_cast<TKDBSearchCondition>(1 + random() % 5), static_cast<int32_t>(random() % 8) - 1,
                           static_cast<int32_t>(random() % 14) - 1, static_cast<int32_t>(1 + random() % 2)};
  };
  // The entries of the model between the first satisfying From and the last satisfying To in
  // the direction of the walk, after the cursor's entry when it lies beyond From's.
  const auto expected = [&](const TModelCondition* start, const TModelCondition* end, bool goForward,
                            std::optional<size_t> cursor) {
    const auto n = static_cast<int64_t>(model.size());
    const int64_t step = goForward ? 1 : -1;
    const auto firstHolding = [&](const TModelCondition& c, bool forward) -> std::optional<int64_t> {
      for (int64_t i = forward ? 0 : n - 1; i >= 0 && i < n; i += forward ? 1 : -1)
        if (c.Holds(model[size_t(i)])) return i;
      return {};
    };
    // Without a start, the walk covers the whole model.
    std::optional<int64_t> from = goForward ? 0 : n - 1;
    std::optional<int64_t> to = goForward ? n - 1 : 0;
    if (start) {
      from = firstHolding(*start, goForward);
      // The end, or the start's own range, is found from the far side, just as FindRecord looks
      // for its end path.
      to = firstHolding(end ? *end : *start, !goForward);
    }
    // The cursor counts when there is no start or when it lies at or beyond the start in walk
    // direction, and its row is then skipped. A start found nowhere leaves from empty, so nothing
    // is expected.
    if (cursor && (!start || (from && (static_cast<int64_t>(*cursor) - *from) * step >= 0)))
      from = static_cast<int64_t>(*cursor) + step;
    std::vector<TKDBPageItemID> ids;
    if (!from || !to) return ids;
    // Stops when i passes to in walk direction, so a to lying before from gives nothing.
    for (int64_t i = *from; i >= 0 && i < n && (*to - i) * step >= 0; i += step) ids.push_back(model[size_t(i)].ID);
    return ids;
  };
  TConditions conditions;
  const auto toKey = [&](const TModelCondition& c) {
    return conditions.Add(c.Condition, row(c.A, c.B), c.FieldCount);
  };
  for (int32_t trial = 0; trial < 400; ++trial) {
    const TModelCondition start = randomCondition();
    const TModelCondition end = randomCondition();
    // Every tenth trial has no start. An end is given only together with a start, because an end
    // alone is ignored.
    const bool hasStart = trial % 10 != 0;
    const bool hasEnd = hasStart && random() % 2 == 0;
    const bool goForward = random() % 2 == 0;
    std::optional<size_t> cursor;
    if (random() % 2 == 0) cursor = random() % model.size();
    // Without a cursor the image is never read, since Walk then restarts.
    const std::vector<uint8_t> cursorImage = cursor ? row(model[*cursor].A, model[*cursor].B) : std::vector<uint8_t>{};
    const auto found = Walk(index, hasStart ? toKey(start) : nullptr, hasEnd ? toKey(end) : nullptr, goForward,
                            cursor ? std::optional(model[*cursor].ID) : std::nullopt, cursorImage.data());
    // Stops at the first trial that disagrees and prints that trial.
    ASSERT_EQ(found, expected(hasStart ? &start : nullptr, hasEnd ? &end : nullptr, goForward, cursor))
        << "trial " << trial << (goForward ? " forward" : " backward") << " start " << int(start.Condition) << " ("
        << start.A << ", " << start.B << ")/" << start.FieldCount << " end " << int(end.Condition) << " (" << end.A
        << ", " << end.B << ")/" << end.FieldCount << (cursor ? " from the cursor's row" : "");
  }
}

}  // namespace
