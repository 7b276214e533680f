// The parser's value level: numeric, date and string expressions, primaries, field
// references and literals.

#include <limits>

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBExprParser.h"
#include "platform/locale/TextCodec.h"

namespace {

// Matches only whole texts equal to one of the listed operators; IsNameToken needs it because an
// operator can arrive as a tktString token.
bool IsOperatorText(std::string_view text) {
  for (std::string_view op : {"=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "||", "|"})
    if (text == op) return true;
  return false;
}

// A bare word that can name a field or a table (operators cannot).
bool IsNameToken(const TToken& token) {
  // A bracketed word is always a name, which is how [Select] and [Počet Ks] reach FieldReference;
  // a plain word is a name unless its text is an operator.
  return token.TokenType == tktBracketedString || (token.TokenType == tktString && !IsOperatorText(token.Text));
}

// True only for a parameter token that has a value bound and whose value passes test; an unbound
// parameter matches no test, so no literal rule takes it.
bool IsParameterOf(const TToken& token, bool (*test)(const TKDBVariant&)) {
  return token.TokenType == tktParameter && token.ParamValue && test(*token.ParamValue);
}

// These tests split parameters between rules: a NULL value goes only to NullLiteral, since the
// other three reject nulls, while logical, date-time and numeric, string or blob values go to
// TruthLiteral, D1 and Literal.
bool IsLogicalValue(const TKDBVariant& v) { return !v.IsNull() && v.DataType() == bftLogical; }
bool IsNullValue(const TKDBVariant& v) { return v.IsNull(); }
bool IsDateTimeValue(const TKDBVariant& v) { return !v.IsNull() && v.IsDateTimeDataType(); }
bool IsLiteralValue(const TKDBVariant& v) {
  return !v.IsNull() && (v.IsNumericDataType() || v.IsStringDataType() || v.IsBlobDataType());
}

// Wraps a parameter value in a constant node; callers advance past the parameter token themselves.
TKDBExprNodePtr ConstOf(const TKDBVariant& value) {
  auto node = std::make_unique<TKDBExprNodeConst>();
  node->Value.Assign(value, true);
  return node;
}

}  // namespace

// ---- values

TKDBExprNodePtr TKDBExprParser::V2() {
  // Subqueries are refused before any alternative and a bare NULL is taken first; the rest goes
  // through V1, memoized under mrValue, the same key ParenthesizedValue and DateOperand use, so
  // those rules can share a value already read at the same position.
  RejectSubquery();
  if (TKDBExprNodePtr null = Parse(&TKDBExprParser::NullLiteral)) return null;
  return ParseMemo(mrValue, &TKDBExprParser::V1);
}

TKDBExprNodePtr TKDBExprParser::V1() {
  // Order matters: for 'a' || 'b', N1 fails because N4 rejects the text constant, D2 fails because
  // no "-" follows the string, D1 finds no date, and S1 then builds CONCAT['a','b'].
  for (TRule rule : {&TKDBExprParser::N1, &TKDBExprParser::D2, &TKDBExprParser::D1})
    if (TKDBExprNodePtr node = Parse(rule)) return node;
  if (TKDBExprNodePtr node = ParseMemo(mrString, &TKDBExprParser::S1)) return node;
  for (TRule rule : {&TKDBExprParser::TruthLiteral, &TKDBExprParser::NullLiteral, &TKDBExprParser::MimeToBin})
    if (TKDBExprNodePtr node = Parse(rule)) return node;
  return nullptr;
}

// Terms joined by "+" and "-", each term reading its own sign: a - b is ADD[a, SUB[b]].
TKDBExprNodePtr TKDBExprParser::N1() {
  // The operator between terms is not consumed here: N3 of the next term reads it as that term's
  // sign, so 2 - 3 - 4 becomes ADD[2, SUB[3], SUB[4]].
  TKDBExprNodePtr result = Parse(&TKDBExprParser::N2);
  if (!result) return nullptr;
  if (IsOp("+") || IsOp("-")) {
    auto sum = Make<TKDBExprNodeArithmetic>(doADD);
    sum->AddChild(std::move(result));
    while (IsOp("+") || IsOp("-")) {
      TKDBExprNodePtr term = Parse(&TKDBExprParser::N2);
      // One failed term fails the whole sum, which hands text addition to S1: in Název + 'x' the
      // second term is a text constant that N4 rejects, so N1 returns nullptr and the string rule
      // builds CONCAT[Název,'x'].
      if (!term) return nullptr;
      sum->AddChild(std::move(term));
    }
    result = std::move(sum);
  }
  // Followed by "||" the operands are texts: the string expression reads them.
  return IsOp("||") ? nullptr : std::move(result);
}

TKDBExprNodePtr TKDBExprParser::N2() {
  TKDBExprNodePtr left = Parse(&TKDBExprParser::N3);
  // Left-associative: a / b * c builds MUL[DIV[a,b],c]. The operator is read before Advance
  // because Advance moves FToken on.
  while (left && (IsOp("*") || IsOp("/"))) {
    const TKDBDataOperator op = IsOp("*") ? doMUL : doDIV;
    Advance();
    TKDBExprNodePtr right = Parse(&TKDBExprParser::N3);
    if (!right) return nullptr;
    auto node = Make<TKDBExprNodeArithmetic>(op);
    node->AddChild(std::move(left));
    node->AddChild(std::move(right));
    left = std::move(node);
  }
  return left;
}

TKDBExprNodePtr TKDBExprParser::N3() {
  // A leading "+" is dropped and "-" wraps the operand in a one-child SUB, so -(a) is SUB[a]; this
  // is also where N1's binary operators are consumed.
  const bool negative = IsOp("-");
  if (negative || IsOp("+")) Advance();
  TKDBExprNodePtr operand = Parse(&TKDBExprParser::N4);
  if (!operand || !negative) return operand;
  auto node = Make<TKDBExprNodeArithmetic>(doSUB);
  node->AddChild(std::move(operand));
  return node;
}

// A primary or a function; a constant that is no number (a text, a date) is left to the later
// alternatives of the value expression.
TKDBExprNodePtr TKDBExprParser::N4() {
  TKDBExprNodePtr node = Parse(&TKDBExprParser::Q);
  if (!node) node = Parse(&TKDBExprParser::Function);
  // Fields, functions and numeric constants pass; a text or date constant makes the numeric path
  // fail so V1 can try the date and string rules.
  if (node && IsConstNode(*node) && !node->Value.IsNumericDataType()) return nullptr;
  return node;
}

TKDBExprNodePtr TKDBExprParser::Q() {
  // Function is not among these: N4 tries it after Q fails, and FieldReference refuses a name
  // followed by "(", so ABS(...) and the like reach it.
  for (TRule rule : {&TKDBExprParser::Literal, &TKDBExprParser::FieldReference, &TKDBExprParser::Aggregate})
    if (TKDBExprNodePtr node = Parse(rule)) return node;
  RejectSubquery();
  for (TRule rule : {&TKDBExprParser::CaseOrCoalesce, &TKDBExprParser::ParenthesizedValue, &TKDBExprParser::Cast})
    if (TKDBExprNodePtr node = Parse(rule)) return node;
  return nullptr;
}

TKDBExprNodePtr TKDBExprParser::ParenthesizedValue() {
  if (!Is(tktLeftParenthesis)) return nullptr;
  Advance();
  // The inside is a value, not a condition; a missing closing parenthesis makes this alternative
  // return nullptr rather than raise.
  TKDBExprNodePtr inner = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!inner || !Is(tktRightParenthesis)) return nullptr;
  Advance();
  return inner;
}

// [table.]field: bare or bracketed words; a reserved word only after the dot.
TKDBExprNodePtr TKDBExprParser::FieldReference() {
  if (!IsNameToken(FToken)) return nullptr;
  std::string tableName;
  std::string fieldName = FToken.Text;
  Advance();
  if (Is(tktDot)) {
    Advance();
    if (!IsNameToken(FToken) && !IsWord(rwNone)) return nullptr;
    // With a dot the first word becomes the table name and the second the field, so T.Name gives
    // table T and field Name; without one the table name stays empty.
    tableName = std::move(fieldName);
    fieldName = FToken.Text;
    Advance();
  }
  // A name followed by "(" is a function call, left to Function.
  if (Is(tktLeftParenthesis)) return nullptr;
  auto node = std::make_unique<TKDBExprNodeField>(std::move(tableName), std::move(fieldName));
  // Without a cursor, as in filters parsed with a null cursor, the field node is created unbound.
  if (FCursor) node->AssignCursor(FCursor);
  return node;
}

// Operands joined by "||" or "+" make one concatenation; an operator without an operand after
// it is skipped.
TKDBExprNodePtr TKDBExprParser::S1() {
  TKDBExprNodePtr first = Parse(&TKDBExprParser::S2);
  // A single operand comes back as is, without a CONCAT wrapper.
  if (!first || !(IsOp("||") || IsOp("+"))) return first;
  auto node = Make<TKDBExprNodeStringFunction>(doCONCAT);
  node->AddChild(std::move(first));
  // "+" joins texts here because the numeric rules have already rejected the expression: 'a' ||
  // 'b' + 'c' gives one CONCAT of three operands.
  while (IsOp("||") || IsOp("+")) {
    Advance();
    // A missing operand is skipped rather than raising, so a trailing || still yields a CONCAT of
    // the operands read so far.
    if (TKDBExprNodePtr next = Parse(&TKDBExprParser::S2)) node->AddChild(std::move(next));
  }
  return node;
}

// NULL is a text operand too: 'a' || NULL || 'b' is 'ab', LENGTH(NULL) is 0.
TKDBExprNodePtr TKDBExprParser::S2() {
  // Q comes first, so fields, literals, CASE and casts can be text operands; D1 also lets date
  // functions and date parameters be concatenated.
  for (TRule rule : {&TKDBExprParser::Q, &TKDBExprParser::StringFunction, &TKDBExprParser::D1,
                     &TKDBExprParser::NullLiteral})
    if (TKDBExprNodePtr node = Parse(rule)) return node;
  return nullptr;
}

TKDBExprNodePtr TKDBExprParser::D1() {
  TKDBDataOperator op = doUNDEFINED;
  if (IsWord(rwSYSDATE) || IsWord(rwNOW) || IsWord(rwCURRENT_TIMESTAMP)) op = doSYSDATE;
  else if (IsWord(rwCURRENT_TIME)) op = doCURRENT_TIME;
  else if (IsWord(rwCURRENT_DATE)) op = doCURRENT_DATE;
  if (op != doUNDEFINED) {
    Advance();
    return Make<TKDBExprNodeDateFunction>(op);
  }
  // TODATE is handed to ToDateFunction with the keyword still current.
  if (IsWord(rwTODATE)) return ToDateFunction();
  if (IsParameterOf(FToken, IsDateTimeValue)) {
    TKDBExprNodePtr node = ConstOf(*FToken.ParamValue);
    Advance();
    return node;
  }
  return nullptr;
}

// date + value, date - value, or text - date.
TKDBExprNodePtr TKDBExprParser::D2() {
  if (TKDBExprNodePtr node = Parse(&TKDBExprParser::DateOperand)) return node;
  return Parse(&TKDBExprParser::TextDateDifference);
}

TKDBExprNodePtr TKDBExprParser::DateOperand() {
  TKDBExprNodePtr date = Parse(&TKDBExprParser::D1);
  // A date with no "+" or "-" after it fails here, and V1 then takes it as a bare date through D1.
  if (!date || !(IsOp("+") || IsOp("-"))) return nullptr;
  const TKDBDataOperator op = IsOp("+") ? doADD : doSUB;
  Advance();
  // The right side is a whole value expression, and the operator becomes a one-child sign node:
  // CURRENT_DATE - 1 gives ADD[CURRENT_DATE,SUB[1]], the shape N1 uses.
  TKDBExprNodePtr value = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!value) return nullptr;
  auto signedValue = Make<TKDBExprNodeArithmetic>(op);
  signedValue->AddChild(std::move(value));
  auto node = Make<TKDBExprNodeArithmetic>(doADD);
  node->AddChild(std::move(date));
  node->AddChild(std::move(signedValue));
  return node;
}

TKDBExprNodePtr TKDBExprParser::TextDateDifference() {
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  // Only "-" pairs a text with a date: '2013-02-01' - CURRENT_DATE gives
  // ADD['2013-02-01',SUB[CURRENT_DATE]].
  if (!text || !IsOp("-")) return nullptr;
  Advance();
  TKDBExprNodePtr date = Parse(&TKDBExprParser::D1);
  if (!date) return nullptr;
  auto negated = Make<TKDBExprNodeArithmetic>(doSUB);
  negated->AddChild(std::move(date));
  auto node = Make<TKDBExprNodeArithmetic>(doADD);
  node->AddChild(std::move(text));
  node->AddChild(std::move(negated));
  return node;
}

// ---- literals

TKDBExprNodePtr TKDBExprParser::Literal() {
  switch (FToken.TokenType) {
    case tktInt:
    case tktFloat: return NumberLiteral();
    case tktQuotedString: return QuotedLiteral();
    case tktParameter:
      // Parameters that are NULL, logical or date-time are refused here and left to NullLiteral,
      // TruthLiteral and D1.
      if (!IsParameterOf(FToken, IsLiteralValue)) return nullptr;
      {
        TKDBExprNodePtr node = ConstOf(*FToken.ParamValue);
        Advance();
        return node;
      }
    // Any other token goes to DateTimeLiteral, which returns nullptr unless it starts with DATE,
    // TIME or TIMESTAMP.
    default: return DateTimeLiteral();
  }
}

// Integers are 64-bit and become 32-bit below 2147483647; reals are read with ".".
TKDBExprNodePtr TKDBExprParser::NumberLiteral() {
  auto node = std::make_unique<TKDBExprNodeConst>();
  TKDBVariant& value = node->Value;
  // The token text is stored as a string and converted by Cast, so text that does not fit the type
  // raises a cast error, as for 99999999999999999999 or 1.2.3.
  value.SetAsAnsiString(FToken.Text);
  if (Is(tktFloat)) {
    value.Cast(bftDouble);
  } else {
    value.Cast(bftSignedInt64);
    const int64_t number = value.AsInt64();
    // The bound is exclusive: 2147483646 becomes a 32-bit integer while 2147483647 stays 64-bit.
    // Negative literals never reach here, since N3 carries the sign as a separate node.
    if (number < std::numeric_limits<int32_t>::max()) {
      value.Clear(bftSignedInt32);
      value.SetAsInteger(static_cast<int32_t>(number));
    }
  }
  Advance();
  return node;
}

// A quoted text is a wide text, made 8-bit when it survives the trip; '' is NULL.
TKDBExprNodePtr TKDBExprParser::QuotedLiteral() {
  auto node = std::make_unique<TKDBExprNodeConst>();
  // The 8-bit token text is widened first and reduced back when it can be held as 8-bit text, so
  // 'Ř' ends as bftVarchar.
  node->Value.SetAsWideString(AnsiToWide(FToken.Text));
  node->Value.TryToReduceWideStringToAnsiString();
  Advance();
  return node;
}

// DATE 'YYYY-MM-DD', TIME 'HH:MM:SS', TIMESTAMP 'YYYY-MM-DD HH:MM:SS'.
TKDBExprNodePtr TKDBExprParser::DateTimeLiteral() {
  struct TForm {
    TReservedWord Word;
    bool (*Parse)(std::string_view, TDateTime&);
    void (TKDBVariant::*Set)(TDateTime);
    TKDBErrorCode Missing;  // no quoted text
    TKDBErrorCode Wrong;    // a quoted text of another form
    const char* Expected;
  };
  // One row per keyword: its parser, the variant setter for its type, the two error codes and the
  // form shown in messages.
  static constexpr TForm forms[] = {
      {rwDATE, TryParseIsoDate, &TKDBVariant::SetAsTDate, KDBErrDateStringExpected, KDBErrInvalidDateLiteral,
       "YYYY-MM-DD"},
      {rwTIME, TryParseIsoTime, &TKDBVariant::SetAsTTime, KDBErrTimeStringExpected, KDBErrInvalidTimeLiteral,
       "HH:MM:SS"},
      {rwTIMESTAMP, TryParseIsoDateTime, &TKDBVariant::SetAsTDateTime, KDBErrTimestampStringExpected,
       KDBErrInvalidTimestampLiteral, "YYYY-MM-DD HH:MM:SS"}};
  for (const TForm& form : forms) {
    if (!IsWord(form.Word)) continue;
    Advance();
    // The keyword without a quoted text raises Missing, as for DATE 5.
    if (!Is(tktQuotedString)) RaiseFound(form.Missing);
    TDateTime value = 0;
    bool valid = false;
    // An impossible value such as 2013-02-30 may throw from the parser; it is treated like a wrong
    // form, so both raise Wrong with the expected pattern.
    try {
      valid = form.Parse(FToken.Text, value);
    } catch (const EConvertError&) {
      valid = false;  // the form, but an impossible date or time
    }
    if (!valid) RaiseTok(form.Wrong, form.Expected);
    auto node = std::make_unique<TKDBExprNodeConst>();
    (node->Value.*form.Set)(value);
    Advance();
    return node;
  }
  // No date keyword: not a literal, and not an error.
  return nullptr;
}

TKDBExprNodePtr TKDBExprParser::TruthLiteral() {
  // A bound logical parameter is taken before the TRUE and FALSE words.
  if (IsParameterOf(FToken, IsLogicalValue)) {
    TKDBExprNodePtr node = ConstOf(*FToken.ParamValue);
    Advance();
    return node;
  }
  if (!IsWord(rwTRUE) && !IsWord(rwFALSE)) return nullptr;
  auto node = std::make_unique<TKDBExprNodeConst>();
  node->Value.SetAsBoolean(IsWord(rwTRUE));
  Advance();
  return node;
}

// NULL is an INTEGER NULL; a NULL parameter keeps its type.
TKDBExprNodePtr TKDBExprParser::NullLiteral() {
  const bool parameter = IsParameterOf(FToken, IsNullValue);
  if (!parameter && !IsWord(rwNULL)) return nullptr;
  auto node = std::make_unique<TKDBExprNodeConst>();
  // A NULL parameter keeps its declared type; one whose type is bftUnknown becomes INTEGER NULL
  // like the keyword.
  const TKDBBaseFieldType type = parameter ? FToken.ParamValue->DataType() : bftSignedInt32;
  node->Value.Clear(type == bftUnknown ? bftSignedInt32 : type);
  Advance();
  return node;
}
