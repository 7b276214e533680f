/*
 * Implements the date and time fields, which store values in the native forms from
 * DateTimeNative.h. The stored size and the conversion used depend on the field's data type. Text
 * is produced and parsed by the regional date and time routines.
 */
#include "platform/data/DateTimeFields.h"

#include "platform/data/DateTimeNative.h"
#include "platform/locale/DateTimeText.h"

int TDateTimeField::DataSize() const {
  // Date and time fields store an int32_t (day number or milliseconds). Date-time and time-stamp
  // fields store a double.
  return DataType() == ftDate || DataType() == ftTime ? sizeof(int32_t) : sizeof(double);
}

TDateTime TDateTimeField::AsDateTime() const {
  if (DataType() == ftDate || DataType() == ftTime) {
    int32_t native;
    // When ReadNative fails, as it does for a null field, the result is 0.
    if (!ReadNative(native)) return 0;
    return DataType() == ftDate ? DayNumberToDateTime(native) : MSecsToTime(native);
  }
  double native;
  return ReadNative(native) ? NativeMSecsToDateTime(native) : 0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  if (DataType() == ftDate || DataType() == ftTime) {
    // A date field drops the time of day and a time field drops the date, so storing 1.5 in a date
    // field reads back as 1.0.
    const int32_t native = DataType() == ftDate ? DateTimeToDayNumber(value) : DateTimeToMSecs(value);
    SetData(&native);
  } else {
    const double native = DateTimeToNativeMSecs(value);
    SetData(&native);
  }
}

std::string TDateTimeField::AsString() const {
  // A null field gives empty text rather than the formatted zero date.
  if (IsNull()) return {};
  switch (DataType()) {
    case ftDate: return DateToStr(AsDateTime());
    case ftTime: return TimeToStr(AsDateTime());
    default: return DateTimeToStr(AsDateTime());
  }
}

void TDateTimeField::SetAsString(const std::string& value) {
  // Empty text makes the field null instead of being parsed.
  if (value.empty()) return Clear();
  switch (DataType()) {
    case ftDate: return SetAsDateTime(StrToDate(value));
    case ftTime: return SetAsDateTime(StrToTime(value));
    default: return SetAsDateTime(StrToDateTime(value));
  }
}

// A null field gives a null variant rather than the zero date-time.
TVariant TDateTimeField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant::Date(AsDateTime()); }
