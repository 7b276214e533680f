/*
 * Evaluates the date functions SYSDATE, CURRENT_DATE, CURRENT_TIME, TO_DATE, TO_STRING and EXTRACT
 * into the node's reused Value. PrepareValue clears Value only when the result type changes. The
 * constructor builds a TDateFormater only for TO_DATE and TO_STRING, and only those operators use
 * it in GetDataValue, GetDataType and GetDataSize. TO_DATE picks its result type from the parsed
 * value, while GetDataType reports the formatter's type. Clone passes the format text on, so the
 * copy builds its own formatter.
 */
#include <cmath>

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"

namespace {

// Value becomes a value of Type (emptied first only when its type differs).
void PrepareValue(TKDBVariant& value, TKDBBaseFieldType type) {
  if (value.DataType() != type) value.Clear(type);
}

}  // namespace

TKDBExprNodeDateFunction::TKDBExprNodeDateFunction(TKDBDataOperator op, std::string_view dateFormat,
                                                   TKDBDateTimeExtractField extractField)
    : TKDBExprNode(op), ExtractDateTimeField(extractField) {
  if (op == doTODATE || op == doTOSTRING) DateFormater = std::make_unique<TDateFormater>(dateFormat);
}

const TKDBVariant& TKDBExprNodeDateFunction::GetDataValue() {
  switch (Operator) {
    case doSYSDATE:
      PrepareValue(Value, bftDateTime);
      Value.SetAsTDateTime(Now());
      break;
    case doCURRENT_DATE:
      PrepareValue(Value, bftDate);
      Value.SetAsTDate(Date());
      break;
    case doCURRENT_TIME: {
      const TDateTime now = Now();
      PrepareValue(Value, bftTime);
      // Only the fraction of the day is kept: a Now() of 45000.75 stores 0.75.
      Value.SetAsTTime(now - std::floor(now));
      break;
    }
    case doTODATE: EvaluateToDate(Children[0]->GetDataValue()); break;
    case doTOSTRING: {
      const TKDBVariant& operand = Children[0]->GetDataValue();
      PrepareValue(Value, bftVarchar);
      // A NULL operand yields a NULL varchar without touching the formatter.
      if (operand.IsNull()) {
        Value.SetNull();
        break;
      }
      // A time of day has no date: it is read as the fraction of a day alone.
      const TDateTime dateTime = operand.DataType() == bftTime ? operand.AsTTime() : operand.AsTDateTime();
      try {
        Value.SetAsAnsiString(DateFormater->ToString(dateTime));
      } catch (const EConvertError& e) {
        throw EKDBException(KDBErrDateConversion, {std::string(e.what())});
      }
      break;
    }
    case doEXTRACT: EvaluateExtract(Children[0]->GetDataValue()); break;
    default: throw EKDBException(KDBErrUnknownDateOperator, {DataOperatorDisplayName(Operator)});
  }
  return Value;
}

// A result without a date part is a time, one without a time part a date (also the floating
// date-time 0 of a format that reads neither date nor time).
void TKDBExprNodeDateFunction::EvaluateToDate(const TKDBVariant& operand) {
  if (operand.IsNull()) {
    // A NULL input still takes the type the format declares, so the column type stays stable.
    PrepareValue(Value, AdvancedToBaseFieldType(DateFormater->GetDataType()));
    Value.SetNull();
    return;
  }
  TDateTime d = 0;
  try {
    d = DateFormater->ToDate(operand.AsAnsiString());
  } catch (const EConvertError& e) {
    throw EKDBException(KDBErrDateConversion, {std::string(e.what())});
  }
  const double days = std::trunc(d);
  // The result type follows from the parsed value. For example, 45000.0 becomes a date, 0.5 a time
  // and 45000.5 a date-time; a format that reads nothing yields 0, which becomes a date.
  if (d - days == 0) {
    PrepareValue(Value, bftDate);
    Value.SetAsTDate(d);
  } else if (days == 0) {
    PrepareValue(Value, bftTime);
    Value.SetAsTTime(d);
  } else {
    PrepareValue(Value, bftDateTime);
    Value.SetAsTDateTime(d);
  }
}

void TKDBExprNodeDateFunction::EvaluateExtract(const TKDBVariant& operand) {
  PrepareValue(Value, bftUnsignedInt16);
  if (operand.IsNull()) return Value.SetNull();
  int part[6] = {};
  // part is indexed by the extract field's own value, so the fields serve as indices into six
  // slots. Fields up to dtefDay come from the date; the others come from the time of day, with
  // milliseconds decoded but dropped.
  if (ExtractDateTimeField <= dtefDay) {
    DecodeDate(operand.AsTDate(), part[dtefYear], part[dtefMonth], part[dtefDay]);
  } else {
    int msec = 0;
    DecodeTime(operand.AsTTime(), part[dtefHour], part[dtefMinute], part[dtefSecond], msec);
  }
  Value.SetAsWord(static_cast<uint16_t>(part[ExtractDateTimeField]));
}

TKDBAdvancedFieldType TKDBExprNodeDateFunction::GetDataType() const {
  switch (Operator) {
    case doSYSDATE: return aftDateTime;
    case doCURRENT_DATE: return aftDate;
    case doCURRENT_TIME: return aftTime;
    case doTODATE: return DateFormater->GetDataType();
    case doTOSTRING: return aftString;
    // EXTRACT, and any other operator not listed, reports aftWord.
    default: return aftWord;
  }
}

int32_t TKDBExprNodeDateFunction::GetDataSize() const {
  // TO_STRING's width depends on the format, so the formatter supplies its longest output size.
  if (Operator == doTOSTRING) return DateFormater->GetStringMaxSize();
  return GetBaseFieldDataSize(AdvancedToBaseFieldType(GetDataType()), 0);
}

TKDBExprNodePtr TKDBExprNodeDateFunction::Clone() const {
  auto node = std::make_unique<TKDBExprNodeDateFunction>(
      Operator, DateFormater ? std::string_view(DateFormater->FormatText()) : std::string_view(), ExtractDateTimeField);
  CloneChildrenInto(*node);
  return node;
}
