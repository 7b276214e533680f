#pragma once
// The field object: one column of a dataset, reading and writing the value of that column in
// the dataset's active record through the dataset's GetFieldData/SetFieldData, in the field's
// native form (see each field class for it). Values are offered in every representation the
// field supports (AsString, AsInteger, ...); one it does not support raises
// "Cannot access field 'X' as type T".

#include <cstdint>
#include <functional>
#include <string>

#include "platform/data/FieldType.h"
#include "platform/data/Variant.h"
#include "platform/locale/DateTime.h"

class TDataSet;

enum TFieldKind { fkData = 0, fkCalculated = 1, fkLookup = 2, fkInternalCalc = 3 };

class TField {
 public:
  using TFieldNotifyEvent = std::function<void(TField&)>;

  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  // Identity and shape. Name, size and kind can change only while the dataset is closed.
  TDataSet* DataSet() const { return FDataSet; }
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string name);
  std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::string label) { FDisplayLabel = std::move(label); }
  std::string DisplayName() const { return DisplayLabel(); }
  int FieldNo() const { return FFieldNo; }  // 1-based definition number of a data field, else 0
  int Index() const;                        // position among the dataset's fields, -1 without one
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  void SetSize(int size);
  virtual int DataSize() const = 0;  // bytes of the native form; 0 for BLOBs
  virtual bool IsBlob() const { return false; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  int Offset() const { return FOffset; }  // of a calculated or lookup value in the calculated area

  bool Required() const { return FRequired; }
  void SetRequired(bool required) { FRequired = required; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible) { FVisible = visible; }
  bool CanModify() const;

  // A lookup field shows LookupResultField of the LookupDataSet record whose LookupKeyFields
  // equal this dataset's KeyFields (names separated by ";").
  TDataSet* LookupDataSet = nullptr;
  std::string KeyFields;
  std::string LookupKeyFields;
  std::string LookupResultField;

  // Values of the active record.
  bool IsNull() const { return !GetData(nullptr); }
  void Clear() { SetData(nullptr); }
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual std::u16string AsWideString() const;
  virtual void SetAsWideString(const std::u16string& value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual double AsCurrency() const { return AsFloat(); }
  virtual void SetAsCurrency(double value) { SetAsFloat(value); }
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  virtual TVariant AsVariant() const = 0;  // Null for a field without a value
  void SetAsVariant(const TVariant& value);  // Empty and Null clear the field
  TVariant Value() const { return AsVariant(); }
  void SetValue(const TVariant& value) { SetAsVariant(value); }
  // The text a control edits, and the text it shows.
  std::string Text() const { return GetText(false); }
  virtual void SetText(const std::string& text) { SetAsString(text); }
  std::string DisplayText() const { return GetText(true); }

  // OnValidate runs before a new value is written (the field then reads as the new value; the
  // handler refuses it by raising); OnChange after it was written.
  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

  // The native value through the dataset; buffer may be null to ask only whether there is one.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);  // null clears the value
  void Validate(const void* buffer);
  void Change();

 protected:
  TField(TFieldType dataType, int size);
  virtual std::string GetText(bool /*displayText*/) const { return AsString(); }
  [[noreturn]] void AccessError(const char* typeName) const;
  [[noreturn]] void ConvertError(std::string_view text, const std::string& value) const;

  template <typename T>
  bool ReadNative(T& value) const {
    value = T{};
    return GetData(&value);
  }

 private:
  friend class TDataSet;  // binds a field to its definition and its place in the calculated area
  void CheckInactive() const;

  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  std::string FDisplayLabel;
  TFieldType FDataType;
  int FSize;
  TFieldKind FFieldKind = fkData;
  int FFieldNo = 0;
  int FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  bool FValidating = false;
  const void* FValidateBuffer = nullptr;
};
