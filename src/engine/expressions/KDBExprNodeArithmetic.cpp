/*
 * Evaluates arithmetic operators and numeric functions. GetDataValue folds all children left to
 * right for ADD and MUL, handles SUB and DIV from the first one or two children, and hands every
 * other operator to EvaluateFunction, which reads the first child as its operand. GetDataType
 * gives each operator's declared result type, falling back to the base fold of the children's
 * types. Integer results go through ToInteger, which raises when the value does not fit 32 bits.
 */
#include <cmath>
#include <limits>

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBDecimalRounding.h"
#include "engine/expressions/KDBExprNodes.h"

namespace {

// A whole number as a 32-bit result; 30608 when it does not fit.
int32_t ToInteger(double value, TKDBDataOperator op) {
  // The range test is negated so NaN fails it too, since every comparison with NaN is false; ceil
  // of 3e9 raises here.
  if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
    throw EKDBException(KDBErrResultOutOfIntegerRange, {DataOperatorName(op)});
  // Callers pass already whole values (ceil, floor, nearbyint), so the cast only changes the type.
  return static_cast<int32_t>(value);
}

}  // namespace

const TKDBVariant& TKDBExprNodeArithmetic::GetDataValue() {
  switch (Operator) {
    case doADD:
    case doMUL:
      // For 2+3+4 Value goes 2, then 5, then 9; a NULL child flows through the variant's own Add
      // and Mul.
      Value.Assign(Children[0]->GetDataValue(), true);
      for (size_t i = 1; i < Children.size(); ++i) {
        if (Operator == doADD) Value.Add(Children[i]->GetDataValue());
        else Value.Mul(Children[i]->GetDataValue());
      }
      break;
    case doSUB:
      // SUB reads only Children[0] and negates it, giving the unary minus of the first child.
      Value.Assign(Children[0]->GetDataValue(), true);
      Value.InvertValue();
      break;
    case doDIV:
      Value.Assign(Children[0]->GetDataValue(), true);
      Value.Division(Children[1]->GetDataValue());
      break;
    default: EvaluateFunction(); break;
  }
  return Value;
}

void TKDBExprNodeArithmetic::EvaluateFunction() {
  // The operand is evaluated once up front, even for operators that also read later children.
  const TKDBVariant& operand = Children[0]->GetDataValue();
  switch (Operator) {
    case doABS:
      Value.Assign(operand, true);
      // NULL passes through ABS unchanged; only a negative value is inverted.
      if (!Value.IsNull() && Value.AsDouble() < 0) Value.InvertValue();
      return;
    case doSQR:
      Value.Assign(operand, true);
      Value.Mul(operand);
      return;
    case doACOS: return SetResultDouble(std::acos(operand.AsDouble()));
    case doASIN: return SetResultDouble(std::asin(operand.AsDouble()));
    case doATAN: return SetResultDouble(std::atan(operand.AsDouble()));
    case doCOS: return SetResultDouble(std::cos(operand.AsDouble()));
    case doSIN: return SetResultDouble(std::sin(operand.AsDouble()));
    case doEXP: return SetResultDouble(std::exp(operand.AsDouble()));
    case doSQRT: return SetResultDouble(std::sqrt(operand.AsDouble()));
    case doLOG: return SetResultDouble(std::log(operand.AsDouble()));
    // CEIL and FLOOR round in double first, so CEIL of 2.1 gives 3 and FLOOR of -2.1 gives -3.
    case doCEIL: return SetResultInteger(ToInteger(std::ceil(operand.AsDouble()), Operator));
    case doFLOOR: return SetResultInteger(ToInteger(std::floor(operand.AsDouble()), Operator));
    case doPOWER: return SetResultDouble(std::pow(operand.AsDouble(), Children[1]->GetDataValue().AsDouble()));
    case doSIGN: {
      const double x = operand.AsDouble();
      // SIGN maps -0.5 to -1, 0 to 0 and 7.2 to 1.
      return SetResultInteger(x > 0 ? 1 : x < 0 ? -1 : 0);
    }
    case doRAND: {
      const int32_t n = operand.AsInteger();
      // The generator is created on first use and seeded from std::random_device; it belongs to
      // this node and Clone does not copy it.
      if (!FRandom) FRandom = std::make_unique<std::mt19937>(std::random_device{}());
      // RAND of 10 yields 0 to 9; zero or a negative bound yields 0.
      return SetResultInteger(n <= 0 ? 0 : std::uniform_int_distribution<int32_t>(0, n - 1)(*FRandom));
    }
    case doROUND: {
      const double x = operand.AsDouble();
      // With a single argument ROUND rounds to 0 digits with mode drHalfEven and returns an
      // integer, matching GetDataType.
      if (Children.size() == 1) return SetResultInteger(ToInteger(std::nearbyint(DecimalRound(x, 0, drHalfEven)), Operator));
      const int32_t digits = Children[1]->GetDataValue().AsInteger();
      // The digit count and optional mode are read per row; the mode defaults to drHalfEven and
      // the result is a double.
      const int32_t mode = Children.size() > 2 ? Children[2]->GetDataValue().AsInteger() : drHalfEven;
      return SetResultDouble(DecimalRound(x, digits, mode));
    }
    default: throw EKDBException(KDBErrUnknownArithmeticOperator, {DataOperatorDisplayName(Operator)});
  }
}

TKDBAdvancedFieldType TKDBExprNodeArithmetic::GetDataType() const {
  switch (Operator) {
    case doABS:
    case doSQR: return Children[0]->GetDataType();
    case doCEIL:
    case doFLOOR:
    case doSIGN:
    case doRAND: return aftInteger;
    // The type depends on the argument count the same way evaluation does.
    case doROUND: return Children.size() == 1 ? aftInteger : aftDouble;
    case doACOS:
    case doASIN:
    case doATAN:
    case doCOS:
    case doEXP:
    case doLOG:
    case doPOWER:
    case doSIN:
    case doSQRT: return aftDouble;
    default: return TKDBExprNode::GetDataType();
  }
}

TKDBExprNodePtr TKDBExprNodeArithmetic::Clone() const {
  // Only operator, flags and children are copied; FRandom starts empty in the copy.
  auto node = std::make_unique<TKDBExprNodeArithmetic>(Operator, FCaseInsensitive, FPartialKey);
  CloneChildrenInto(*node);
  return node;
}
