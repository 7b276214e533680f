/*
 * Checks the row-image helpers of KDBRecordBuffer.h against exact bytes. A fixture lays out ten
 * fields, fills the row with 0xCC and resets it through InitMemRecordBuffer. Each test then writes
 * values through SetFieldData and reads them back, either with GetFieldData or by looking at the
 * field's slot directly. Other tests cover the null bitmap, the visible-to-physical mapping, the
 * raised error codes, garbage clearing in string slots, the disk/memory conversion and the cursor
 * buffer offsets built around the memory image. Every slot position comes from FMemoryOffset, so
 * RecalcFieldOffsets must run before any access.
 */
#include "engine/metadata/KDBRecordBuffer.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"

#include <cstring>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/metadata/KDBCursorBufferLayout.h"

namespace {

using TBytes = std::vector<uint8_t>;

// One field of every kind that converts, plus strings and a BLOB; ten fields, so the bitmap
// takes two bytes.
class KDBRecordBufferTest : public ::testing::Test {
 protected:
  // Physical field numbers, in the order SetUp adds the fields; tests pass them wherever a field
  // number is expected.
  enum { Shortint, Cardinal, Byte, AutoIncShortint, Single, Extended, Name, WideName, Photo, Received };

  void SetUp() override {
    Defs.AddFieldDef("Shortint", aftShortint);
    Defs.AddFieldDef("Cardinal", aftCardinal);
    Defs.AddFieldDef("Byte", aftByte);
    Defs.AddFieldDef("AutoIncShortint", aftAutoIncShortint);
    Defs.AddFieldDef("Single", aftSingle);
    Defs.AddFieldDef("Extended", aftExtended);
    Defs.AddFieldDef("Name", aftString, 10);
    Defs.AddFieldDef("WideName", aftWideString, 4);
    Defs.AddFieldDef("Photo", aftBlob);
    Defs.AddFieldDef("Received", aftDate);
    Defs.RecalcFieldOffsets();
    // The 0xCC fill means any byte that InitMemRecordBuffer fails to write shows up in
    // FreshRowIsAllNullAndZero.
    Row.assign(static_cast<size_t>(Defs.GetMemoryRecordBufferSize()), 0xCC);
    InitMemRecordBuffer(Defs, Row.data());
  }

  // Points at the first byte of a field's value in the memory image; valid only after
  // RecalcFieldOffsets has set FMemoryOffset.
  const uint8_t* Slot(int32_t fieldNo) const { return Row.data() + Defs.GetFieldDef(fieldNo)->FMemoryOffset; }

  TKDBFieldDefs Defs;
  TBytes Row;
};

// Ten fields need two bitmap bytes, so the field values start at byte 2; a nil buffer makes
// GetFieldData report only whether the field is NULL.
TEST_F(KDBRecordBufferTest, FreshRowIsAllNullAndZero) {
  EXPECT_EQ(Row[0], 0xFF);
  EXPECT_EQ(Row[1], 0xFF);
  EXPECT_EQ(TBytes(Row.begin() + 2, Row.end()), TBytes(Row.size() - 2, 0));
  for (int32_t i = 0; i < Defs.GetCount(); ++i) EXPECT_FALSE(GetFieldData(Defs, i, nullptr, Row.data())) << i;
}

// A set bit means NULL, and field n sits in byte n / 8 at bit n % 8. Clearing field 9 gives 0xFF &
// ~0x02 = 0xFD, clearing fields 0 and 7 gives 0xFF & ~0x81 = 0x7E, and neighbouring bits stay set.
TEST_F(KDBRecordBufferTest, NullBitsAreIndependent) {
  SetNullBit(false, 9, Row.data());  // byte 1, bit 1
  EXPECT_EQ(Row[1], 0xFD);
  EXPECT_EQ(Row[0], 0xFF);
  SetNullBit(false, 0, Row.data());
  SetNullBit(false, 7, Row.data());
  EXPECT_EQ(Row[0], 0x7E);
  EXPECT_FALSE(IsNullBit(7, Row.data()));
  EXPECT_TRUE(IsNullBit(8, Row.data()));
  SetNullBit(true, 9, Row.data());
  EXPECT_EQ(Row[1], 0xFF);
}

// Integers travel at the framework's width and come back with their sign or without it.
TEST_F(KDBRecordBufferTest, IntegersWidenByTheStoredType) {
  // Stored holds the expected leading bytes of the slot, little-endian; only that many bytes are
  // compared.
  struct Case {
    int32_t FieldNo;
    int64_t Value;
    int32_t FrameworkSize;
    TBytes Stored;
  };
  // Cardinal 3000000000 is 0xB2D05E00, so its slot begins 00 5E D0 B2; -5 and -3 keep only their
  // low bytes 0xFB and 0xFD, and 200 is 0xC8.
  const Case cases[] = {
      {Shortint, -5, 2, {0xFB}},
      {Cardinal, 3000000000LL, 8, {0x00, 0x5E, 0xD0, 0xB2}},
      {Byte, 200, 2, {0xC8}},
      {AutoIncShortint, -3, 4, {0xFD}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFieldFrameworkDataSize(*Defs.GetFieldDef(c.FieldNo)), c.FrameworkSize) << c.FieldNo;
    SetFieldData(Defs, c.FieldNo, &c.Value, Row.data());
    EXPECT_EQ(TBytes(Slot(c.FieldNo), Slot(c.FieldNo) + c.Stored.size()), c.Stored) << c.FieldNo;

    int64_t read = 0x5555555555555555;  // garbage the read must overwrite up to the framework width
    ASSERT_TRUE(GetFieldData(Defs, c.FieldNo, &read, Row.data())) << c.FieldNo;
    // On a little-endian host the expected value is the garbage with its low FrameworkSize bytes
    // replaced by the written value. For Shortint -5 the low two bytes become 0xFFFB and the upper
    // six stay 0x55, which proves both the width and the sign extension; Byte 200 reads as 0x00C8,
    // zero-extended.
    int64_t expected = 0x5555555555555555;
    std::memcpy(&expected, &c.Value, static_cast<size_t>(c.FrameworkSize));
    EXPECT_EQ(read, expected) << c.FieldNo;
  }
}

// SINGLE rounds the double to float on the way in and widens it back, so the read gives the
// float's value rather than 1/3. EXTENDED keeps every bit of the double in its 10 stored bytes and
// returns it unchanged.
TEST_F(KDBRecordBufferTest, RealsTravelAsDoubles) {
  const double third = 1.0 / 3.0;
  SetFieldData(Defs, Single, &third, Row.data());
  SetFieldData(Defs, Extended, &third, Row.data());

  float storedSingle;
  std::memcpy(&storedSingle, Slot(Single), 4);
  EXPECT_EQ(storedSingle, 1.0f / 3.0f);
  // Zeroed first so that any bytes of the long double beyond the 10 copied ones have a defined
  // value.
  long double storedExtended = 0;
  std::memcpy(&storedExtended, Slot(Extended), 10);
  EXPECT_EQ(storedExtended, static_cast<long double>(third));

  double read = 0;
  ASSERT_TRUE(GetFieldData(Defs, Single, &read, Row.data()));
  EXPECT_EQ(read, static_cast<double>(1.0f / 3.0f));
  ASSERT_TRUE(GetFieldData(Defs, Extended, &read, Row.data()));
  EXPECT_EQ(read, third);
}

// A non-empty text and a date round-trip, while an empty narrow string, an empty wide string and a
// nil buffer each make the field NULL, which GetFieldData then answers with false.
TEST_F(KDBRecordBufferTest, EmptyStringsAndNilBuffersAreNull) {
  char name[11] = "Mléko";
  SetFieldData(Defs, Name, name, Row.data());
  char read[11] = {};
  ASSERT_TRUE(GetFieldData(Defs, Name, read, Row.data()));
  EXPECT_STREQ(read, "Mléko");

  SetFieldData(Defs, Name, "", Row.data());
  EXPECT_FALSE(GetFieldData(Defs, Name, read, Row.data()));

  const char16_t wide[5] = u"Sýr";
  SetFieldData(Defs, WideName, wide, Row.data());
  char16_t wideRead[5] = {};
  ASSERT_TRUE(GetFieldData(Defs, WideName, wideRead, Row.data()));
  EXPECT_EQ(std::u16string(wideRead), u"Sýr");
  SetFieldData(Defs, WideName, u"", Row.data());
  EXPECT_FALSE(GetFieldData(Defs, WideName, nullptr, Row.data()));

  const int32_t day = 730120;
  SetFieldData(Defs, Received, &day, Row.data());
  EXPECT_TRUE(GetFieldData(Defs, Received, nullptr, Row.data()));
  SetFieldData(Defs, Received, nullptr, Row.data());
  EXPECT_FALSE(GetFieldData(Defs, Received, nullptr, Row.data()));
}

// Eleven 'x' bytes with no terminator go into a 10-character field; the slot keeps 10 of them plus
// a terminating zero, so the read stops after exactly 10.
TEST_F(KDBRecordBufferTest, StringSlotAlwaysEndsInATerminator) {
  char tooLong[11];
  std::memset(tooLong, 'x', sizeof tooLong);
  SetFieldData(Defs, Name, tooLong, Row.data());
  char read[11];
  ASSERT_TRUE(GetFieldData(Defs, Name, read, Row.data()));
  EXPECT_EQ(std::string(read), std::string(10, 'x'));
}

// SetFieldData on a BLOB does not raise, and GetFieldData answers true while leaving the caller's
// 0xEE bytes as they were.
TEST_F(KDBRecordBufferTest, BlobFieldsCopyNothing) {
  const uint8_t reference[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  SetFieldData(Defs, Photo, reference, Row.data());
  TBytes untouched(10, 0xEE);
  EXPECT_TRUE(GetFieldData(Defs, Photo, untouched.data(), Row.data()));
  EXPECT_EQ(untouched, TBytes(10, 0xEE));
}

// The visible list holds one copy of Received whose FFieldNoReference is 9, so visible number 0
// reaches physical field 9 for both set and get.
TEST_F(KDBRecordBufferTest, VisibleNumbersMapToPhysicalFields) {
  TKDBFieldDefs visible;
  TKDBFieldDef* shown = visible.AddCreated();
  shown->Assign(*Defs.GetFieldDef(Received));
  shown->FFieldNoReference = Received;

  const int32_t day = 730120;
  SetVisibleFieldData(visible, Defs, 0, &day, Row.data());
  int32_t read = 0;
  ASSERT_TRUE(GetFieldData(Defs, Received, &read, Row.data()));
  EXPECT_EQ(read, day);
  read = 0;
  ASSERT_TRUE(GetVisibleFieldData(visible, Defs, 0, &read, Row.data()));
  EXPECT_EQ(read, day);
}

// Each entry point has its own code, so the number shows which call failed; 10 and -1 both lie
// outside 0..9, and the one-entry visible list refuses number 1.
TEST_F(KDBRecordBufferTest, ErrorCodes) {
  int64_t value = 0;
  TKDBFieldDefs visible;
  visible.AddCreated();
  EXPECT_EQ(KDBRaisedBy([&] { GetFieldData(Defs, 10, &value, Row.data()); }), (TKDBRaised{10000, "Invalid field number - FieldNo = 10, FieldCount = 10 - Native error: 10000"}));
  EXPECT_EQ(KDBRaisedBy([&] { GetFieldData(Defs, Name, &value, nullptr); }), (TKDBRaised{10001, "Nil pointer occured - Native error: 10001"}));
  EXPECT_EQ(KDBRaisedBy([&] { SetFieldData(Defs, Name, &value, nullptr); }), (TKDBRaised{10003, "Nil pointer occured - Native error: 10003"}));
  EXPECT_EQ(KDBRaisedBy([&] { SetFieldData(Defs, -1, &value, Row.data()); }), (TKDBRaised{10004, "Invalid field number - FieldNo = -1, FieldCount = 10 - Native error: 10004"}));
  EXPECT_EQ(KDBRaisedBy([&] { GetVisibleFieldData(visible, Defs, 1, &value, Row.data()); }), (TKDBRaised{10005, "Invalid field number - FieldNo = 1, FieldCount = 1 - Native error: 10005"}));
  EXPECT_EQ(KDBRaisedBy([&] { SetVisibleFieldData(visible, Defs, 1, &value, Row.data()); }), (TKDBRaised{10006, "Invalid field number - FieldNo = 1, FieldCount = 1 - Native error: 10006"}));
}

// The second field is added after the layout was computed, so its offset is still 0 while its
// value needs 8 bytes. Both calls are refused by the layout check even though the 64-byte row
// could hold it.
TEST(KDBRecordBuffer, FieldOutsideTheLaidOutRowIsRefused) {
  TKDBFieldDefs defs;
  defs.AddFieldDef("Id", aftInteger);
  defs.RecalcFieldOffsets();
  defs.AddFieldDef("Added", aftLargeint);  // no new layout yet: its offset is still 0
  TBytes row(64, 0);
  const int64_t value = 1;
  EXPECT_EQ(KDBRaisedBy([&] { SetFieldData(defs, 1, &value, row.data()); }), (TKDBRaised{10002, "Error getting field data - FieldNo = 1, MemoryOffset = 0, MemoryDataSize = 8 - Native error: 10002"}));
  // Clearing the null bit makes GetFieldData go past the NULL answer and reach the slot check.
  SetNullBit(false, 1, row.data());
  int64_t read;
  EXPECT_EQ(KDBRaisedBy([&] { GetFieldData(defs, 1, &read, row.data()); }), (TKDBRaised{10002, "Error getting field data - FieldNo = 1, MemoryOffset = 0, MemoryDataSize = 8 - Native error: 10002"}));
  // Once the layout is computed again, the same calls succeed.
  defs.RecalcFieldOffsets();
  SetFieldData(defs, 1, &value, row.data());
  ASSERT_TRUE(GetFieldData(defs, 1, &read, row.data()));
  EXPECT_EQ(read, 1);
}

// Every value byte becomes 0x77 first, so anything ClearStringFieldsGarbage leaves unzeroed stays
// visible.
TEST_F(KDBRecordBufferTest, ClearStringFieldsGarbageZeroesBehindTheText) {
  std::memset(Row.data() + 2, 0x77, Row.size() - 2);
  char nameSlot[11];
  std::memset(nameSlot, 0x77, sizeof nameSlot);
  std::memcpy(nameSlot, "ab", 3);
  SetFieldData(Defs, Name, nameSlot, Row.data());  // slot: 'a' 'b' 0 then garbage
  char wideSlot[10];
  std::memset(wideSlot, 0x77, sizeof wideSlot);
  // u"x" supplies four bytes: 'x', its zero high byte and the two-byte terminator; the rest of the
  // ten-byte slot is garbage.
  std::memcpy(wideSlot, u"x", 4);
  SetFieldData(Defs, WideName, wideSlot, Row.data());
  // the date is NULL but is no string: left alone; Shortint too

  ClearStringFieldsGarbage(Defs, Row.data());
  TBytes name(Slot(Name), Slot(Name) + 11);
  EXPECT_EQ(name, (TBytes{'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  TBytes wideName(Slot(WideName), Slot(WideName) + 10);
  EXPECT_EQ(wideName, (TBytes{'x', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slot(Received)[0], 0x77);
  EXPECT_EQ(Slot(Shortint)[0], 0x77);

  // A NULL string field loses its whole slot: 11 bytes, that is 10 characters plus the terminator.
  SetFieldData(Defs, Name, nullptr, Row.data());
  std::memset(Row.data() + Defs.GetFieldDef(Name)->FMemoryOffset, 0x77, 11);
  ClearStringFieldsGarbage(Defs, Row.data());
  EXPECT_EQ(TBytes(Slot(Name), Slot(Name) + 11), TBytes(11, 0));
}

// With four fields the bitmap is one byte. Id fills bytes 1..4, Name 5..15, the BLOB 16..25 (6
// reference and 4 cache bytes) and Received 26..29. That gives 30 bytes in memory and 26 on disk.
TEST(KDBRecordBuffer, DiskAndMemoryImagesRoundTripWithABlob) {
  TKDBFieldDefs defs;
  defs.AddFieldDef("Id", aftInteger);
  defs.AddFieldDef("Name", aftString, 10);
  defs.AddFieldDef("Photo", aftBlob);
  defs.AddFieldDef("Received", aftDate);
  defs.RecalcFieldOffsets();
  ASSERT_EQ(defs.GetMemoryRecordBufferSize(), 30);
  ASSERT_EQ(defs.GetDiskRecordBufferSize(), 26);

  TBytes mem(30);
  // The distinct bytes 1..30 make any byte copied to the wrong place show in the comparison, and
  // the 0xEE fills show that every target byte gets written.
  for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i + 1);
  TBytes disk(26, 0xEE);
  MemRecordBufferToDiskRecordBuffer(defs, mem.data(), disk.data());
  // the BLOB keeps its 6 reference bytes (memory 16..21); its cache bytes (22..25) stay behind
  TBytes expectedDisk(mem.begin(), mem.begin() + 22);
  expectedDisk.insert(expectedDisk.end(), mem.begin() + 26, mem.end());
  EXPECT_EQ(disk, expectedDisk);

  TBytes back(30, 0xEE);
  DiskRecordBufferToMemRecordBuffer(defs, disk.data(), back.data());
  TBytes expectedMem = mem;
  // Converting back leaves the four cache bytes zero while every other byte returns.
  std::fill(expectedMem.begin() + 22, expectedMem.begin() + 26, 0);
  EXPECT_EQ(back, expectedMem);
}

// These fields give a 30-byte memory image. Behind it come a 6-byte bookmark (30..35) and a 1-byte
// bookmark flag (36), so the record ends at 37 when there are no calculated fields. A key buffer
// is the image plus a 6-byte header at 30.
TEST(KDBCursorBufferLayout, OffsetsAroundTheMemoryImage) {
  TKDBFieldDefs defs;
  defs.AddFieldDef("Id", aftInteger);
  defs.AddFieldDef("Name", aftString, 10);
  defs.AddFieldDef("Received", aftDate);
  defs.AddFieldDef("Photo", aftBlob);
  defs.RecalcFieldOffsets();

  TKDBRecordBufferLayout layout = KDBRecordBufferLayout(defs);
  EXPECT_EQ(layout.FFieldValuesOffset, 1);
  EXPECT_EQ(layout.FBookmarkOffset, 30);
  EXPECT_EQ(layout.FBookmarkFlagOffset, 36);
  EXPECT_EQ(layout.FCalculatedFieldsOffset, 37);
  EXPECT_EQ(layout.FRecordSize, 37);
  EXPECT_EQ(layout.FRecordBufferSize, 37);
  EXPECT_EQ(layout.FKeyOffset, 30);
  EXPECT_EQ(layout.FKeyBufferSize, 36);

  TBytes key(static_cast<size_t>(layout.FKeyBufferSize), 0);
  WriteKeyHeader(layout, {true, false, 0x01020304}, key.data());
  // The header holds the Modified byte, the Exclusive byte and the field count as a little-endian
  // 32-bit integer.
  EXPECT_EQ(TBytes(key.begin() + 30, key.end()), (TBytes{1, 0, 4, 3, 2, 1}));
  TKDBKeyHeader header = ReadKeyHeader(layout, key.data());
  EXPECT_TRUE(header.Modified);
  EXPECT_FALSE(header.Exclusive);
  EXPECT_EQ(header.KeyFieldCount, 0x01020304);

  // With no fields there is neither bitmap nor values, so only the bookmark and flag remain: 6 + 1
  // = 7, and the key buffer is just its 6-byte header.
  TKDBRecordBufferLayout empty = KDBRecordBufferLayout(TKDBFieldDefs());
  EXPECT_EQ(empty.FFieldValuesOffset, 0);
  EXPECT_EQ(empty.FBookmarkOffset, 0);
  EXPECT_EQ(empty.FRecordBufferSize, 7);
  EXPECT_EQ(empty.FKeyBufferSize, 6);
}

}  // namespace
