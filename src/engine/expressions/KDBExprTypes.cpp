/*
 * Maps data operators to text. DataOperatorName returns the enumeration name by indexing a table
 * laid out in enumeration order, and TreeText uses it in tree dumps. DataOperatorDisplayName
 * returns the SQL spelling, but only for comparisons, logic, arithmetic, concatenation, string
 * trimming and case functions, and aggregates.
 */
#include "engine/expressions/KDBExprTypes.h"

#include <array>

std::string_view DataOperatorName(TKDBDataOperator op) {
  // Entry i must name the operator whose value is i; a name inserted out of place shifts every
  // later one.
  static constexpr std::array<std::string_view, 66> names = {
    "UNDEFINED", "EQ", "NE", "GT", "LT", "GE", "LE", "NOT",
    "AND", "OR", "IN", "NOTIN", "EXISTS", "BETWEEN", "NOTBETWEEN", "LIKE",
    "NOTLIKE", "ISNULL", "ISNOTNULL", "TRUE", "FALSE", "ADD", "SUB", "MUL",
    "DIV", "CONCAT", "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "LENGTH",
    "POS", "SUBSTRING", "SUM", "AVG", "MIN", "MAX", "COUNT", "COUNTALL",
    "SYSDATE", "CURRENT_DATE", "CURRENT_TIME", "TODATE", "TOSTRING", "EXTRACT", "CAST", "LASTAUTOINC",
    "MIMETOBIN", "ROWNUM", "ABS", "ACOS", "ASIN", "ATAN", "CEIL", "COS",
    "EXP", "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN",
    "SQR", "SQRT"};
  // A value past the table, 66 or more, gives "UNDEFINED" rather than reading out of bounds.
  return op < names.size() ? names[op] : "UNDEFINED";
}

std::string_view DataOperatorDisplayName(TKDBDataOperator op) {
  switch (op) {
    case doEQ: return "=";
    case doNE: return "<>";
    case doGT: return ">";
    case doLT: return "<";
    case doGE: return ">=";
    case doLE: return "<=";
    case doNOT: return "NOT";
    case doAND: return "AND";
    case doOR: return "OR";
    case doLIKE: return "LIKE";
    case doNOTLIKE: return "NOT LIKE";
    case doISNULL: return "IS NULL";
    case doISNOTNULL: return "IS NOT NULL";
    case doADD: return "+";
    case doSUB: return "-";
    case doMUL: return "*";
    case doDIV: return "/";
    case doCONCAT: return "||";
    case doUPPER: return "UPPER";
    case doLOWER: return "LOWER";
    case doTRIM: return "TRIM";
    case doLTRIM: return "LTRIM";
    case doRTRIM: return "RTRIM";
    case doSUM: return "SUM";
    case doAVG: return "AVG";
    case doMIN: return "MIN";
    case doMAX: return "MAX";
    case doCOUNT: return "COUNT";
    case doCOUNTALL: return "COUNT(*)";
    // Operators with no spelling here, such as BETWEEN, IN or the numeric functions, give
    // "unknown".
    default: return "unknown";
  }
}
