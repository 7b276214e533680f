#pragma once
// The engine's typed value: one value of one base field type, or NULL. Expression nodes hold
// their results in it, the cursor reads and writes field values through it, SQL parameters are
// named variants.
//
// The value image has the layout of the type's record-buffer slot, except that 8-bit texts hold
// exactly their characters and one zero byte, wide texts their UTF-16 units and one zero unit,
// and a CLOB its characters without terminator. An image the variant owns comes from the
// engine's memory manager. A linked image (SetData or Assign without copy) belongs to someone
// else (a row slot, another variant), is never written or freed by the variant, and must
// outlive its use; this is how expression nodes read field values in place without allocating.
//
// Typed setters keep a type once the variant has one (storing "12" into an INTEGER variant
// stores 12) and store an empty text as NULL. Typed getters convert without changing the
// variant; reading NULL gives "" for the texts and raises 30016 "Value is Null" otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/KDBCommonType.h"
#include "engine/base/KDBIsoDates.h"
#include "engine/base/KDBTypes.h"
#include "engine/base/KDBValueCompare.h"
#include "engine/base/KDBValueConvert.h"
#include "platform/data/Variant.h"

class TKDBVariant {
 public:
  // A NULL value of the type, without image.
  explicit TKDBVariant(TKDBBaseFieldType dataType = bftUnknown);
  ~TKDBVariant();
  TKDBVariant(const TKDBVariant&) = delete;
  TKDBVariant& operator=(const TKDBVariant&) = delete;

  TKDBBaseFieldType DataType() const { return FDataType; }
  int32_t DataSize() const { return FDataSize; }
  const void* Data() const { return FPData; }
  bool IsDataLinked() const { return FIsDataLinked; }
  bool IsNull() const { return FIsNull || !FPData; }

  bool IsNumericDataType() const { return IsNumericBaseType(FDataType); }
  bool IsStringDataType() const { return IsStringBaseType(FDataType); }
  bool IsWideStringDataType() const { return FDataType == bftWideChar || FDataType == bftWideVarchar; }
  bool IsBlobDataType() const { return IsBlobBaseType(FDataType); }
  bool IsDateTimeDataType() const { return IsDateTimeBaseType(FDataType); }
  // Characters of a string value (UTF-16 units for wide texts); -1 when NULL or not a string.
  int32_t StrLen() const;

  // Frees an owned image; the value becomes NULL of DataType, without image.
  void Clear(TKDBBaseFieldType dataType = bftUnknown);
  // Marks the value NULL; type and image stay, so a later setter of the type reuses the image.
  void SetNull();
  // NULL: only the type changes. Otherwise Cast, or NULL of the new type when that fails.
  void SetDataType(TKDBBaseFieldType dataType);
  // Takes type, size and null flag of Source; its image is copied, or linked without CopyData.
  void Assign(const TKDBVariant& source, bool copyData);
  // Takes Size bytes at Buffer as a value of DataType: copied, or linked without CopyData.
  void SetData(const void* buffer, int32_t size, TKDBBaseFieldType dataType, bool copyData);
  // Copies the image to Buffer; false when NULL or an empty text. Raises 20056 "Buffer size
  // exceeded" when MaxSize (not -1) is smaller than the image.
  bool CopyDataToAddress(void* buffer, int32_t maxSize) const;
  // Converts the value to NewDataType in place (the conversion errors pass through and leave
  // the value unchanged). NULL only changes the type.
  void Cast(TKDBBaseFieldType newDataType);
  // A wide text that survives the trip to 8-bit text and back becomes that bftVarchar text.
  void TryToReduceWideStringToAnsiString();

  // Typed accessors. AsCardinal/AsLongWord and AsBoolean/AsLogical are one pair each.
  int8_t AsShortint() const;
  void SetAsShortint(int8_t value);
  int16_t AsSmallint() const;
  void SetAsSmallint(int16_t value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  int64_t AsInt64() const;
  void SetAsInt64(int64_t value);
  uint8_t AsByte() const;
  void SetAsByte(uint8_t value);
  uint16_t AsWord() const;
  void SetAsWord(uint16_t value);
  uint32_t AsCardinal() const;
  void SetAsCardinal(uint32_t value);
  uint32_t AsLongWord() const { return AsCardinal(); }
  void SetAsLongWord(uint32_t value) { SetAsCardinal(value); }
  float AsSingle() const;
  void SetAsSingle(float value);
  double AsDouble() const;
  void SetAsDouble(double value);
  long double AsExtended() const;
  void SetAsExtended(long double value);
  std::string AsAnsiString() const;
  void SetAsAnsiString(std::string_view value);
  std::u16string AsWideString() const;
  void SetAsWideString(std::u16string_view value);
  int32_t AsKDBDate() const;  // day number
  void SetAsKDBDate(int32_t value);
  int32_t AsKDBTime() const;  // milliseconds since midnight
  void SetAsKDBTime(int32_t value);
  TKDBDateTime AsKDBDateTime() const;
  void SetAsKDBDateTime(TKDBDateTime value);
  TDateTime AsTDate() const;
  void SetAsTDate(TDateTime value);
  TDateTime AsTTime() const;
  void SetAsTTime(TDateTime value);
  TDateTime AsTDateTime() const;
  void SetAsTDateTime(TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  bool AsLogical() const { return AsBoolean(); }
  void SetAsLogical(bool value) { SetAsBoolean(value); }
  double AsCurrency() const;  // the amount itself
  void SetAsCurrency(double value);
  // The platform variant: 30114 for a base type without a variant type, 30113 for a variant
  // type without a base type.
  TVariant AsVariant() const;
  void SetAsVariant(const TVariant& value);

  // Arithmetic with the variant as left operand and result. Both operands meet in
  // CommonBaseFieldType (arithmetic context); the variant is cast to that type.
  void InvertValue();
  void Add(const TKDBVariant& value);
  void Sub(const TKDBVariant& value);
  void Mul(const TKDBVariant& value);
  void Division(const TKDBVariant& value);
  // CompareValueBuffers of this value (left) and Value (right) in the user's locale. PartialKey
  // compares texts over the length of Value only. Without TrueFalseNullLogic NULL sorts first
  // and equals NULL.
  TKDBCompareResult Compare(const TKDBVariant& value, bool trueFalseNullLogic, bool caseInsensitive,
                            bool partialKey) const;


 private:
  enum class TArithmetic { Add, Sub, Mul, Division };

  void ReleaseImage();
  void MakeImageOwn();
  void Store(TKDBBaseFieldType type, const void* image, int32_t size, bool emptyText = false);
  void StoreOwnImage(TKDBBaseFieldType type, void* image, int32_t size);
  const void* ImageAs(TKDBBaseFieldType type, std::string& holder, int32_t& size) const;
  const void* ImageAs(TKDBBaseFieldType type, std::string& holder) const;
  template <typename T>
  T ScalarAs(TKDBBaseFieldType type) const;
  template <typename T>
  void StoreScalar(TKDBBaseFieldType type, T value);
  bool TakeNullOperand(const TKDBVariant& value);
  void Calculate(const TKDBVariant& value, TArithmetic operation);
  void Concatenate(const TKDBVariant& value);

  TKDBBaseFieldType FDataType = bftUnknown;
  int32_t FDataSize = 0;
  void* FPData = nullptr;
  bool FIsDataLinked = false;
  bool FIsNull = true;
};

// A named value: an SQL parameter.
class TKDBSQLParam : public TKDBVariant {
 public:
  std::string Name;
};

// The parameters of a statement, owned.
class TKDBSQLParams {
 public:
  int32_t Count() const { return static_cast<int32_t>(FParamList.size()); }
  TKDBSQLParam& Items(int32_t index) { return *FParamList.at(static_cast<size_t>(index)); }
  const TKDBSQLParam& Items(int32_t index) const { return *FParamList.at(static_cast<size_t>(index)); }
  // A new parameter at the end: bftUnknown, NULL, no name.
  TKDBSQLParam& AddCreated();
  void Clear();
  // The first parameter whose name equals Name ignoring case; nullptr when none.
  TKDBSQLParam* GetParamByName(std::string_view name);
  const TKDBSQLParam* GetParamByName(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TKDBSQLParam>> FParamList;
};
