/*
 * Checks the type table's row order and first-match rule, and that every advanced type but
 * aftUnknown has a row. It also checks the error for an unmapped framework type, the ordinal-range
 * class tests, and the stored date-time conversions, including rounding into the next day and
 * dates before day 0.
 */
#include "engine/base/KDBTypes.h"

#include <gtest/gtest.h>

#include "engine/base/KDBException.h"

namespace {

TEST(KDBTypeTable, RowsKeepTheirOrderAndFirstMatchWins) {
  EXPECT_STREQ(SQLFieldTypes[0].SqlName, "CHAR");
  EXPECT_STREQ(SQLFieldTypes[SQLFieldTypeCount - 1].SqlName, "GUID");
  EXPECT_EQ(SQLFieldTypes[33].FieldType, ftBCD);  // row 34, the second "FLOAT"

  EXPECT_EQ(BaseToAdvancedFieldType(bftChar), aftChar);
  // The STRING row precedes the VARCHAR rows, and MEMO precedes CLOB, so those rows give the
  // advanced type.
  EXPECT_EQ(BaseToAdvancedFieldType(bftVarchar), aftString);
  EXPECT_EQ(BaseToAdvancedFieldType(bftDouble), aftDouble);
  EXPECT_EQ(BaseToAdvancedFieldType(bftClob), aftMemo);
  EXPECT_EQ(BaseToAdvancedFieldType(bftDateTime), aftDateTime);
  EXPECT_EQ(BaseToAdvancedFieldType(bftBFile), aftUnknown);

  // ftWideString first appears on the WIDECHAR row, so it maps to aftWideChar, not aftWideString.
  EXPECT_EQ(FieldTypeToAdvancedFieldType(ftWideString), aftWideChar);
  EXPECT_EQ(FieldTypeToAdvancedFieldType(ftFloat), aftDouble);
  // Only the second FLOAT row carries ftBCD, and it maps to the same aftDouble.
  EXPECT_EQ(FieldTypeToAdvancedFieldType(ftBCD), aftDouble);
  EXPECT_EQ(FieldTypeToAdvancedFieldType(ftAutoInc), aftAutoInc);

  EXPECT_EQ(AdvancedToFieldType(aftCardinal), ftLargeint);
  EXPECT_EQ(AdvancedToFieldType(aftAutoIncLargeint), ftLargeint);
  EXPECT_EQ(AdvancedToFieldType(aftByte), ftWord);
  EXPECT_EQ(AdvancedToFieldType(aftShortint), ftSmallint);
  EXPECT_EQ(AdvancedToFieldType(aftBlob), ftBlob);
  EXPECT_EQ(AdvancedToFieldType(aftUnknown), ftUnknown);

  EXPECT_EQ(AdvancedToBaseFieldType(aftGuid), bftChar);
  EXPECT_EQ(AdvancedToBaseFieldType(aftTimeStamp), bftDateTime);
  EXPECT_EQ(AdvancedToBaseFieldType(aftUnknown), bftUnknown);

  EXPECT_EQ(AdvancedFieldTypeName(aftDouble), "FLOAT");
  EXPECT_EQ(BaseFieldTypeName(bftVarchar), "STRING");
  EXPECT_EQ(BaseFieldTypeName(bftClob), "MEMO");
  EXPECT_EQ(BaseFieldTypeName(bftBFile), "Unknown");
  EXPECT_EQ(SqlNameToAdvancedFieldType("varchar2"), aftString);
  EXPECT_EQ(SqlNameToAdvancedFieldType("NUMBER"), aftUnknown);
}

// Starts at 1 because aftUnknown has no row; a new advanced type without a table row fails here.
TEST(KDBTypeTable, EveryAdvancedTypeButUnknownHasARow) {
  for (int t = 1; t < KDBAdvancedFieldTypeCount; ++t) {
    EXPECT_NE(AdvancedToBaseFieldType(static_cast<TKDBAdvancedFieldType>(t)), bftUnknown) << t;
  }
}

TEST(KDBTypeTable, UnknownFrameworkTypeRaises30289) {
  try {
    FieldTypeToAdvancedFieldType(ftCursor);
    FAIL() << "no error";
  } catch (const EKDBException& e) {
    EXPECT_EQ(e.NativeError(), 30289);
    // The message carries ftCursor's ordinal, 22, as text.
    EXPECT_STREQ(e.what(), "Unknown DataType: '22' - Native error: 30289");
  }
}

TEST(KDBTypeClasses, OrdinalRanges) {
  EXPECT_TRUE(IsBlobBaseType(bftWideClob));
  EXPECT_FALSE(IsBlobBaseType(bftLogical));
  EXPECT_TRUE(IsStringAdvancedType(aftGuid));
  EXPECT_FALSE(IsStringAdvancedType(aftShortint));
  EXPECT_TRUE(IsNumericBaseType(bftCurrency));
  EXPECT_FALSE(IsNumericBaseType(bftDate));
  EXPECT_TRUE(IsAutoincAdvancedType(aftAutoIncCardinal));
  EXPECT_FALSE(IsAutoincAdvancedType(aftSingle));
  EXPECT_TRUE(IsDateTimeBaseType(bftDateTime));
  EXPECT_FALSE(IsDateTimeBaseType(bftBlob));
}

TEST(KDBDateTime, DayNumbersAndMilliseconds) {
  const TDateTime jan1st2000Noon = 36526.5;  // 1 January 2000 12:00
  TKDBDateTime stored = DateTimeToKDBDateTime(jan1st2000Noon);
  // 36526 + 693594 = 730120, and half a day is 43200000 ms.
  EXPECT_EQ(stored.Date, 730120);
  EXPECT_EQ(stored.Time, 43200000);
  EXPECT_DOUBLE_EQ(KDBDateTimeToDateTime(stored), jan1st2000Noon);

  EXPECT_EQ(DateTimeToKDBDate(jan1st2000Noon), 730120);
  EXPECT_EQ(DateTimeToKDBTime(jan1st2000Noon), 43200000);
  EXPECT_DOUBLE_EQ(KDBDateToDateTime(730120), 36526.0);
  EXPECT_DOUBLE_EQ(KDBTimeToDateTime(43200000), 0.5);
  EXPECT_EQ(DateTimeToKDBDate(0), KDBDateDelta);

  // a fraction that rounds up to a whole day moves to the next day's midnight
  TKDBDateTime almostMidnight = DateTimeToKDBDateTime(1.0 - 1e-10);
  // (1 - 1e-10) * 86400000 rounds to 86400000 ms, which is day 1 at 0 ms.
  EXPECT_EQ(almostMidnight.Date, KDBDateDelta + 1);
  EXPECT_EQ(almostMidnight.Time, 0);

  // before 30 December 1899 the time still counts forward from midnight
  TKDBDateTime before = DateTimeToKDBDateTime(-1.25);
  EXPECT_EQ(before.Date, KDBDateDelta - 1);
  // The value -1.25 is stored as day -1 (693593) with 0.25 of a day, 21600000 ms. Converting back
  // subtracts that time because the day is negative.
  EXPECT_EQ(before.Time, 21600000);
  EXPECT_DOUBLE_EQ(KDBDateTimeToDateTime(before), -1.25);
}

}  // namespace
