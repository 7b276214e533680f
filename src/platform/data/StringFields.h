#pragma once
// Text fields. Native forms: a string field Size + 1 bytes of UTF-8 text ending with a zero
// byte (Size counts bytes; a longer text is cut at a character boundary); a wide string field
// (Size + 1) UTF-16 units ending with a zero unit; a GUID field the 38-character text
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its zero byte.

#include "platform/data/Fields.h"

class TStringField : public TField {
 public:
  explicit TStringField(int size = 20) : TStringField(ftString, size) {}
  int DataSize() const override { return Size() + 1; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int32_t AsInteger() const override { return static_cast<int32_t>(AsLargeInt()); }
  void SetAsInteger(int32_t value) override { SetAsString(std::to_string(value)); }
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t value) override { SetAsString(std::to_string(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override { SetAsString(value ? "T" : "F"); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  TVariant AsVariant() const override;

 protected:
  TStringField(TFieldType dataType, int size) : TField(dataType, size) {}
};

class TFixedCharField : public TStringField {
 public:
  explicit TFixedCharField(int size = 20) : TStringField(ftFixedChar, size) {}
};

class TGuidField : public TStringField {
 public:
  TGuidField() : TStringField(ftGuid, 38) {}
  void SetAsString(const std::string& value) override;  // a GUID text or ""
};

class TWideStringField : public TField {
 public:
  explicit TWideStringField(int size = 20) : TField(ftWideString, size) {}
  int DataSize() const override { return (Size() + 1) * 2; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::u16string AsWideString() const override;
  void SetAsWideString(const std::u16string& value) override;
  TVariant AsVariant() const override;
};
