/*
 * Tests comparison through TKDBVariant::Compare and directly through CompareValueBuffers and
 * CompareKeyValues. The cases cover dates against 8-bit and wide text under changing regional
 * settings, and locale or ordinal text order with case folding and partial keys. They also cover
 * NULL results with and without three-valued logic, numeric and logical order across types, CLOB
 * sizes and the error codes. Tests that read regional text rely on the Czech settings, which
 * TLocaleSwitch restores after each switch.
 */
#include "engine/base/KDBValueCompare.h"

#include <gtest/gtest.h>

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"
#include "platform/locale/FormatSettings.h"
#include "platform/locale/TextCodec.h"

namespace {

constexpr int32_t Feb1st2013 = 734900;  // day number

// Switches the regional settings for one test and restores the Czech ones.
class TLocaleSwitch {
 public:
  // The settings are global, so the destructor must run before the next test does. The restore
  // assumes the other tests start from the Czech settings.
  explicit TLocaleSwitch(const char* localeName) { SetFormatSettings(FormatSettingsForLocale(localeName)); }
  ~TLocaleSwitch() { SetFormatSettings(CzechFormatSettings()); }
};

constexpr bool A = false, W = true;  // an 8-bit or a wide text

void SetText(TKDBVariant& v, const char* utf8, bool wide) {
  if (wide) v.SetAsWideString(AnsiToWide(utf8));
  else v.SetAsAnsiString(utf8);
}

// The flags passed to Compare follow the other tests: three-valued NULL results on,
// case-insensitive and partial key off.
TKDBCompareResult CompareDateWithText(const char* text, bool wide = false) {
  TKDBVariant date;
  date.SetAsKDBDate(Feb1st2013);
  TKDBVariant value;
  SetText(value, text, wide);
  return date.Compare(value, true, false, false);
}

TEST(KDBValueCompare, ADateMeetsATextAsADate) {
  // An 8-bit text is tried in the ISO forms and then the Czech regional form, so the dotted and
  // the ISO spellings match the same day.
  EXPECT_EQ(CompareDateWithText("2013-02-01"), cmprEqual);
  EXPECT_EQ(CompareDateWithText("01.02.2013"), cmprEqual);
  EXPECT_EQ(CompareDateWithText("1.2.2013", true), cmprEqual);
  EXPECT_EQ(CompareDateWithText("2013-01-31"), cmprGreater);
  try {
    // A wide text is read only in the regional forms, so the ISO spelling fails with the cast
    // error 30051.
    CompareDateWithText("2013-02-01", true);  // wide text: regional forms only
    ADD_FAILURE() << "no error";
  } catch (const EKDBException& e) {
    EXPECT_STREQ(e.what(), "Cannot cast from 'WIDESTRING' to 'DATE' - Native error: 30051");
  }
}

TEST(KDBValueCompare, TheIsoFormIsTheSameOnEveryLocale) {
  TLocaleSwitch english("en_US");
  EXPECT_EQ(CompareDateWithText("2013-02-01"), cmprEqual);
  // Under en_US the regional form reads the month first, so 2/1/2013 is the same day as the ISO
  // text.
  EXPECT_EQ(CompareDateWithText("2/1/2013"), cmprEqual);
  // Day first with the wrong separator is refused, never read month first as 2 January.
  for (const char* locale : {"en_US", "sv_SE"}) {
    TLocaleSwitch other(locale);
    try {
      CompareDateWithText("01.02.2013");
      ADD_FAILURE() << locale << ": no error";
    } catch (const EKDBException& e) {
      EXPECT_STREQ(e.what(), "Cannot cast from 'STRING' to 'DATE' - Native error: 30051") << locale;
    }
  }
}

TEST(KDBValueCompare, TextsByLocaleOrWideOrdinalWithPartialKeys) {
  const struct {
    const char* Left;
    bool LeftWide;
    const char* Right;
    bool RightWide;
    bool CaseInsensitive;
    bool PartialKey;
    TKDBCompareResult Expected;
  } cases[] = {
      {"Abcdef", A, "abc", A, true, true, cmprEqual},
      {"Abcdef", A, "abc", A, true, false, cmprGreater},
      {"Abc", A, "abc", A, false, true, cmprGreater},  // upper case sorts after lower
      {"čárka", A, "čá", A, false, true, cmprEqual},   // the prefix counts characters
      {"É", A, "é", A, true, false, cmprEqual},
      {"É", A, "é", A, false, false, cmprGreater},
      {"e", A, "é", A, true, false, cmprLower},         // accents are kept
      {"chata", A, "hrad", A, false, false, cmprGreater},  // Czech "ch" follows "h"
      {"É", W, "é", W, true, false, cmprLower},         // only a-z fold
      {"Abcdef", W, "abc", W, true, true, cmprEqual},
      {"abc", W, "abcd", W, false, false, cmprLower},
      {"chata", W, "hrad", W, false, false, cmprLower},  // wide texts are ordinal
      {"b", W, "a", A, false, false, cmprGreater},       // they meet as wide text
  };
  for (const auto& c : cases) {
    TKDBVariant left, right;
    SetText(left, c.Left, c.LeftWide);
    SetText(right, c.Right, c.RightWide);
    // The second argument of Compare turns on the three-valued NULL results. The third and fourth
    // are the case and partial-key flags from the table.
    EXPECT_EQ(left.Compare(right, true, c.CaseInsensitive, c.PartialKey), c.Expected)
        << c.Left << " vs " << c.Right << " wide=" << c.LeftWide << " ci=" << c.CaseInsensitive
        << " partial=" << c.PartialKey;
  }
}

TEST(KDBValueCompare, NullsWithAndWithoutThreeValuedLogic) {
  TKDBVariant null(bftSignedInt32);
  TKDBVariant five;
  five.SetAsInteger(5);
  // With the flag off, NULL folds into ordinary order before any value, and two NULLs are equal.
  EXPECT_EQ(null.Compare(five, true, false, false), cmprLeftNull);
  EXPECT_EQ(null.Compare(five, false, false, false), cmprLower);
  EXPECT_EQ(five.Compare(null, true, false, false), cmprRightNull);
  EXPECT_EQ(five.Compare(null, false, false, false), cmprGreater);
  EXPECT_EQ(null.Compare(null, true, false, false), cmprBothNull);
  EXPECT_EQ(null.Compare(null, false, false, false), cmprEqual);
}

TEST(KDBValueCompare, NumbersDatesAndLogicalsByValue) {
  const int16_t trueImage = -1, falseImage = 0;
  const int8_t minusOne = -1;
  const uint8_t byte255 = 255;
  const uint32_t big = 4000000000u;
  const int32_t five = 5;
  const double half = 0.5;
  // Each TKDBDateTime is {date, time}. On the same date the time orders them, and the next date
  // wins whatever its time.
  const TKDBDateTime earlier{10, 500}, later{10, 600}, nextDay{11, 0};
  struct {
    const void* Left;
    TKDBBaseFieldType LeftType;
    const void* Right;
    TKDBBaseFieldType RightType;
    TKDBCompareResult Expected;
  } cases[] = {
      {&minusOne, bftSignedInt8, &byte255, bftUnsignedInt8, cmprLower},
      {&big, bftUnsignedInt32, &five, bftSignedInt32, cmprGreater},
      {&big, bftUnsignedInt32, &big, bftUnsignedInt32, cmprEqual},
      {&half, bftDouble, &five, bftSignedInt32, cmprLower},
      {&earlier, bftDateTime, &later, bftDateTime, cmprLower},
      {&nextDay, bftDateTime, &later, bftDateTime, cmprGreater},
      {&falseImage, bftLogical, &trueImage, bftLogical, cmprLower},
      {&trueImage, bftLogical, &five, bftSignedInt32, cmprLower},  // true meets INTEGER as 1
  };
  for (const auto& c : cases) {
    // Both sides are non-NULL with maxLength -1. Mixed types meet in their common type, so -1 as
    // INT8 stays below 255 as UINT8.
    EXPECT_EQ(CompareValueBuffers(c.Left, c.Right, c.LeftType, false, -1, false, false, c.RightType), c.Expected)
        << BaseFieldTypeName(c.LeftType) << " vs " << BaseFieldTypeName(c.RightType);
  }
}

TEST(KDBValueCompare, ClobsCompareAsTextByTheirSize) {
  const char clob1[] = {'a', 'b', 'c', 'X'};
  const char clob2[] = {'a', 'b', 'c'};
  // The size bounds each CLOB. With 3 bytes the trailing X is never read; with 4 the longer text
  // sorts after.
  EXPECT_EQ(CompareValueBuffers(clob1, clob2, bftClob, false, -1, false, false, bftClob, 3, 3), cmprEqual);
  EXPECT_EQ(CompareValueBuffers(clob1, clob2, bftClob, false, -1, false, false, bftClob, 4, 3), cmprGreater);
}

TEST(KDBValueCompare, ErrorsCarryTheirCodes) {
  const int32_t five = 5;
  const char blob[] = "abc";
  const struct {
    const void* Left;
    TKDBBaseFieldType LeftType;
    const void* Right;
    TKDBBaseFieldType RightType;
    const char* Message;
  } cases[] = {
      {blob, bftBlob, &five, bftSignedInt32,
       "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044"},
      {blob, bftBlob, blob, bftBlob, "Unknown DataType: 'BLOB' - Native error: 30047"},
      {nullptr, bftSignedInt32, &five, bftSignedInt32, "Value is Null - Native error: 30140"},
  };
  for (const auto& c : cases) {
    try {
      CompareValueBuffers(c.Left, c.Right, c.LeftType, false, -1, false, false, c.RightType, 4, 4);
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const EKDBException& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(KDBValueCompare, KeyValuesPutNullFirstAndEqualToNull) {
  const int32_t one = 1, two = 2;
  EXPECT_EQ(CompareKeyValues(&one, &two, bftSignedInt32, false, -1, false, false, bftSignedInt32), -1);
  EXPECT_EQ(CompareKeyValues(&two, &one, bftSignedInt32, false, -1, false, false, bftSignedInt32), 1);
  EXPECT_EQ(CompareKeyValues(&one, &one, bftSignedInt32, false, -1, false, false, bftSignedInt32), 0);
  // isNull1 is the second of the two flags. A NULL left key gives -1, a NULL right key +1 and both
  // NULL 0, whatever the images hold.
  EXPECT_EQ(CompareKeyValues(&one, &two, bftSignedInt32, false, -1, false, true, bftSignedInt32), -1);
  EXPECT_EQ(CompareKeyValues(&one, &two, bftSignedInt32, false, -1, true, false, bftSignedInt32), 1);
  EXPECT_EQ(CompareKeyValues(&one, &two, bftSignedInt32, false, -1, true, true, bftSignedInt32), 0);
}

}  // namespace
