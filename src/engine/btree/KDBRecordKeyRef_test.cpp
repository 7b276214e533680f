/*
 * Tests how TKDBRecordKeyRef lays out and compares the keys of table indexes. Each test lays out a
 * TBTreeTestTable, builds an index definition with IndexOn, assigns it to a key reference, then
 * makes short or full keys from rows and compares them. MakeShortKeyFromRecordBuffer also records
 * its row as the probe's source, so the order in which keys are built matters wherever a
 * comparison falls back to full values. For that fallback, stored rows sit in FTable.Rows under
 * record IDs and are reached through 6-byte references. The last two tests cover page-number keys
 * and the ordering of references.
 */
#include "engine/btree/KDBRecordKeyRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "KDBRaised.h"
#include "KDBBTreeTestSupport.h"
#include "engine/base/KDBLittleEndian.h"

namespace {

// A table with one column, and short keys of its values built by a one-column index.
class KDBRecordKeyRefTest : public ::testing::Test {
 protected:
  // Lays out a one-column table "V" and assigns a one-column index over it; maxIndexedSize is the
  // byte limit past which text is cut in the short key.
  void Build(TKDBAdvancedFieldType type, int32_t size = 0, bool descending = false, bool caseInsensitive = false,
             int32_t maxIndexedSize = 20) {
    FTable.AddField("V", type, size);
    FTable.Layout();
    TKDBIndexDef def = IndexOn({"V"}, maxIndexedSize);
    def.Column(0).FDescending = descending;
    def.Column(0).FCaseInsensitive = caseInsensitive;
    FKeyRef.Assign(def, &FTable);
  }

  std::vector<uint8_t> KeyOf(const std::vector<uint8_t>& row) {
    // The buffer comes from the key reference, so its size is FShortKeySize.
    std::vector<uint8_t> key = FKeyRef.AllocShortKeyBuffer();
    FKeyRef.MakeShortKeyFromRecordBuffer(row.data(), key.data());
    return key;
  }

  std::vector<uint8_t> Row(const std::function<void(std::vector<uint8_t>&)>& fill) {
    std::vector<uint8_t> row = FTable.NewRow();
    fill(row);
    return row;
  }

  int Compare(const std::vector<uint8_t>& row1, const std::vector<uint8_t>& row2) {
    // key2 is built first so that row1, built last, is the row the key reference keeps as the
    // probe's source.
    const std::vector<uint8_t> key2 = KeyOf(row2);
    const std::vector<uint8_t> key1 = KeyOf(row1);
    return FKeyRef.CompareShortKeys(key1.data(), key2.data(), nullptr, nullptr, 0, false);
  }

  TBTreeTestTable FTable;
  TKDBRecordKeyRef FKeyRef;
};

TEST_F(KDBRecordKeyRefTest, LayoutFollowsTheColumnsAndCutsLongTexts) {
  FTable.AddField("ID", aftInteger);
  FTable.AddField("NAME", aftString, 100);
  FTable.AddField("WIDE", aftWideString, 5);
  FTable.AddField("WHEN", aftDateTime);
  FTable.Layout();
  // The lower-case "name" still finds the field NAME (FieldNo 1 below), so column names match
  // regardless of case.
  TKDBIndexDef def = IndexOn({"name", "ID", "WIDE", "WHEN"}, 20);
  FKeyRef.Assign(def, &FTable);

  ASSERT_EQ(FKeyRef.GetPartCount(), 4);
  const auto& name = FKeyRef.Parts[0];
  EXPECT_EQ(name.FieldNo, 1);
  // 102 is the marker byte plus the field's whole memory image for a 100-character text.
  EXPECT_EQ(name.FullSize, 102);
  EXPECT_EQ(name.ShortSize, 23);  // 20 bytes kept, the marker and two added bytes
  EXPECT_EQ(name.AddedSize, 2);
  EXPECT_EQ(name.DataType, bftVarchar);
  const auto& id = FKeyRef.Parts[1];
  // Short and full offsets differ because the NAME column before it takes 23 bytes in the short
  // key but 102 in the full key.
  EXPECT_EQ(id.OffsetInShortKeyBuffer, 23);
  EXPECT_EQ(id.OffsetInFullKeyBuffer, 102);
  EXPECT_EQ(id.ShortSize, 5);
  EXPECT_EQ(id.AddedSize, 0);
  // The 5-character wide text has a 12-byte image, under the 20-byte limit, so it is kept whole:
  // 12 + 1 marker = 13, with no added bytes.
  EXPECT_EQ(FKeyRef.Parts[2].ShortSize, 13);  // 12 bytes of wide text fit under 20
  // 8-byte date-time image plus the marker.
  EXPECT_EQ(FKeyRef.Parts[3].ShortSize, 9);
  EXPECT_EQ(FKeyRef.FShortKeySize, 23 + 5 + 13 + 9);
  EXPECT_EQ(FKeyRef.FFullKeySize, 102 + 5 + 13 + 9);
  EXPECT_EQ(FKeyRef.FCompareFieldCount, 4);
  EXPECT_EQ(FKeyRef.FReferenceSize, 6);
  // The short key is not the full key, because NAME is cut.
  EXPECT_FALSE(FKeyRef.ShortKeyIsFullKey());
}

TEST_F(KDBRecordKeyRefTest, RefusesMissingAndBlobColumnsAndMissingTables) {
  FTable.AddField("ID", aftInteger);
  FTable.AddField("DATA", aftBlob);
  FTable.Layout();
  EXPECT_EQ(KDBRaisedBy([&] { FKeyRef.Assign(IndexOn({"NOPE"}), &FTable); }), (TKDBRaised{20043, "Cannot find index field 'NOPE' - Native error: 20043"}));
  EXPECT_EQ(KDBRaisedBy([&] { FKeyRef.Assign(IndexOn({"DATA"}), &FTable); }), (TKDBRaised{20295, "Cannot index BLOB field 'DATA'. Direct indexing of BLOB fields is not supported yet, please use "
                 "CAST(blob_field, string) function to convert BLOB field to a string expression before indexing. - "
                 "Native error: 20295"}));
  EXPECT_EQ(KDBRaisedBy([&] { FKeyRef.Assign(IndexOn({"ID"}), nullptr); }), (TKDBRaised{20044, "Pointer is nil - Native error: 20044"}));
  // The table has fields, but its key source reports none, which gives error 20045 instead of
  // 20044.
  struct TNoFields : TBTreeTestTable {
    const TKDBFieldDefs* KeyFieldDefs() const override { return nullptr; }
  } noFields;
  EXPECT_EQ(KDBRaisedBy([&] { FKeyRef.Assign(IndexOn({"ID"}), &noFields); }), (TKDBRaised{20045, "Pointer is nil - Native error: 20045"}));
}

// One case per column type: a lower and a higher value.
struct TOrderCase {
  const char* Name;
  TKDBAdvancedFieldType Type;
  int32_t Size;
  std::function<void(TBTreeTestTable&, std::vector<uint8_t>&)> Lower;
  std::function<void(TBTreeTestTable&, std::vector<uint8_t>&)> Higher;
};

template <typename T>
std::function<void(TBTreeTestTable&, std::vector<uint8_t>&)> Value(T value) {
  return [value](TBTreeTestTable& table, std::vector<uint8_t>& row) { table.Set(row, 0, value); };
}

std::function<void(TBTreeTestTable&, std::vector<uint8_t>&)> Text(const std::string& text) {
  return [text](TBTreeTestTable& table, std::vector<uint8_t>& row) { table.SetText(row, 0, text); };
}

std::function<void(TBTreeTestTable&, std::vector<uint8_t>&)> Wide(const std::u16string& text) {
  return [text](TBTreeTestTable& table, std::vector<uint8_t>& row) { table.SetWide(row, 0, text); };
}

// Copies the raw 10 bytes of the long double into the column.
std::function<void(TBTreeTestTable&, std::vector<uint8_t>&)> Extended(long double value) {
  return [value](TBTreeTestTable& table, std::vector<uint8_t>& row) { table.SetRaw(row, 0, &value, 10); };
}

const std::vector<TOrderCase>& OrderCases() {
  // In each case Lower must sort before Higher in an ascending index. Several cases pick values
  // that a plain comparison would misorder. 40000 and 3000000000 lie above the signed range of
  // their widths. "Zebra" sorts before "apple" because 'Z' (0x5A) is below 'a' (0x61) as a code
  // unit. For the logical column, 0 sorts before -1. "hrad" sorts before "chata" only under an
  // order that puts "ch" after "h". "cihla" sorts before "čaj" because c comes before č.
  static const std::vector<TOrderCase> cases = {
      {"int8", aftShortint, 0, Value<int8_t>(-100), Value<int8_t>(3)},
      {"int16", aftSmallint, 0, Value<int16_t>(-300), Value<int16_t>(300)},
      {"int32", aftInteger, 0, Value<int32_t>(-70000), Value<int32_t>(65536)},
      {"int64", aftLargeint, 0, Value<int64_t>(-(int64_t{1} << 40)), Value<int64_t>(int64_t{1} << 40)},
      {"uint8", aftByte, 0, Value<uint8_t>(1), Value<uint8_t>(200)},
      {"uint16", aftWord, 0, Value<uint16_t>(2), Value<uint16_t>(40000)},
      {"uint32", aftCardinal, 0, Value<uint32_t>(7), Value<uint32_t>(3000000000u)},
      {"single", aftSingle, 0, Value<float>(-1.5f), Value<float>(0.25f)},
      {"double", aftDouble, 0, Value<double>(-1e300), Value<double>(2.5)},
      {"extended", aftExtended, 0, Extended(1.0L), Extended(1.0L + 1e-18L)},
      {"currency", aftCurrency, 0, Value<double>(-0.01), Value<double>(12.5)},
      {"date", aftDate, 0, Value<int32_t>(700000), Value<int32_t>(738000)},
      {"time", aftTime, 0, Value<int32_t>(1000), Value<int32_t>(86399999)},
      {"datetime (date decides)", aftDateTime, 0, Value(TKDBDateTime{700000, 86000000}),
       Value(TKDBDateTime{700001, 0})},
      {"datetime (time decides)", aftDateTime, 0, Value(TKDBDateTime{700000, 5}), Value(TKDBDateTime{700000, 6})},
      {"logical", aftBoolean, 0, Value<int16_t>(0), Value<int16_t>(-1)},
      {"char in Czech order", aftChar, 10, Text("hrad"), Text("chata")},
      {"varchar with accents", aftString, 10, Text("cihla"), Text("čaj")},
      {"wide text by code unit", aftWideString, 10, Wide(u"Zebra"), Wide(u"apple")},
      {"wide char", aftWideChar, 4, Wide(u"ab"), Wide(u"abc")},
      {"bytes", aftBytes, 4, Text("ab"), Text("b")},
  };
  return cases;
}

TEST_F(KDBRecordKeyRefTest, EveryColumnTypeOrdersItsValues) {
  for (const TOrderCase& test : OrderCases()) {
    SCOPED_TRACE(test.Name);
    // Each direction gets a fresh table and key reference, so settings from the other pass cannot
    // carry over.
    for (const bool descending : {false, true}) {
      TBTreeTestTable table;
      table.AddField("V", test.Type, test.Size);
      table.Layout();
      TKDBIndexDef def = IndexOn({"V"});
      def.Column(0).FDescending = descending;
      TKDBRecordKeyRef keyRef;
      keyRef.Assign(def, &table);
      const auto keyOf = [&](const std::function<void(TBTreeTestTable&, std::vector<uint8_t>&)>& fill) {
        std::vector<uint8_t> row = table.NewRow();
        // A null fill leaves the new row as NewRow made it. The assertions below expect that row
        // to give a NULL key (marker byte 1).
        if (fill) fill(table, row);
        std::vector<uint8_t> key = keyRef.AllocShortKeyBuffer();
        keyRef.MakeShortKeyFromRecordBuffer(row.data(), key.data());
        return key;
      };
      const std::vector<uint8_t> lower = keyOf(test.Lower);
      const std::vector<uint8_t> higher = keyOf(test.Higher);
      const std::vector<uint8_t> null = keyOf(nullptr);
      // Descending flips every result. NULL therefore sorts first ascending and last descending,
      // because the marker is part of the reversed column.
      const int sign = descending ? -1 : 1;
      const auto compare = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return keyRef.CompareShortKeys(a.data(), b.data(), nullptr, nullptr, 0, false);
      };
      EXPECT_EQ(compare(lower, higher), -sign) << "descending " << descending;
      EXPECT_EQ(compare(higher, lower), sign) << "descending " << descending;
      EXPECT_EQ(compare(higher, keyOf(test.Higher)), 0);
      EXPECT_EQ(compare(null, lower), -sign) << "NULL sorts first ascending";
      EXPECT_EQ(compare(null, keyOf(nullptr)), 0);
      EXPECT_EQ(null[0], 1);
      EXPECT_EQ(lower[0], 0);
      std::vector<uint8_t> fullLower = keyRef.AllocFullKeyBuffer();
      std::vector<uint8_t> fullHigher = keyRef.AllocFullKeyBuffer();
      std::vector<uint8_t> row = table.NewRow();
      test.Lower(table, row);
      keyRef.MakeFullKeyFromRecordBuffer(row.data(), fullLower.data());
      row = table.NewRow();
      test.Higher(table, row);
      keyRef.MakeFullKeyFromRecordBuffer(row.data(), fullHigher.data());
      // Full keys must give the same order as short keys.
      EXPECT_EQ(keyRef.CompareFullKeys(fullLower.data(), fullHigher.data()), -sign);
    }
  }
}

TEST_F(KDBRecordKeyRefTest, DescendingReversesOnlyItsOwnColumn) {
  FTable.AddField("A", aftInteger);
  FTable.AddField("B", aftInteger);
  FTable.Layout();
  TKDBIndexDef def = IndexOn({"A", "B"});
  def.Column(1).FDescending = true;
  FKeyRef.Assign(def, &FTable);
  const auto row = [&](int32_t a, int32_t b) {
    return Row([&](auto& r) {
      FTable.Set(r, 0, a);
      FTable.Set(r, 1, b);
    });
  };
  // A decides first and is ascending, so (1,9) comes before (2,1) although 9 > 1.
  EXPECT_EQ(Compare(row(1, 9), row(2, 1)), -1);
  // With equal A, the descending B puts 9 before 1.
  EXPECT_EQ(Compare(row(1, 9), row(1, 1)), -1);
  EXPECT_EQ(Compare(row(1, 1), row(1, 9)), 1);
}

TEST_F(KDBRecordKeyRefTest, CaseInsensitiveColumnsIgnoreCaseOnly) {
  for (const auto type : {aftString, aftWideString}) {
    TBTreeTestTable table;
    table.AddField("V", type, 20);
    table.Layout();
    for (const bool caseInsensitive : {false, true}) {
      TKDBIndexDef def = IndexOn({"V"});
      def.Column(0).FCaseInsensitive = caseInsensitive;
      TKDBRecordKeyRef keyRef;
      keyRef.Assign(def, &table);
      const auto keyOf = [&](const std::string& text) {
        std::vector<uint8_t> row = table.NewRow();
        if (type == aftString) {
          table.SetText(row, 0, text);
        } else {
          // The wide text is widened byte by byte, which suits the ASCII test strings.
          table.SetWide(row, 0, std::u16string(text.begin(), text.end()));
        }
        std::vector<uint8_t> key = keyRef.AllocShortKeyBuffer();
        keyRef.MakeShortKeyFromRecordBuffer(row.data(), key.data());
        return key;
      };
      const auto upper = keyOf("ABC");
      const auto lower = keyOf("abc");
      const auto other = keyOf("abd");
      EXPECT_EQ(keyRef.CompareShortKeys(upper.data(), lower.data(), nullptr, nullptr, 0, false) == 0, caseInsensitive)
          << "type " << static_cast<int>(type);
      // "ABC" sorts before "abd" whether or not case is ignored.
      EXPECT_EQ(keyRef.CompareShortKeys(upper.data(), other.data(), nullptr, nullptr, 0, false), -1);
    }
  }
}

// Rows of a 100-character text column indexed with 20 bytes, stored under record IDs.
class KDBTruncatedKeyTest : public KDBRecordKeyRefTest {
 protected:
  void SetUp() override { Build(aftString, 100); }

  std::vector<uint8_t> Store(int32_t pageNo, const std::string& text) {
    std::vector<uint8_t> row = Row([&](auto& r) { FTable.SetText(r, 0, text); });
    // Rows stored under record ID {pageNo, 0} are what the full-key fallback reads back.
    FTable.Rows[{pageNo, 0}] = row;
    return row;
  }

  int CompareStored(int32_t page1, int32_t page2, bool mayUseFullKeys) {
    const std::vector<uint8_t> key1 = KeyOf(FTable.Rows[{page1, 0}]);
    const std::vector<uint8_t> key2 = KeyOf(FTable.Rows[{page2, 0}]);
    const std::vector<uint8_t> reference1 = Reference(page1, 0);
    const std::vector<uint8_t> reference2 = Reference(page2, 0);
    // The references are passed in the order reference2, reference1, matching the parameter order
    // of CompareShortKeys.
    return FKeyRef.CompareShortKeys(key1.data(), key2.data(), reference2.data(), reference1.data(), 0, mayUseFullKeys);
  }
};

TEST_F(KDBTruncatedKeyTest, ValuesSharingTheKeptBytesAreOrderedByTheirFullValues) {
  // With é taking two bytes, "Dodavatel mléka a s" fills exactly 20 bytes, so rows 1 and 2 share
  // their whole kept part and differ only after it.
  const std::string common = "Dodavatel mléka a sý";  // 20 characters, 22 bytes
  Store(1, common + "ra Praha");
  Store(2, common + "ra Brno");
  Store(3, "Jiný dodavatel");

  EXPECT_EQ(CompareStored(1, 2, false), 0) << "the kept bytes alone cannot tell them apart";
  // Full values decide: "Praha" sorts after "Brno" because P > B.
  EXPECT_EQ(CompareStored(1, 2, true), 1);
  EXPECT_EQ(CompareStored(2, 1, true), -1);
  EXPECT_EQ(CompareStored(1, 1, true), 0);
  FTable.ReadCount = 0;
  // Row 3 differs in the first byte ('D' < 'J'), so the short keys decide without fetching rows.
  EXPECT_EQ(CompareStored(1, 3, true), -1);
  EXPECT_EQ(FTable.ReadCount, 0) << "different kept bytes decide without reading rows";

  // Without a reference for the probe, the row its key was built from serves.
  const std::vector<uint8_t> stored = KeyOf(FTable.Rows[{1, 0}]);
  const std::vector<uint8_t> probe = KeyOf(FTable.Rows[{2, 0}]);
  // reference1 is null. The probe key was built last, from row 2, so row 2 ("Brno") is compared
  // against stored row 1 ("Praha"), giving -1.
  EXPECT_EQ(FKeyRef.CompareShortKeys(probe.data(), stored.data(), Reference(1, 0).data(), nullptr, 0, true), -1);

  FTable.Rows.erase({2, 0});
  // The fallback has to read record {2, 0}, which is gone, so error 20170 is raised instead of a
  // result.
  EXPECT_EQ(KDBRaisedBy([&] { FKeyRef.CompareShortKeys(stored.data(), stored.data(), Reference(2, 0).data(), nullptr, 0, true); }), (TKDBRaised{20170, "Cannot retrieve record for index - Native error: 20170"}));
}

TEST_F(KDBTruncatedKeyTest, CutTextKeepsWholeCharactersAndZeroAddedBytes) {
  // Taking all 20 bytes would split č, so only 19 bytes are kept. Key byte 20 and both added bytes
  // are zero, giving the three zeros checked below.
  const std::string text = "0123456789012345678ččč";  // "č" takes bytes 19 and 20
  const std::vector<uint8_t> key = KeyOf(Row([&](auto& r) { FTable.SetText(r, 0, text); }));
  ASSERT_EQ(key.size(), 23u);
  EXPECT_EQ(key[0], 0);
  // The kept text reads as a C string because key byte 20 is zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data() + 1)), "0123456789012345678");
  EXPECT_EQ(std::vector<uint8_t>(key.begin() + 20, key.end()), std::vector<uint8_t>(3, 0));
}

TEST_F(KDBRecordKeyRefTest, PartialCompareFindsKeysByPrefix) {
  Build(aftString, 30);
  const auto row = [&](const std::string& text) { return Row([&](auto& r) { FTable.SetText(r, 0, text); }); };
  const std::vector<uint8_t> probeRow = row("čes");
  // "čes" is 3 characters but 4 bytes in UTF-8.
  const std::vector<uint8_t> probe = KeyOf(probeRow);
  const auto compareTo = [&](const std::string& text) {
    const std::vector<uint8_t> stored = KeyOf(row(text));
    return FKeyRef.CompareShortKeys(probe.data(), stored.data(), nullptr, nullptr, 0, false);
  };
  FKeyRef.SetPartialCompare(probeRow.data(), true);
  EXPECT_EQ(FKeyRef.FCompareLengths[0], 3) << "characters, not bytes";
  EXPECT_EQ(compareTo("česnek"), 0);
  EXPECT_EQ(compareTo("čest"), 0);
  // c sorts before č, so the probe is greater.
  EXPECT_EQ(compareTo("cesta"), 1);
  // č sorts before d.
  EXPECT_EQ(compareTo("dům"), -1);
  FKeyRef.SetPartialCompare(probeRow.data(), false);
  // Compared whole, "čes" is a proper prefix of "česnek" and sorts first.
  EXPECT_EQ(compareTo("česnek"), -1);
}

TEST(KDBPageKeyRef, OrdersPageNumbersAsSignedNumbers) {
  TKDBPageKeyRef keyRef;
  EXPECT_EQ(keyRef.FShortKeySize, 4);
  EXPECT_EQ(keyRef.FReferenceSize, 2);
  const auto key = [](int32_t pageNo) {
    std::vector<uint8_t> bytes(4);
    KDBPutLE(bytes.data(), pageNo);
    return bytes;
  };
  // The values cross byte boundaries (255/256, 32767/32768) and include -1. The order must
  // therefore come from the signed little-endian number, not from the raw bytes.
  const std::vector<int32_t> ordered = {-1, 0, 255, 256, 32767, 32768, 65536, 2000000000};
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_EQ(keyRef.CompareShortKeys(key(ordered[i]).data(), key(ordered[i + 1]).data(), nullptr, nullptr, 0, false), -1)
        << ordered[i];
    EXPECT_EQ(keyRef.CompareFullKeys(key(ordered[i + 1]).data(), key(ordered[i]).data()), 1) << ordered[i];
  }
}

TEST(KDBBTreeKeyRef, ComparesRecordIDsByPageThenUnsignedItemAndOtherReferencesByBytes) {
  // Within a 6-byte record ID the signed page number decides first, so page -1 sorts before page 0
  // despite item 9.
  EXPECT_EQ(TKDBBTreeKeyRef::CompareReferences(Reference(-1, 9).data(), Reference(0, 0).data(), 6), -1);
  EXPECT_EQ(TKDBBTreeKeyRef::CompareReferences(Reference(70000, 0).data(), Reference(300, 9).data(), 6), 1);
  // The same page, so the item decides. 40000 sorts above 2, which holds only for an unsigned
  // comparison.
  EXPECT_EQ(TKDBBTreeKeyRef::CompareReferences(Reference(5, 40000).data(), Reference(5, 2).data(), 6), 1);
  EXPECT_EQ(TKDBBTreeKeyRef::CompareReferences(Reference(5, 2).data(), Reference(5, 2).data(), 6), 0);
  const uint8_t a[2] = {0x01, 0xFF};
  const uint8_t b[2] = {0x02, 0x00};
  // References of other sizes compare bytewise from the first byte, so 0x01 decides before 0xFF is
  // reached.
  EXPECT_EQ(TKDBBTreeKeyRef::CompareReferences(a, b, 2), -1);
  EXPECT_EQ(TKDBBTreeKeyRef::CompareReferences(b, a, 2), 1);
}

}  // namespace
