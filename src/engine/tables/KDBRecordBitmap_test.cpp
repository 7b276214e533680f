/*
 * Tests the record bitmap over a toy table that numbers rows ten a page, and over a real
 * multi-level index. The row test checks growth, counting, 1-based numbering, search in both
 * directions and dropping an index-based bitmap. The index tests fill bitmaps by key path and
 * check the round trip from position to record number and back, search from beyond the bitmap,
 * refusal of an unrepresentable path, and distinct over one and two key columns.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/btree/KDBBTreeTestSupport.h"
#include "KDBRaised.h"
#include "engine/tables/KDBRecordBitmap.h"

namespace {

// Ten rows a page, as a record manager numbers them.
class TTenPerPage : public TKDBPhysicalOrder {
 public:
  // Physical record number is page × 10 + slot, so {3, 9} is bit 39 and {1, 7} is bit 17.
  int64_t RecordIDToPhysicalRecNo(TKDBPageItemID id) const override { return int64_t(id.PageNo) * 10 + id.PageItemNo; }
  TKDBPageItemID PhysicalRecNoToRecordID(int64_t recNo) const override {
    return {static_cast<int32_t>(recNo / 10), static_cast<uint16_t>(recNo % 10)};
  }
  int32_t CurrentTableState() const override { return State; }
  int32_t State = 4;
};

TEST(KDBRecordBitmap, VisibleRowsAreNumberedAndFoundInPhysicalOrder) {
  TTenPerPage table;
  TKDBRecordBitmap bitmap(&table);
  // A new bitmap holds table state -1, which differs from the table's 4 until it is set.
  EXPECT_TRUE(bitmap.GetOutdated());
  bitmap.FTableState = 4;
  EXPECT_FALSE(bitmap.GetOutdated());

  for (const TKDBPageItemID id : {TKDBPageItemID{3, 2}, {1, 7}, {3, 9}, {2, 0}}) bitmap.ShowRecord(id);
  bitmap.HideRecord({2, 0});
  // Bit 39 is the highest shown, so the bitmap is 40 bits long. Hiding {2, 0} clears bit 20
  // without shrinking it.
  EXPECT_EQ(bitmap.GetSize(), 40);  // grown to reach page 3, slot 9
  EXPECT_EQ(bitmap.GetRecordCount(), 3);
  EXPECT_FALSE(bitmap.IsRecordVisible({2, 0}));
  EXPECT_FALSE(bitmap.IsRecordVisible({8, 0}));  // beyond the bitmap
  EXPECT_EQ(bitmap.GetRecNoByRecordID({8, 0}), -1);
  // Bits 17, 32 and 39 stay set, so {3, 2} at bit 32 ranks second.
  EXPECT_EQ(bitmap.GetRecNoByRecordID({3, 2}), 2);
  EXPECT_EQ(bitmap.GetRecordIDByRecNo(3), (TKDBPageItemID{3, 9}));

  TKDBPageItemID found;
  ASSERT_TRUE(bitmap.FindRecord(true, true, {}, found));
  EXPECT_EQ(found, (TKDBPageItemID{1, 7}));
  ASSERT_TRUE(bitmap.FindRecord(false, true, found, found));
  EXPECT_EQ(found, (TKDBPageItemID{3, 2}));
  ASSERT_TRUE(bitmap.FindRecord(true, false, {}, found));
  EXPECT_EQ(found, (TKDBPageItemID{3, 9}));
  // Bit 17 is the lowest set bit, so searching backward from it finds nothing.
  EXPECT_FALSE(bitmap.FindRecord(false, false, TKDBPageItemID{1, 7}, found));

  bitmap.FIndexBased = true;  // positions move with every change: showing a row drops the bitmap
  bitmap.FActive = true;
  bitmap.ShowRecord({0, 1});
  EXPECT_FALSE(bitmap.FActive);
  EXPECT_EQ(bitmap.GetSize(), 0);

  // Constructing over a null table raises 10425 with its message.
  EXPECT_EQ(KDBRaisedBy([] { TKDBRecordBitmap none(nullptr); }),
            (TKDBRaised{10425, "Nil pointer occured - Native error: 10425"}));
}

constexpr int32_t Session = TBTreeIndexedTable::Session;

TKDBPageItemID TenPerPageID(int32_t recNo) { return {recNo / 10, static_cast<uint16_t>(recNo % 10)}; }

// Rows (T STRING(10), N INTEGER), N = 0 .. count - 1 under the record ID TenPerPageID(N), in a
// multi-level index.
class KDBIndexBitmapTest : public ::testing::Test {
 protected:
  void Fill(const std::vector<std::string>& texts, const std::vector<std::string>& indexColumns) {
    FTable.AddField("T", aftString, 10);
    FTable.AddField("N", aftInteger);
    FTable.Layout();
    FIndex = &FTable.AddIndex(IndexOn(indexColumns));
    // Rows go in from the highest N down, but each still gets the record ID TenPerPageID(N).
    for (int32_t n = static_cast<int32_t>(texts.size()) - 1; n >= 0; --n) {
      std::vector<uint8_t> row = FTable.NewRow();
      FTable.SetText(row, 0, texts[size_t(n)]);
      FTable.Set(row, 1, n);
      FTable.Insert(TenPerPageID(n), row);
    }
    // At least two levels make positions carry several digits, so position numbers are not simply
    // entry counts.
    ASSERT_GE(WalkTree(FIndex->Tree(), Session).Depth, 2);
  }
  int32_t MaxEntries() const { return FIndex->GetMaxEntriesPerPage(); }
  // Every entry's position in index order, with the N of its row.
  std::vector<std::pair<TKDBKeyPath, int32_t>> Entries() {
    std::vector<std::pair<TKDBKeyPath, int32_t>> entries;
    TKDBKeyPath position;
    if (!FIndex->Tree().GetFirstPosition(Session, position)) return entries;
    do {
      TKDBKeyPath copy = position;
      entries.emplace_back(position, FTable.IntOf(FIndex->GetRecordIDByIndexPosition(Session, copy), 1));
    } while (FIndex->Tree().Next(Session, position, KDBErrFindRecordNoSibling));
    return entries;
  }
  // N of every row the bitmap shows, in the order its own search walks them.
  std::vector<int32_t> VisibleNs(const TKDBRecordBitmap& bitmap) {
    std::vector<int32_t> ns;
    if (!bitmap.FIndexBased) {
      TKDBPageItemID id;
      // The first call restarts, and each later call searches forward from the ID the previous
      // call found.
      for (bool restart = true; bitmap.FindRecord(restart, true, id, id); restart = false) ns.push_back(FTable.IntOf(id, 1));
      return ns;
    }
    TKDBKeyPath position;
    for (bool restart = true; bitmap.FindRecord(restart, true, MaxEntries(), position, position); restart = false)
      ns.push_back(FTable.IntOf(FIndex->GetRecordIDByIndexPosition(Session, position), 1));
    return ns;
  }

  TTenPerPage FPhysical;
  TBTreeIndexedTable FTable;
  TKDBBTreeRecordIndex* FIndex = nullptr;
};

TEST_F(KDBIndexBitmapTest, IndexPositionsRoundTripThroughRecordNumbers) {
  Fill(std::vector<std::string>(300, "x"), {"N"});
  TKDBRecordBitmap bitmap(&FPhysical);
  bitmap.FIndexBased = true;
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 300u);
  for (const auto& [position, n] : entries)
    if (n % 3 == 0) bitmap.ShowRecord(MaxEntries(), position);
  bitmap.HideRecord(MaxEntries(), entries[3].first);  // N = 3 goes again
  // Taking N = 3 away again leaves 99.
  EXPECT_EQ(bitmap.GetRecordCount(), 99);

  int64_t recNo = 0;
  for (const auto& [position, n] : entries) {
    const bool shown = n % 3 == 0 && n != 3;
    ASSERT_EQ(bitmap.IsRecordVisible(MaxEntries(), position), shown) << n;
    if (!shown) continue;
    // The index is on N, so bit order is N order and the shown rows are numbered 1, 2, … as they
    // come.
    ASSERT_EQ(bitmap.GetRecNoByIndexPos(MaxEntries(), position), ++recNo) << n;
    TKDBKeyPath back;
    bitmap.GetIndexPosByRecNo(MaxEntries(), recNo, back);
    // The position from the record number has no pages, so resolving it through the index is what
    // proves it names the same row.
    ASSERT_EQ(FTable.IntOf(FIndex->GetRecordIDByIndexPosition(Session, back), 1), n);
  }
  // The last entry (N = 299) lies beyond the highest bit shown.
  EXPECT_EQ(bitmap.GetRecNoByIndexPos(MaxEntries(), entries.back().first), -1);

  std::vector<int32_t> expected;
  for (int32_t n = 0; n < 300; n += 3)
    if (n != 3) expected.push_back(n);
  EXPECT_EQ(VisibleNs(bitmap), expected);
  TKDBKeyPath found;
  ASSERT_TRUE(bitmap.FindRecord(true, false, MaxEntries(), {}, found));
  EXPECT_EQ(FTable.IntOf(FIndex->GetRecordIDByIndexPosition(Session, found), 1), 297);
  // Backward from beyond the bitmap falls back to a restart and finds the highest set bit.
  EXPECT_TRUE(bitmap.FindRecord(false, false, MaxEntries(), entries.back().first, found)) << "from beyond the bitmap";
  EXPECT_EQ(FTable.IntOf(FIndex->GetRecordIDByIndexPosition(Session, found), 1), 297);
  // N = 0 is the lowest shown entry, so nothing lies before it.
  EXPECT_FALSE(bitmap.FindRecord(false, false, MaxEntries(), entries.front().first, found));

  TKDBKeyPath deep;
  // Five levels of 301 in base 401 reach past 401⁴, about 2.6e10, far beyond any int32 bit.
  for (int32_t level = 0; level < 5; ++level) deep.AddItem(-1, 300, 0);
  EXPECT_EQ(KDBRaisedBy([&] { bitmap.IsRecordVisible(400, deep); }).Code, 10712);
}

TEST_F(KDBIndexBitmapTest, DistinctKeepsTheFirstVisibleRowOfEachKey) {
  // Index (T, N): rows of one text follow each other by N.
  std::vector<std::string> texts;
  const char* words[] = {"čaj", "cukr", "chata", "hrad", "čáp", "dům"};
  // 7 ≡ 1 mod 6, so text n is words[n % 6] and each text recurs every six rows.
  for (int32_t n = 0; n < 240; ++n) texts.push_back(words[(n * 7) % 6]);
  Fill(texts, {"T", "N"});
  // n < 12 hides the first two rows of every text, so the first visible row of a text is never its
  // first row.
  const auto hidden = [](int32_t n) { return n % 4 == 1 || n < 12; };  // the first rows of every text among them
  const struct {
    bool IndexBased;
    int32_t DistinctFieldCount;
  } cases[] = {{false, 1}, {true, 1}, {false, 2}, {true, 2}};
  for (const auto& c : cases) {
    TKDBRecordBitmap bitmap(&FPhysical);
    bitmap.FIndexBased = c.IndexBased;
    std::map<std::string, int32_t> firstVisible;
    std::vector<int32_t> allVisible;
    for (const auto& [position, n] : Entries()) {
      if (hidden(n)) continue;
      if (c.IndexBased) {
        bitmap.ShowRecord(MaxEntries(), position);
      } else {
        bitmap.ShowRecord(TenPerPageID(n));
      }
      // Entries come in index order (T, then N), so emplace keeps the smallest visible N of each
      // text.
      firstVisible.emplace(texts[size_t(n)], n);
      allVisible.push_back(n);
    }
    FIndex->ApplyDistinctToRecordBitmap(Session, bitmap, c.DistinctFieldCount);
    std::vector<int32_t> visible = VisibleNs(bitmap);
    std::set<int32_t> expected;
    for (const auto& [text, n] : firstVisible) expected.insert(n);
    // Over both columns every key is unique, so distinct keeps every visible row.
    if (c.DistinctFieldCount == 2) expected = std::set<int32_t>(allVisible.begin(), allVisible.end());
    EXPECT_EQ(std::set<int32_t>(visible.begin(), visible.end()), expected)
        << (c.IndexBased ? "by position, " : "by row, ") << c.DistinctFieldCount << " columns";
  }
}

}  // namespace
