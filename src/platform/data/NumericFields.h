#pragma once
// Number and Boolean fields. Native forms: smallint a 16-bit signed integer, word a 16-bit
// unsigned integer, integer and auto-increment a 32-bit signed integer, largeint a 64-bit
// signed integer, float and currency a 64-bit IEEE double, Boolean a 16-bit integer (0 false,
// anything else true).

#include <string_view>

#include "platform/data/Fields.h"

// A decimal integer with an optional sign; blanks around it are allowed, nothing else.
bool TryTextToInt64(std::string_view text, int64_t& result);

class TIntegerField : public TField {
 public:
  TIntegerField() : TIntegerField(ftInteger) {}
  int DataSize() const override;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override { return static_cast<int32_t>(AsLargeInt()); }
  void SetAsInteger(int32_t value) override { SetAsLargeInt(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override;  // outside the type's range: the range error
  double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloat(double value) override;
  TVariant AsVariant() const override;

  int64_t MinValue() const;
  int64_t MaxValue() const;

 protected:
  explicit TIntegerField(TFieldType dataType) : TField(dataType, 0) {}
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(ftSmallint) {}
};

class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(ftWord) {}
};

// Filled by the dataset when a record is posted without a value.
class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TLargeintField : public TIntegerField {
 public:
  TLargeintField() : TIntegerField(ftLargeint) {}
};

class TFloatField : public TField {
 public:
  TFloatField() : TFloatField(ftFloat) {}
  int DataSize() const override { return sizeof(double); }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override { return static_cast<int32_t>(AsLargeInt()); }
  void SetAsInteger(int32_t value) override { SetAsFloat(value); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  TVariant AsVariant() const override;

 protected:
  explicit TFloatField(TFieldType dataType) : TField(dataType, 0) {}
};

// A floating-point field of the decimal types; the value travels as a double.
class TBCDField : public TFloatField {
 public:
  TBCDField() : TFloatField(ftBCD) {}
};

// Shown in the regional currency format ("1 234,50 Kč"); edited as a plain number.
class TCurrencyField : public TFloatField {
 public:
  TCurrencyField() : TFloatField(ftCurrency) {}
  TVariant AsVariant() const override;

 protected:
  std::string GetText(bool displayText) const override;
};

// Text "True" and "False"; SetAsString also takes any prefix of them in any letter case.
class TBooleanField : public TField {
 public:
  TBooleanField() : TField(ftBoolean, 0) {}
  int DataSize() const override { return sizeof(int16_t); }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  TVariant AsVariant() const override;
};
