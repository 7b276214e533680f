#pragma once
// The engine's field data types, the type table that maps them to SQL names and to the
// framework's field types, the stored date-time form, and the comparison result.

#include <cstdint>
#include <string>

#include "platform/data/FieldType.h"
#include "platform/locale/DateTime.h"

// Physical representation of a value. The ordinals are stored in table metadata.
enum TKDBBaseFieldType : uint8_t {
  bftUnknown = 0,
  bftChar = 1,
  bftWideChar = 2,
  bftVarchar = 3,
  bftWideVarchar = 4,
  bftSignedInt8 = 5,
  bftSignedInt16 = 6,
  bftSignedInt32 = 7,
  bftSignedInt64 = 8,
  bftUnsignedInt8 = 9,
  bftUnsignedInt16 = 10,
  bftUnsignedInt32 = 11,
  bftSingle = 12,
  bftDouble = 13,
  bftExtended = 14,
  bftDate = 15,
  bftTime = 16,
  bftDateTime = 17,
  bftBlob = 18,
  bftClob = 19,
  bftWideClob = 20,
  bftLogical = 21,
  bftCurrency = 22,
  bftBytes = 23,
  bftVarBytes = 24,
  bftBFile = 25,
};
inline constexpr int KDBBaseFieldTypeCount = 26;

// Declared (user-facing) type. The ordinals are stored in table metadata.
enum TKDBAdvancedFieldType : uint8_t {
  aftUnknown = 0,
  aftChar = 1,
  aftString = 2,
  aftWideChar = 3,
  aftWideString = 4,
  aftShortint = 5,
  aftSmallint = 6,
  aftInteger = 7,
  aftLargeint = 8,
  aftByte = 9,
  aftWord = 10,
  aftCardinal = 11,
  aftAutoInc = 12,
  aftAutoIncShortint = 13,
  aftAutoIncSmallint = 14,
  aftAutoIncInteger = 15,
  aftAutoIncLargeint = 16,
  aftAutoIncByte = 17,
  aftAutoIncWord = 18,
  aftAutoIncCardinal = 19,
  aftSingle = 20,
  aftDouble = 21,
  aftExtended = 22,
  aftBoolean = 23,
  aftCurrency = 24,
  aftDate = 25,
  aftTime = 26,
  aftDateTime = 27,
  aftTimeStamp = 28,
  aftBytes = 29,
  aftVarBytes = 30,
  aftBlob = 31,
  aftGraphic = 32,
  aftMemo = 33,
  aftFormattedMemo = 34,
  aftWideMemo = 35,
  aftGuid = 36,
};
inline constexpr int KDBAdvancedFieldTypeCount = 37;

enum TKDBCompareResult : uint8_t {
  cmprEqual = 0,
  cmprLower = 1,
  cmprGreater = 2,
  cmprLeftNull = 3,
  cmprRightNull = 4,
  cmprBothNull = 5,
};

// One row of the type table.
struct TSQLFieldType {
  const char* SqlName;
  TKDBAdvancedFieldType AdvancedFieldType;
  TKDBBaseFieldType BaseFieldType;
  TFieldType FieldType;
};
inline constexpr int SQLFieldTypeCount = 62;
// Rows 1 to 62 (index 0 is row 1).
extern const TSQLFieldType SQLFieldTypes[SQLFieldTypeCount];

// Table lookups: the first matching row wins.
TKDBBaseFieldType AdvancedToBaseFieldType(TKDBAdvancedFieldType type);
TKDBAdvancedFieldType BaseToAdvancedFieldType(TKDBBaseFieldType type);
TKDBAdvancedFieldType FieldTypeToAdvancedFieldType(TFieldType type);  // raises 30289
TFieldType AdvancedToFieldType(TKDBAdvancedFieldType type);
std::string AdvancedFieldTypeName(TKDBAdvancedFieldType type);  // "Unknown" when none
std::string BaseFieldTypeName(TKDBBaseFieldType type);
// The advanced type of an SQL type name (ignoring case); aftUnknown when none.
TKDBAdvancedFieldType SqlNameToAdvancedFieldType(const std::string& sqlName);

// Type classes by ordinal range.
constexpr bool IsBlobBaseType(TKDBBaseFieldType t) { return t >= 18 && t <= 20; }
constexpr bool IsBlobAdvancedType(TKDBAdvancedFieldType t) { return t >= 31 && t <= 35; }
constexpr bool IsStringBaseType(TKDBBaseFieldType t) { return t >= 1 && t <= 4; }
constexpr bool IsStringAdvancedType(TKDBAdvancedFieldType t) { return (t >= 1 && t <= 4) || t == 36; }
constexpr bool IsWideStringAdvancedType(TKDBAdvancedFieldType t) { return t >= 3 && t <= 4; }
constexpr bool IsBytesAdvancedType(TKDBAdvancedFieldType t) { return t >= 29 && t <= 30; }
constexpr bool IsAutoincAdvancedType(TKDBAdvancedFieldType t) { return t >= 12 && t <= 19; }
constexpr bool IsNumericBaseType(TKDBBaseFieldType t) { return (t >= 5 && t <= 14) || t == 22; }
constexpr bool IsDateTimeBaseType(TKDBBaseFieldType t) { return t >= 15 && t <= 17; }

// Bytes a value of the base type takes in the memory image of a row; FieldSize is the declared
// length (characters for strings, bytes for byte strings). Raises 30050 for a type without a
// slot (bftUnknown, bftBFile).
int32_t GetBaseFieldDataSize(TKDBBaseFieldType type, int32_t fieldSize);
// Size of a value of a fixed-size type (numbers, dates, logical); 0 for texts, byte strings,
// BLOBs and the unknown types.
int32_t FixedBaseFieldDataSize(TKDBBaseFieldType type);
// The 80-bit extended real takes 10 bytes wherever it is stored.
inline constexpr int32_t KDBExtendedSize = 10;
// A BLOB slot is the 6-byte stored BLOB reference followed by 4 bytes referring to the record
// buffer's BLOB cache; only the reference goes to disk.
inline constexpr int32_t KDBBlobReferenceSize = 6;
inline constexpr int32_t KDBBlobCacheRefSize = 4;
// Bytes the value takes in the disk image of a row.
int32_t GetBaseFieldDiskDataSize(TKDBBaseFieldType type, int32_t fieldSize);

// Stored form of a date-time: day number (day 1 = 1 January of year 1), then milliseconds
// since midnight.
struct TKDBDateTime {
  int32_t Date = 0;
  int32_t Time = 0;
};

// Days between 1 January of year 1 (day 1) and the floating date-time's day 0.
inline constexpr int32_t KDBDateDelta = 693594;
// The day number that stands for "no date" in conversions.
inline constexpr int32_t KDBNullDate = INT32_MIN;

int32_t DateTimeToKDBDate(TDateTime value);  // whole days + 693594
int32_t DateTimeToKDBTime(TDateTime value);  // fraction of the day x 86400000, rounded
TDateTime KDBDateToDateTime(int32_t date);   // date - 693594
TDateTime KDBTimeToDateTime(int32_t time);   // fraction of time / 86400000
TKDBDateTime DateTimeToKDBDateTime(TDateTime value);
TDateTime KDBDateTimeToDateTime(const TKDBDateTime& value);
// The floating date-time of a whole day number at a time of day (a fraction). The sign is the
// day's and the fraction its magnitude, so before day 0 the time is subtracted: 1 January 1800
// at 12:00 is -36522.5 (-36521.5 would be 2 January).
TDateTime CombineDateAndTime(TDateTime date, TDateTime time);

// How a row's key, compared with a search key over some leading columns of an index, must come
// out (in the index's own order: on a descending column "lower" is a greater value).
enum TKDBSearchCondition : uint8_t {
  scNone = 0,
  scEqual = 1,
  scLower = 2,
  scGreater = 3,
  scLowerEqual = 4,
  scGreaterEqual = 5,
};
