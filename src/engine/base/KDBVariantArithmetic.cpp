// Arithmetic and comparison of typed values.

#include <cmath>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/base/KDBValueImage.h"
#include "engine/base/KDBVariant.h"

namespace {

constexpr TKDBErrorCode NotNumericErrors[] = {KDBErrNotNumericAdd, KDBErrNotNumericSub, KDBErrNotNumericMul,
                                             KDBErrNotNumericDiv};
constexpr const char* OperatorSymbols[] = {"+", "-", "*", "/"};

[[noreturn]] void RaiseDivisionError(const char* platformMessage) {
  throw EKDBException(KDBErrDivision, {platformMessage});
}

// Integers calculate in 64 bits with two's complement wrap-around; the caller keeps the low
// bytes of the result's width.
int64_t Wrap(uint64_t value) { return static_cast<int64_t>(value); }

template <typename TOperation>
int64_t IntegerResult(int64_t a, int64_t b, TOperation operation) {
  const auto ua = static_cast<uint64_t>(a);
  const auto ub = static_cast<uint64_t>(b);
  switch (operation) {
    case TOperation::Add: return Wrap(ua + ub);
    case TOperation::Sub: return Wrap(ua - ub);
    case TOperation::Mul: return Wrap(ua * ub);
    default:
      if (b == 0) RaiseDivisionError("Division by zero");
      if (b == -1) return Wrap(0 - ua);  // INT64_MIN / -1 wraps instead of trapping
      return a / b;
  }
}

template <typename TOperation, typename TFloat>
TFloat FloatResult(TFloat a, TFloat b, TOperation operation) {
  switch (operation) {
    case TOperation::Add: return a + b;
    case TOperation::Sub: return a - b;
    case TOperation::Mul: return a * b;
    default:
      if (b == 0) RaiseDivisionError(a == 0 ? "Invalid floating point operation" : "Floating point division by zero");
      return a / b;
  }
}

// A time beyond the last millisecond of a day carries its whole days into the date; a negative
// time stays as it is.
TKDBDateTime WithCarry(int64_t date, int64_t time) {
  if (time >= MSecsPerDay) {
    date += time / MSecsPerDay;
    time %= MSecsPerDay;
  }
  return {static_cast<int32_t>(date), static_cast<int32_t>(time)};
}

}  // namespace

// A NULL operand decides the result: true when the operation is done.
bool TKDBVariant::TakeNullOperand(const TKDBVariant& value) {
  if (IsNull() || value.IsNull()) {
    SetNull();
    return true;
  }
  return false;
}

void TKDBVariant::Add(const TKDBVariant& value) {
  if (value.IsNull()) {
    if (!IsStringDataType()) SetNull();
    return;
  }
  if (IsNull()) {
    if (IsStringDataType()) Assign(value, true);
    return;
  }
  Calculate(value, TArithmetic::Add);
}

void TKDBVariant::Sub(const TKDBVariant& value) {
  if (!TakeNullOperand(value)) Calculate(value, TArithmetic::Sub);
}

void TKDBVariant::Mul(const TKDBVariant& value) {
  if (!TakeNullOperand(value)) Calculate(value, TArithmetic::Mul);
}

void TKDBVariant::Division(const TKDBVariant& value) {
  if (!TakeNullOperand(value)) Calculate(value, TArithmetic::Division);
}

void TKDBVariant::Concatenate(const TKDBVariant& value) {
  if (IsWideStringDataType()) {
    const std::u16string text = AsWideString() + value.AsWideString();
    const TKDBBaseFieldType type = FDataType;
    Clear(type);
    SetAsWideString(text);
  } else {
    const std::string text = AsAnsiString() + value.AsAnsiString();
    const TKDBBaseFieldType type = FDataType;
    Clear(type);
    SetAsAnsiString(text);
  }
}

void TKDBVariant::Calculate(const TKDBVariant& value, TArithmetic operation) {
  const TKDBBaseFieldType type = CommonBaseFieldType(FDataType, value.FDataType, false);
  // Without a common type the cast fails with "Cannot cast" before anything is done.
  if (type == bftUnknown) Cast(type);
  const int op = static_cast<int>(operation);
  const bool numeric = IsIntegerType(type) || IsFloatType(type) || type == bftCurrency || IsDateTimeBaseType(type) ||
                       type == bftLogical;
  const bool concatenation = operation == TArithmetic::Add && IsStringBaseType(type);
  if (!numeric && !concatenation)
    throw EKDBException(NotNumericErrors[op], {OperatorSymbols[op]});

  Cast(type);
  if (concatenation) return Concatenate(value);

  std::string holder;
  const void* right = value.ImageAs(type, holder);
  MakeImageOwn();
  if (IsIntegerType(type)) {
    StoreInteger(FPData, type, IntegerResult(LoadInteger(FPData, type), LoadInteger(right, type), operation));
  } else if (IsFloatType(type)) {
    StoreFloat(FPData, type, FloatResult(LoadFloat(FPData, type), LoadFloat(right, type), operation));
  } else if (type == bftCurrency) {
    StoreImage(FPData, FloatResult(LoadImage<double>(FPData), LoadImage<double>(right), operation));
  } else if (type == bftDate || type == bftTime) {
    const int64_t result = IntegerResult(LoadImage<int32_t>(FPData), LoadImage<int32_t>(right), operation);
    StoreImage(FPData, static_cast<int32_t>(result));
  } else if (type == bftDateTime) {
    const auto a = LoadImage<TKDBDateTime>(FPData);
    const auto b = LoadImage<TKDBDateTime>(right);
    StoreImage(FPData, WithCarry(IntegerResult(a.Date, b.Date, operation),
                                 IntegerResult(a.Time, b.Time, operation)));
  } else {
    // Every operation on two logicals is their OR.
    const bool result = LoadImage<int16_t>(FPData) != 0 || LoadImage<int16_t>(right) != 0;
    StoreImage(FPData, result ? KDBLogicalTrue : int16_t{0});
  }
}

void TKDBVariant::InvertValue() {
  if (IsNull()) return;
  const bool invertible = IsIntegerType(FDataType) || IsFloatType(FDataType) || FDataType == bftCurrency ||
                          FDataType == bftDate || FDataType == bftLogical;
  if (!invertible)
    throw EKDBException(KDBErrCannotInvert, {BaseFieldTypeName(FDataType)});
  MakeImageOwn();
  if (IsIntegerType(FDataType)) {
    // An unsigned value is negated as the signed value of its width: 8-bit 5 becomes 251.
    StoreInteger(FPData, FDataType, Wrap(0 - static_cast<uint64_t>(LoadInteger(FPData, FDataType))));
  } else if (IsFloatType(FDataType)) {
    StoreFloat(FPData, FDataType, -LoadFloat(FPData, FDataType));
  } else if (FDataType == bftCurrency) {
    StoreImage(FPData, -LoadImage<double>(FPData));
  } else if (FDataType == bftDate) {
    StoreImage(FPData, static_cast<int32_t>(Wrap(0 - static_cast<uint64_t>(LoadImage<int32_t>(FPData)))));
  } else {
    StoreImage(FPData, LoadImage<int16_t>(FPData) != 0 ? int16_t{0} : KDBLogicalTrue);
  }
}

TKDBCompareResult TKDBVariant::Compare(const TKDBVariant& value, bool trueFalseNullLogic, bool caseInsensitive,
                                       bool partialKey) const {
  const int32_t maxLength = partialKey ? value.StrLen() : -1;
  const TKDBCompareResult result = CompareValueBuffers(FPData, value.FPData, FDataType, caseInsensitive, maxLength,
                                                       value.IsNull(), IsNull(), value.FDataType, FDataSize,
                                                       value.FDataSize);
  if (trueFalseNullLogic) return result;
  switch (result) {
    case cmprLeftNull: return cmprLower;
    case cmprRightNull: return cmprGreater;
    case cmprBothNull: return cmprEqual;
    default: return result;
  }
}
