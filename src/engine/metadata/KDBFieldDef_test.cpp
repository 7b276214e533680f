/*
 * Tests field definitions and their lists: slot sizes per declared type, derivation between
 * declared and physical types, and refusal of types without a slot. It also covers packed offsets
 * and bitmap sizes, list editing, Assign, the items that are stored, the default value's round
 * trip, case-insensitive lookup, and duplicate names refused by Assign.
 */
#include "engine/metadata/KDBFieldDef.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBMetaTestSupport.h"

namespace {

// One row per case: the declared type, the size passed in, and the expected memory and disk slot
// sizes.
struct SizeCase {
  TKDBAdvancedFieldType Type;
  int32_t FieldSize;
  int32_t MemorySize;
  int32_t DiskSize;
};

TEST(KDBFieldDef, DataTypeSetsTheSlotSizes) {
  // Strings take one byte more than their length (String 10 → 11) and wide strings two bytes per
  // character plus two (WideChar 3 → 8). Only the BLOB kinds differ between the two images, at 10
  // bytes against 6.
  const SizeCase cases[] = {
      {aftString, 10, 11, 11},   {aftChar, 1, 2, 2},         {aftWideString, 10, 22, 22},
      {aftWideChar, 3, 8, 8},    {aftBytes, 10, 11, 11},     {aftVarBytes, 5, 6, 6},
      {aftGuid, 38, 39, 39},     {aftShortint, 0, 1, 1},     {aftByte, 0, 1, 1},
      {aftSmallint, 0, 2, 2},    {aftWord, 0, 2, 2},         {aftInteger, 0, 4, 4},
      {aftCardinal, 0, 4, 4},    {aftLargeint, 0, 8, 8},     {aftAutoIncLargeint, 0, 8, 8},
      {aftSingle, 0, 4, 4},      {aftDouble, 0, 8, 8},       {aftExtended, 0, 10, 10},
      {aftCurrency, 0, 8, 8},    {aftBoolean, 0, 2, 2},      {aftDate, 0, 4, 4},
      {aftTime, 0, 4, 4},        {aftDateTime, 0, 8, 8},     {aftTimeStamp, 0, 8, 8},
      {aftBlob, 0, 10, 6},       {aftGraphic, 0, 10, 6},     {aftMemo, 0, 10, 6},
      {aftFormattedMemo, 0, 10, 6}, {aftWideMemo, 0, 10, 6},
  };
  for (const SizeCase& c : cases) {
    TKDBFieldDef def;
    def.SetFieldDefDataType(c.Type, c.FieldSize);
    EXPECT_EQ(def.FBaseFieldType, AdvancedToBaseFieldType(c.Type)) << AdvancedFieldTypeName(c.Type);
    EXPECT_EQ(def.FMemoryDataSize, c.MemorySize) << AdvancedFieldTypeName(c.Type);
    EXPECT_EQ(def.FDiskDataSize, c.DiskSize) << AdvancedFieldTypeName(c.Type);
  }
}

TEST(KDBFieldDef, BaseTypeDerivesTheDeclaredType) {
  TKDBFieldDef def;
  // Varchar maps to the declared String type, and a length of 20 takes 21 bytes.
  def.SetFieldDefDataType(bftVarchar, 20);
  EXPECT_EQ(def.FAdvancedFieldType, aftString);
  EXPECT_EQ(def.FMemoryDataSize, 21);
  def.SetFieldDefDataType(bftClob, 0);
  EXPECT_EQ(def.FAdvancedFieldType, aftMemo);
  EXPECT_EQ(def.FDiskDataSize, 6);
}

TEST(KDBFieldDef, TypesWithoutASlotAreRefused) {
  TKDBFieldDef def;
  def.SetFieldDefDataType(aftInteger, 0);
  // 30007 refuses a declared type without a physical type, and 30008 refuses a physical type
  // without a declared type.
  EXPECT_EQ(KDBRaisedBy([&] { def.SetFieldDefDataType(aftUnknown, 0); }), (TKDBRaised{30007, "Unsupported data type 'Unknown' - Native error: 30007"}));
  EXPECT_EQ(KDBRaisedBy([&] { def.SetFieldDefDataType(bftBFile, 0); }), (TKDBRaised{30008, "Unsupported data type 'Unknown' - Native error: 30008"}));
  EXPECT_EQ(def.FAdvancedFieldType, aftInteger);  // unchanged by the refusals
  EXPECT_EQ(def.FMemoryDataSize, 4);
  // Asking for the slot size of a type without a slot raises on its own.
  EXPECT_EQ(KDBRaisedBy([] { GetBaseFieldDataSize(bftBFile, 0); }), (TKDBRaised{30050, "Unknown DataType: 'Unknown' - Native error: 30050"}));
}

TEST(KDBFieldDefs, LayoutOfIntegerStringDateBlob) {
  TKDBFieldDefs defs;
  defs.AddFieldDef("Id", aftInteger);
  defs.AddFieldDef("Name", aftString, 10);
  defs.AddFieldDef("Received", aftDate);
  defs.AddFieldDef("Photo", aftBlob);
  defs.RecalcFieldOffsets();

  // With four fields the bitmap takes 1 byte. Id adds 4 to reach 5, Name adds 11 to reach 16, and
  // Received adds 4 to reach 20. Photo then adds 10 in memory for 30, or 6 on disk for 26. The
  // disk offsets match because only the last slot differs.
  const int32_t offsets[] = {1, 5, 16, 20};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(defs.GetFieldDef(i)->FMemoryOffset, offsets[i]) << i;
    EXPECT_EQ(defs.GetFieldDef(i)->FDiskOffset, offsets[i]) << i;
  }
  EXPECT_EQ(defs.GetNullBitmapSize(), 1);
  EXPECT_EQ(defs.GetMemoryRecordBufferSize(), 30);
  EXPECT_EQ(defs.GetDiskRecordBufferSize(), 26);
  EXPECT_EQ(defs.LayoutMemoryRecordBufferSize(), 30);
}

TEST(KDBFieldDefs, BitmapTakesOneBytePerEightFields) {
  // Pairs of field count and bitmap size: one byte per started group of eight fields, and none for
  // an empty list.
  const std::pair<int, int32_t> cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (auto [fieldCount, bitmapSize] : cases) {
    TKDBFieldDefs defs;
    for (int i = 0; i < fieldCount; ++i) defs.AddFieldDef("F" + std::to_string(i), aftByte);
    defs.RecalcFieldOffsets();
    EXPECT_EQ(defs.GetNullBitmapSize(), bitmapSize) << fieldCount;
    EXPECT_EQ(defs.GetMemoryRecordBufferSize(), bitmapSize + fieldCount) << fieldCount;
    // With no fields there is no first offset to check.
    if (fieldCount > 0) {
      EXPECT_EQ(defs.GetFieldDef(0)->FMemoryOffset, bitmapSize) << fieldCount;
    }
  }
}

TEST(KDBFieldDefs, ListOperationsKeepOrderAndOwnership) {
  TKDBFieldDefs defs;
  defs.AddFieldDef("A", aftInteger)->FObjectID = 10;
  defs.AddFieldDef("B", aftString, 5)->FObjectID = 11;
  // A definition from AddCreated keeps the member defaults.
  TKDBFieldDef* c = defs.AddCreated();
  c->FName = "C";
  c->FObjectID = 12;
  EXPECT_EQ(c->FBLOBBlockSize, 102400);
  EXPECT_EQ(c->FAutoincMaxValue, INT64_MAX);

  // Move takes the source position and then the target position.
  defs.Move(2, 0);  // C A B
  auto insert = std::make_unique<TKDBFieldDef>();
  insert->FName = "D";
  defs.Insert(1, std::move(insert));  // C D A B
  defs.Delete(3);                     // C D A
  std::string order;
  for (int32_t i = 0; i < defs.GetCount(); ++i) order += defs.GetFieldDef(i)->FName;
  EXPECT_EQ(order, "CDA");
  // A has moved to position 2, and B, deleted with ID 11, is no longer found.
  EXPECT_EQ(defs.GetDefNumberByObjectId(10), 2);
  EXPECT_EQ(defs.GetDefByObjectId(12), c);
  EXPECT_EQ(defs.GetDefNumberByObjectId(11), -1);
  // An out-of-range Delete throws std::out_of_range rather than a KDB error.
  EXPECT_THROW(defs.Delete(3), std::out_of_range);
  defs.Clear();
  EXPECT_EQ(defs.GetCount(), 0);
}

TEST(KDBFieldDefs, BaseListCannotCreateDefinitions) {
  // The base list does not override InternalAddCreated, so AddCreated raises and adds nothing.
  TKDBMetaObjectDefs defs;
  EXPECT_EQ(KDBRaisedBy([&] { defs.AddCreated(); }), (TKDBRaised{30339, "The method 'InternalAddCreated' not overrided in class 'TKDBMetaObjectDefs' - Native error: 30339"}));
  EXPECT_EQ(defs.GetCount(), 0);
}

TEST(KDBFieldDef, AssignCopiesEveryField) {
  TKDBFieldDef source;
  source.FName = "Kusy";
  source.FObjectID = 7;
  source.FSchemaID = 3;
  // Setting the BLOB type sets sizes of 10 and 6, which Assign copies as they are instead of
  // recomputing them.
  source.SetFieldDefDataType(aftBlob, 0);
  source.FMemoryOffset = 5;
  source.FDiskOffset = 6;
  source.FFieldNoReference = 4;
  source.FBLOBCompressionAlgorithm = 1;
  source.FBLOBCompressionMode = 9;
  source.FBLOBBlockSize = 4096;
  source.FAutoincIncrement = 2;
  source.FAutoincInitialValue = 100;
  source.FAutoincMinValue = 50;
  source.FAutoincMaxValue = 0;
  source.FAutoincCycled = true;

  TKDBFieldDef copy;
  copy.Assign(source);
  EXPECT_EQ(copy.FName, "Kusy");
  EXPECT_EQ(copy.FObjectID, 7);
  EXPECT_EQ(copy.FSchemaID, 3);
  EXPECT_EQ(copy.FAdvancedFieldType, aftBlob);
  EXPECT_EQ(copy.FBaseFieldType, bftBlob);
  EXPECT_EQ(copy.FMemoryDataSize, 10);
  EXPECT_EQ(copy.FDiskDataSize, 6);
  EXPECT_EQ(copy.FMemoryOffset, 5);
  EXPECT_EQ(copy.FDiskOffset, 6);
  EXPECT_EQ(copy.FFieldNoReference, 4);
  EXPECT_EQ(copy.FBLOBCompressionAlgorithm, 1);
  EXPECT_EQ(copy.FBLOBCompressionMode, 9);
  EXPECT_EQ(copy.FBLOBBlockSize, 4096);
  EXPECT_EQ(copy.FAutoincIncrement, 2);
  EXPECT_EQ(copy.FAutoincInitialValue, 100);
  EXPECT_EQ(copy.FAutoincMinValue, 50);
  EXPECT_EQ(copy.FAutoincMaxValue, 0);
  EXPECT_TRUE(copy.FAutoincCycled);
}

TEST(KDBFieldDef, AssignCopiesTheDefaultValue) {
  TKDBFieldDef source;
  source.SetFieldDefDataType(aftDate, 0);
  TKDBVariant today(bftVarchar);
  today.SetAsAnsiString("CURRENT_DATE");
  source.SetDefaultValue(today);
  today.SetAsAnsiString("changed");  // the definition keeps its own copy

  TKDBFieldDef copy;
  copy.Assign(source);
  EXPECT_EQ(copy.DefaultValue().AsAnsiString(), "CURRENT_DATE");
}

TEST(KDBFieldDef, OnlyBlobFieldsStoreTheirCompression) {
  TKDBFieldDef memo;
  memo.FName = "Pozn";
  memo.SetFieldDefDataType(aftMemo, 0);
  memo.FBLOBCompressionAlgorithm = 1;
  memo.FBLOBCompressionMode = 6;
  memo.FBLOBBlockSize = 8192;
  TKDBFieldDef text;
  text.Assign(memo);
  text.SetFieldDefDataType(aftString, 10);

  const TBytes memoBytes = SavedBytes(memo);
  const TBytes textBytes = SavedBytes(text);
  // The 6 extra bytes are the compression algorithm (1), the compression mode (1) and the block
  // size (4).
  ASSERT_EQ(memoBytes.size(), textBytes.size() + 6);
  // name (1 + 4), object ID (4), both types (2), size (4): then the memo's compression items
  const size_t at = 1 + 4 + 4 + 2 + 4;
  EXPECT_EQ(memoBytes[at], 1);
  EXPECT_EQ(memoBytes[at + 1], 6);
  EXPECT_EQ(KDBGetLE<int32_t>(&memoBytes[at + 2]), 8192);

  TKDBFieldDef loaded;
  // The load must read exactly the saved bytes, including the BLOB items.
  EXPECT_EQ(LoadBytes(loaded, memoBytes), static_cast<int64_t>(memoBytes.size()));
  EXPECT_EQ(loaded.FBLOBBlockSize, 8192);
  EXPECT_EQ(loaded.FMemoryDataSize, 10);
  EXPECT_EQ(loaded.FDiskDataSize, 6);
  TKDBFieldDef loadedText;
  EXPECT_EQ(LoadBytes(loadedText, textBytes), static_cast<int64_t>(textBytes.size()));
  EXPECT_EQ(loadedText.FBLOBBlockSize, 102400);  // not stored for a text: the default stays
  EXPECT_EQ(loadedText.FMemoryDataSize, 11);
}

TEST(KDBFieldDef, TheDefaultTextSurvivesSavingAndLoading) {
  TKDBFieldDef def;
  def.FName = "Prijato";
  def.SetFieldDefDataType(aftDate, 0);
  TKDBVariant today(bftVarchar);
  today.SetAsAnsiString("CURRENT_DATE");
  def.SetDefaultValue(today);

  TKDBFieldDef loaded;
  LoadBytes(loaded, SavedBytes(def));
  // The default keeps its varchar type although the field is a date, because the stored value
  // carries its own type.
  EXPECT_EQ(loaded.DefaultValue().DataType(), bftVarchar);
  EXPECT_EQ(loaded.DefaultValue().AsAnsiString(), "CURRENT_DATE");
}

TEST(KDBFieldDefs, NamesAreFoundIgnoringCase) {
  TKDBFieldDefs defs;
  defs.AddFieldDef("Název", aftString, 10);
  defs.AddFieldDef("Kusy", aftInteger);
  defs.AddFieldDef("KUSY", aftInteger);  // a lookup answers the first
  EXPECT_EQ(defs.GetDefNumberByName("NÁZEV"), 0);
  EXPECT_EQ(defs.GetFieldDefByName("kusy"), defs.GetFieldDef(1));
  EXPECT_EQ(defs.GetDefNumberByName("Nazev"), -1);  // accents count
  EXPECT_EQ(defs.GetFieldDefByName("EAN"), nullptr);
}

TEST(KDBFieldDefs, AssignCopiesInOrderAndRefusesDuplicateNames) {
  TKDBFieldDefs source;
  source.AddFieldDef("Id", aftAutoInc)->FObjectID = 4;
  source.AddFieldDef("EAN", aftString, 13);
  TKDBFieldDefs copy;
  copy.AddFieldDef("Old", aftInteger);
  // Assign replaces the earlier content, so "Old" is gone afterwards.
  copy.Assign(source);
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetFieldDef(0)->FObjectID, 4);
  EXPECT_EQ(copy.GetFieldDef(1)->FMemoryDataSize, 14);
  // The copies are new objects, not pointers shared with the source.
  EXPECT_NE(copy.GetFieldDef(0), source.GetFieldDef(0));

  source.AddFieldDef("ID", aftInteger);
  // "Id" and "ID" clash ignoring case; the error names the later one.
  EXPECT_EQ(KDBRaisedBy([&] { copy.Assign(source); }), (TKDBRaised{10424, "Duplicate field name ID - Native error: 10424"}));
}

}  // namespace
