#pragma once
// Date and time fields. Native forms (DateTimeNative.h): a date field the 32-bit day number,
// a time field the 32-bit milliseconds since midnight, a date-time and a time-stamp field the
// double of milliseconds since day 1. Text follows the regional settings: a date "10.6.2013",
// a time "8:05:00", a date-time both, without the time when it is midnight.

#include "platform/data/Fields.h"

class TDateTimeField : public TField {
 public:
  TDateTimeField() : TDateTimeField(ftDateTime) {}
  int DataSize() const override;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;  // a date field keeps the day, a time field the time
  TVariant AsVariant() const override;

 protected:
  explicit TDateTimeField(TFieldType dataType) : TField(dataType, 0) {}
};

class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(ftTime) {}
};

class TTimeStampField : public TDateTimeField {
 public:
  TTimeStampField() : TDateTimeField(ftTimeStamp) {}
};
