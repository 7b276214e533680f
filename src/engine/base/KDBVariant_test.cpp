/*
 * Tests of the basic TKDBVariant value: how the first setter fixes the type and later setters and
 * getters convert to and from it, how images are laid out, how dates map to day numbers and
 * milliseconds, and how NULL, linked images, copying and casts behave. Further cases cover
 * reducing wide text, moving values to and from TVariant, and the native code and message of each
 * raised error, given as a TKDBRaised pair for KDBRaisedBy to compare.
 */
#include "engine/base/KDBVariant.h"

#include <gtest/gtest.h>

#include "KDBRaised.h"

#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBMemoryManager.h"

namespace {

// An empty text is NULL of type varchar with StrLen -1; the string getters return an empty text
// while a numeric getter raises 30016.
TEST(KDBVariant, AnEmptyTextIsStoredAsNull) {
  TKDBVariant v;
  v.SetAsAnsiString("");
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftVarchar);
  EXPECT_EQ(v.StrLen(), -1);
  EXPECT_EQ(v.AsAnsiString(), "");
  EXPECT_EQ(v.AsWideString(), u"");
  EXPECT_EQ(KDBRaisedBy([&] { v.AsInteger(); }), (TKDBRaised{30016, "Value is Null - Native error: 30016"}));
}

// After a failed conversion of "1x" the variant is NULL but keeps its integer type, so the next
// setter still converts to integer.
TEST(KDBVariant, TheFirstSetterGivesTheTypeAndLaterSettersConvertToIt) {
  TKDBVariant v;
  v.SetAsInteger(7);
  EXPECT_EQ(v.DataType(), bftSignedInt32);
  v.SetAsAnsiString("12");
  EXPECT_EQ(v.DataType(), bftSignedInt32);
  EXPECT_EQ(v.AsInteger(), 12);
  EXPECT_EQ(v.DataSize(), 4);
  EXPECT_EQ(KDBRaisedBy([&] { v.SetAsAnsiString("1x"); }), (TKDBRaised{30051, "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051"}));
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftSignedInt32);
}

// Getters convert only their result: the variant stays varchar "42" with StrLen 2, even after a
// failed conversion to TIME.
TEST(KDBVariant, GettersConvertWithoutChangingTheValue) {
  TKDBVariant v;
  v.SetAsAnsiString("42");
  EXPECT_EQ(v.AsInteger(), 42);
  EXPECT_EQ(v.AsInt64(), 42);
  EXPECT_DOUBLE_EQ(v.AsDouble(), 42.0);
  EXPECT_EQ(v.AsWideString(), u"42");
  EXPECT_EQ(v.DataType(), bftVarchar);
  EXPECT_EQ(v.StrLen(), 2);
  EXPECT_EQ(KDBRaisedBy([&] { v.AsKDBTime(); }), (TKDBRaised{30051, "Cannot cast from 'STRING' to 'TIME' - Native error: 30051"}));
  EXPECT_EQ(v.AsAnsiString(), "42");
}

// Image sizes include terminators: "čaj" is 4 UTF-8 bytes plus 1 for 5 and 3 UTF-16 units plus 1
// for 8 bytes, while StrLen counts 3 characters in both; a logical is 2 bytes, an extended 10 and
// a currency 8.
TEST(KDBVariant, ImagesFollowTheValueLayout) {
  TKDBVariant v;
  v.SetAsAnsiString("čaj");
  EXPECT_EQ(v.DataSize(), 5);  // UTF-8 bytes + terminator
  EXPECT_EQ(v.StrLen(), 3);    // characters
  v.Clear();
  v.SetAsWideString(u"čaj");
  EXPECT_EQ(v.DataSize(), 8);
  EXPECT_EQ(v.StrLen(), 3);
  v.Clear();
  v.SetAsBoolean(true);
  EXPECT_EQ(v.DataSize(), 2);
  EXPECT_EQ(std::memcmp(v.Data(), "\xFF\xFF", 2), 0);
  v.Clear();
  v.SetAsExtended(1.25L);
  EXPECT_EQ(v.DataSize(), 10);
  EXPECT_EQ(v.AsExtended(), 1.25L);
  v.Clear();
  v.SetAsCurrency(12.34);
  EXPECT_DOUBLE_EQ(v.AsCurrency(), 12.34);  // the amount itself, not scaled
  EXPECT_EQ(v.DataSize(), 8);
}

// A floating date-time splits into a day number and milliseconds: half a day is 43200000. A TDate
// drops its fraction of 0.75, and 10:20:30 is 10*3600000 + 20*60000 + 30000 = 37230000.
TEST(KDBVariant, DatesAsDayNumbersAndAsFloatingDateTimes) {
  TKDBVariant v;
  v.SetAsTDateTime(EncodeDate(2000, 1, 1) + 0.5);
  EXPECT_EQ(v.AsKDBDateTime().Date, 730120);
  EXPECT_EQ(v.AsKDBDateTime().Time, 43200000);
  EXPECT_EQ(v.AsKDBDate(), 730120);
  EXPECT_EQ(v.AsKDBTime(), 43200000);
  EXPECT_DOUBLE_EQ(v.AsTDateTime(), EncodeDate(2000, 1, 1) + 0.5);

  TKDBVariant date;
  date.SetAsTDate(EncodeDate(2013, 2, 1) + 0.75);
  EXPECT_EQ(date.DataType(), bftDate);
  EXPECT_EQ(date.AsKDBDate(), 734900);
  EXPECT_DOUBLE_EQ(date.AsTDate(), EncodeDate(2013, 2, 1));

  TKDBVariant time;
  time.SetAsTTime(EncodeTime(10, 20, 30, 0));
  EXPECT_EQ(time.AsKDBTime(), 37230000);
  EXPECT_NEAR(time.AsTTime(), EncodeTime(10, 20, 30, 0), 1e-12);
}

// SetNull keeps the type and the image, so the next setter of that type writes into the same
// address.
TEST(KDBVariant, SetNullKeepsTheImageForTheNextSetterOfTheType) {
  TKDBVariant v;
  v.SetAsInteger(1);
  const void* image = v.Data();
  v.SetNull();
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType(), bftSignedInt32);
  v.SetAsInteger(2);
  EXPECT_EQ(v.Data(), image);
  EXPECT_EQ(v.AsInteger(), 2);
}

// A linked image is read where it lies; StrLen reports the slot's declared length 10, which is its
// 11 bytes without the terminator. Assign with false shares the link, Assign with true copies into
// an 11-byte buffer of the memory manager, and a setter or a cast takes an image of its own, so
// field stays 5.
TEST(KDBVariant, LinkedImagesAreReadInPlaceAndNeverWrittenOrFreed) {
  char slot[11] = "abc";  // a STRING(10) slot of a row
  TKDBVariant v;
  v.SetData(slot, sizeof slot, bftVarchar, false);
  EXPECT_TRUE(v.IsDataLinked());
  EXPECT_EQ(v.Data(), slot);
  EXPECT_EQ(v.AsAnsiString(), "abc");
  EXPECT_EQ(v.StrLen(), 10);  // the slot's declared length

  TKDBVariant copy;
  copy.Assign(v, false);
  EXPECT_EQ(copy.Data(), slot);
  EXPECT_TRUE(copy.IsDataLinked());
  copy.Assign(v, true);
  EXPECT_NE(copy.Data(), slot);
  EXPECT_EQ(KDBMemoryManager().GetMemoryBufferSize(copy.Data()), 11);

  int32_t field = 5;
  TKDBVariant number;
  number.SetData(&field, sizeof field, bftSignedInt32, false);
  number.SetAsInteger(6);  // the next setter takes an own image
  EXPECT_FALSE(number.IsDataLinked());
  EXPECT_EQ(field, 5);
  number.SetData(&field, sizeof field, bftSignedInt32, false);
  number.Cast(bftSignedInt64);
  EXPECT_EQ(number.AsInt64(), 5);
  EXPECT_EQ(field, 5);
}

// Copying SetData onto an own image of the same size reuses it and takes the new type.
TEST(KDBVariant, SetDataWithCopyReusesAnOwnImageOfTheSameSize) {
  const int32_t one = 1, two = 2;
  TKDBVariant v;
  v.SetData(&one, 4, bftSignedInt32, true);
  const void* image = v.Data();
  v.SetData(&two, 4, bftDate, true);
  EXPECT_EQ(v.Data(), image);
  EXPECT_EQ(v.DataType(), bftDate);
  EXPECT_EQ(v.AsKDBDate(), 2);
}

// CopyDataToAddress returns false for NULL and raises 20056 when the buffer is too small: "abcd"
// needs 5 bytes with its terminator, not 4. A size of -1 lets the copy through. A 1-byte image
// holding only a terminator is copied as NULL and also returns false.
TEST(KDBVariant, CopyDataToAddress) {
  TKDBVariant v;
  char buffer[8] = {};
  EXPECT_FALSE(v.CopyDataToAddress(buffer, sizeof buffer));
  v.SetAsAnsiString("abcd");
  EXPECT_EQ(KDBRaisedBy([&] { v.CopyDataToAddress(buffer, 4); }), (TKDBRaised{20056, "Buffer size exceeded - Native error: 20056"}));
  EXPECT_TRUE(v.CopyDataToAddress(buffer, -1));
  EXPECT_STREQ(buffer, "abcd");
  const char empty[1] = {0};
  v.SetData(empty, 1, bftVarchar, true);
  EXPECT_FALSE(v.CopyDataToAddress(buffer, 8));
}

// Cast from a 3-byte CLOB to varchar adds the terminator for 4 bytes. A failed Cast leaves type
// and value as they were, while SetDataType turns the same failure into a NULL of the new type. On
// a NULL, SetDataType drops the image, so Data is nullptr.
TEST(KDBVariant, CastAndSetDataType) {
  TKDBVariant clob;
  clob.SetData("abc", 3, bftClob, true);
  clob.Cast(bftVarchar);
  EXPECT_EQ(clob.DataSize(), 4);
  EXPECT_EQ(clob.AsAnsiString(), "abc");

  TKDBVariant text;
  text.SetAsAnsiString("x");
  EXPECT_EQ(KDBRaisedBy([&] { text.Cast(bftDate); }), (TKDBRaised{30051, "Cannot cast from 'STRING' to 'DATE' - Native error: 30051"}));
  EXPECT_EQ(text.DataType(), bftVarchar);  // unchanged
  EXPECT_EQ(text.AsAnsiString(), "x");
  text.SetDataType(bftDate);  // the failure becomes NULL of the new type
  EXPECT_TRUE(text.IsNull());
  EXPECT_EQ(text.DataType(), bftDate);

  TKDBVariant number;
  number.SetAsAnsiString("2013-02-01");
  number.SetDataType(bftDate);
  EXPECT_EQ(number.AsKDBDate(), 734900);
  number.SetNull();
  number.SetDataType(bftSignedInt16);
  EXPECT_EQ(number.DataType(), bftSignedInt16);
  EXPECT_EQ(number.Data(), nullptr);
}

// A wide text that converts becomes varchar; an unpaired surrogate keeps the type wide, and a
// non-text value is left alone.
TEST(KDBVariant, WideTextsThatSurviveTheCodePageBecomeAnsi) {
  TKDBVariant v;
  v.SetAsWideString(u"Žluťoučký kůň");
  v.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(v.DataType(), bftVarchar);
  EXPECT_EQ(v.AsAnsiString(), "Žluťoučký kůň");

  TKDBVariant broken;
  broken.SetAsWideString(std::u16string(1, char16_t(0xD800)));  // an unpaired surrogate
  broken.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(broken.DataType(), bftWideVarchar);

  TKDBVariant number;
  number.SetAsInteger(1);
  number.TryToReduceWideStringToAnsiString();
  EXPECT_EQ(number.DataType(), bftSignedInt32);
}

// Each platform variant type maps to one base type; single, double and currency values come back
// as doubles, an OleStr comes back as a wide string, and an empty TVariant maps to Unknown and
// comes back as Null.
TEST(KDBVariant, PlatformVariantsMapToBaseTypesAndBack) {
  const struct {
    TVariant Value;
    TKDBBaseFieldType Type;
    TVariant Back;
  } cases[] = {
      {TVariant(int16_t(-2)), bftSignedInt16, TVariant(int16_t(-2))},
      {TVariant(int32_t(-3)), bftSignedInt32, TVariant(int32_t(-3))},
      {TVariant(int8_t(-4)), bftSignedInt8, TVariant(int8_t(-4))},
      {TVariant(int64_t(-5000000000)), bftSignedInt64, TVariant(int64_t(-5000000000))},
      {TVariant(uint8_t(200)), bftUnsignedInt8, TVariant(uint8_t(200))},
      {TVariant(uint16_t(60000)), bftUnsignedInt16, TVariant(uint16_t(60000))},
      {TVariant(uint32_t(4000000000u)), bftUnsignedInt32, TVariant(uint32_t(4000000000u))},
      {TVariant(1.5f), bftSingle, TVariant(1.5)},  // the reals and amounts come back as doubles
      {TVariant(2.5), bftDouble, TVariant(2.5)},
      {TVariant::Currency(3.5), bftCurrency, TVariant(3.5)},
      {TVariant(true), bftLogical, TVariant(true)},
      {TVariant(std::string("čaj")), bftVarchar, TVariant(std::string("čaj"))},
      {TVariant(std::u16string(u"čaj")), bftWideVarchar, TVariant(std::u16string(u"čaj"))},
      {TVariant::OleStr(u"čaj"), bftWideVarchar, TVariant(std::u16string(u"čaj"))},
      {TVariant::Date(EncodeDate(2013, 2, 1) + 0.5), bftDateTime, TVariant::Date(EncodeDate(2013, 2, 1) + 0.5)},
      {TVariant::Null(), bftUnknown, TVariant::Null()},
      {TVariant(), bftUnknown, TVariant::Null()},
  };
  for (const auto& c : cases) {
    TKDBVariant v;
    v.SetAsVariant(c.Value);
    EXPECT_EQ(v.DataType(), c.Type) << c.Value.VarType();
    EXPECT_EQ(v.AsVariant(), c.Back) << c.Value.VarType();
  }

  // A variant that already has a type converts into it, so the date drops the half day. An array
  // variant raises 30113, and a BYTES value has no variant form and raises 30114.
  TKDBVariant date(bftDate);
  date.SetAsVariant(TVariant::Date(EncodeDate(2013, 2, 1) + 0.5));
  EXPECT_EQ(date.AsVariant(), TVariant::Date(EncodeDate(2013, 2, 1)));  // a typed variant keeps its type
  EXPECT_EQ(KDBRaisedBy([&] { date.SetAsVariant(TVariant::Array({})); }), (TKDBRaised{30113, "Unsupported Variant Type 8192 - Native error: 30113"}));
  TKDBVariant bytes;
  bytes.SetData("ab", 2, bftBytes, true);
  EXPECT_EQ(KDBRaisedBy([&] { bytes.AsVariant(); }), (TKDBRaised{30114, "Unsupported Variant Type BYTES - Native error: 30114"}));
}

}  // namespace
