/*
 * Holds the engine's type table and derives type mappings, slot sizes and stored date-time forms
 * from it. Each lookup scans the table from the top and takes the first row whose column matches.
 * Row order therefore decides the answer wherever a value appears in more than one row, as with
 * the several names of one type or the repeated FLOAT and BLOB rows.
 */
#include "engine/base/KDBTypes.h"

#include <cmath>
#include <strings.h>

#include "engine/base/KDBException.h"

// Row order is significant: bftVarchar is named "STRING", not "VARCHAR", and ftWideString maps to
// aftWideChar, because those rows come first. The second FLOAT row exists so that ftBCD maps back
// to aftDouble.
const TSQLFieldType SQLFieldTypes[SQLFieldTypeCount] = {
    {"CHAR", aftChar, bftChar, ftFixedChar},
    {"FIXEDCHAR", aftChar, bftChar, ftFixedChar},
    {"STRING", aftString, bftVarchar, ftString},
    {"VARCHAR", aftString, bftVarchar, ftString},
    {"VARCHAR2", aftString, bftVarchar, ftString},
    {"WIDECHAR", aftWideChar, bftWideChar, ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, ftWideString},
    {"WIDESTRING", aftWideString, bftWideVarchar, ftWideString},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, ftWideString},
    {"SMALLINT", aftSmallint, bftSignedInt16, ftSmallint},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, ftSmallint},
    {"SHORTINT", aftShortint, bftSignedInt8, ftSmallint},
    {"SIGNEDINT8", aftShortint, bftSignedInt8, ftSmallint},
    {"INTEGER", aftInteger, bftSignedInt32, ftInteger},
    {"SIGNEDINT32", aftInteger, bftSignedInt32, ftInteger},
    {"LARGEINT", aftLargeint, bftSignedInt64, ftLargeint},
    {"INT64", aftLargeint, bftSignedInt64, ftLargeint},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, ftLargeint},
    {"WORD", aftWord, bftUnsignedInt16, ftWord},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, ftWord},
    {"BYTE", aftByte, bftUnsignedInt8, ftWord},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, ftWord},
    {"CARDINAL", aftCardinal, bftUnsignedInt32, ftLargeint},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, ftLargeint},
    {"AUTOINC", aftAutoInc, bftSignedInt32, ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, ftAutoInc},
    {"FLOAT", aftDouble, bftDouble, ftFloat},
    {"FLOAT", aftDouble, bftDouble, ftBCD},
    {"SINGLE", aftSingle, bftSingle, ftFloat},
    {"DOUBLE", aftDouble, bftDouble, ftFloat},
    {"EXTENDED", aftExtended, bftExtended, ftFloat},
    {"LOGICAL", aftBoolean, bftLogical, ftBoolean},
    {"BOOLEAN", aftBoolean, bftLogical, ftBoolean},
    {"BOOL", aftBoolean, bftLogical, ftBoolean},
    {"BIT", aftBoolean, bftLogical, ftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency, ftCurrency},
    {"MONEY", aftCurrency, bftCurrency, ftCurrency},
    {"DATE", aftDate, bftDate, ftDate},
    {"TIME", aftTime, bftTime, ftTime},
    {"DATETIME", aftDateTime, bftDateTime, ftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, ftTimeStamp},
    {"BYTES", aftBytes, bftBytes, ftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes, ftVarBytes},
    {"BLOB", aftBlob, bftBlob, ftBlob},
    {"BLOB", aftBlob, bftBlob, ftParadoxOle},
    {"BLOB", aftBlob, bftBlob, ftTypedBinary},
    {"BLOB", aftBlob, bftBlob, ftDBaseOle},
    {"BLOB", aftBlob, bftBlob, ftOraBlob},
    {"BLOB", aftBlob, bftBlob, ftOraClob},
    {"GRAPHIC", aftGraphic, bftBlob, ftGraphic},
    {"MEMO", aftMemo, bftClob, ftMemo},
    {"CLOB", aftMemo, bftClob, ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, bftWideClob, ftWideMemo},
    {"WIDECLOB", aftWideMemo, bftWideClob, ftWideMemo},
    {"GUID", aftGuid, bftChar, ftGuid},
};

namespace {

// Linear scan in table order; returns nullptr when no row matches.
template <typename Match>
const TSQLFieldType* FirstRow(Match match) {
  for (const auto& row : SQLFieldTypes) {
    if (match(row)) return &row;
  }
  return nullptr;
}

}  // namespace

TKDBBaseFieldType AdvancedToBaseFieldType(TKDBAdvancedFieldType type) {
  const auto* row = FirstRow([type](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
  return row ? row->BaseFieldType : bftUnknown;
}

TKDBAdvancedFieldType BaseToAdvancedFieldType(TKDBBaseFieldType type) {
  const auto* row = FirstRow([type](const TSQLFieldType& r) { return r.BaseFieldType == type; });
  return row ? row->AdvancedFieldType : aftUnknown;
}

TKDBAdvancedFieldType FieldTypeToAdvancedFieldType(TFieldType type) {
  const auto* row = FirstRow([type](const TSQLFieldType& r) { return r.FieldType == type; });
  // Unlike the other lookups, a miss here raises 30289 with the platform type's ordinal as a
  // decimal string instead of returning an unknown value.
  if (!row) throw EKDBException(KDBErrUnknownPlatformFieldType, {std::to_string(static_cast<int>(type))});
  return row->AdvancedFieldType;
}

TFieldType AdvancedToFieldType(TKDBAdvancedFieldType type) {
  const auto* row = FirstRow([type](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
  return row ? row->FieldType : ftUnknown;
}

std::string AdvancedFieldTypeName(TKDBAdvancedFieldType type) {
  const auto* row = FirstRow([type](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
  // aftUnknown has no row, so its name comes out as "Unknown".
  return row ? row->SqlName : "Unknown";
}

std::string BaseFieldTypeName(TKDBBaseFieldType type) {
  const auto* row = FirstRow([type](const TSQLFieldType& r) { return r.BaseFieldType == type; });
  return row ? row->SqlName : "Unknown";
}

TKDBAdvancedFieldType SqlNameToAdvancedFieldType(const std::string& sqlName) {
  const auto* row =
      FirstRow([&sqlName](const TSQLFieldType& r) { return strcasecmp(r.SqlName, sqlName.c_str()) == 0; });
  return row ? row->AdvancedFieldType : aftUnknown;
}

// bftLogical takes 2 bytes. Texts, byte strings, BLOBs, bftUnknown and bftBFile fall to the
// default and return 0.
int32_t FixedBaseFieldDataSize(TKDBBaseFieldType type) {
  switch (type) {
    case bftSignedInt8:
    case bftUnsignedInt8:
      return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftLogical:
      return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime:
      return 4;
    case bftSignedInt64:
    case bftDouble:
    case bftDateTime:
    case bftCurrency:
      return 8;
    case bftExtended:
      return KDBExtendedSize;
    default:
      return 0;
  }
}

int32_t GetBaseFieldDataSize(TKDBBaseFieldType type, int32_t fieldSize) {
  switch (type) {
    case bftChar:
    case bftVarchar:
    case bftBytes:
    case bftVarBytes:
      // One byte more than the declared length: VARCHAR(10) takes 11 bytes.
      return fieldSize + 1;
    case bftWideChar:
    case bftWideVarchar:
      // Two bytes per character plus a two-byte terminator slot: (10 + 1) * 2 = 22.
      return (fieldSize + 1) * 2;
    case bftBlob:
    case bftClob:
    case bftWideClob:
      // 6 + 4 = 10 bytes, whatever the declared length.
      return KDBBlobReferenceSize + KDBBlobCacheRefSize;
    case bftUnknown:
    case bftBFile:
      break;
    default:
      return FixedBaseFieldDataSize(type);
  }
  // Only bftUnknown and bftBFile reach this throw; every other type returns from the switch.
  throw EKDBException(KDBErrNoDataSizeForType, {BaseFieldTypeName(type)});
}

int32_t GetBaseFieldDiskDataSize(TKDBBaseFieldType type, int32_t fieldSize) {
  // On disk a BLOB keeps only its 6-byte reference; the 4-byte cache reference exists only in
  // memory.
  return IsBlobBaseType(type) ? KDBBlobReferenceSize : GetBaseFieldDataSize(type, fieldSize);
}

// trunc drops the fraction toward zero: 36526.5 gives 36526 + 693594 = 730120, and -1.25 gives -1
// + 693594 = 693593.
int32_t DateTimeToKDBDate(TDateTime value) { return static_cast<int32_t>(std::trunc(value)) + KDBDateDelta; }

int32_t DateTimeToKDBTime(TDateTime value) {
  // fabs makes the time of a negative date-time count forward from midnight: the fraction of -1.25
  // is 0.25, which is 21600000 ms.
  double fraction = std::fabs(value - std::trunc(value));
  return static_cast<int32_t>(std::llround(fraction * MSecsPerDay));
}

TDateTime KDBDateToDateTime(int32_t date) { return static_cast<double>(date) - KDBDateDelta; }

TDateTime KDBTimeToDateTime(int32_t time) {
  double days = static_cast<double>(time) / MSecsPerDay;
  // Keeps only the fractional day: 43200000 ms is 0.5.
  return days - std::trunc(days);
}

// Rounds to whole milliseconds first, so 23:59:59.9996 becomes the next day's midnight
// instead of a time of 86400000 ms.
TKDBDateTime DateTimeToKDBDateTime(TDateTime value) {
  // Example: 36526.5 days is 3155846400000 ms. Dividing by 86400000 gives day 36526, plus 693594
  // makes 730120, and the remainder 43200000 is the time.
  long long msecs = std::llround(value * MSecsPerDay);
  TKDBDateTime result;
  result.Date = static_cast<int32_t>(msecs / MSecsPerDay + KDBDateDelta);
  // Division truncates toward zero, as in DateTimeToKDBDate. For -1.25, msecs is -108000000,
  // giving day -1 and remainder -21600000, which llabs turns into 21600000.
  result.Time = static_cast<int32_t>(std::llabs(msecs % MSecsPerDay));
  return result;
}

TDateTime KDBDateTimeToDateTime(const TKDBDateTime& value) {
  // The sign rule in CombineDateAndTime restores a negative value: day -1 and 0.25 give -1.25.
  return CombineDateAndTime(static_cast<double>(value.Date) - KDBDateDelta,
                            static_cast<double>(value.Time) / MSecsPerDay);
}

// Day 0 counts as non-negative, so its time is added.
TDateTime CombineDateAndTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }
