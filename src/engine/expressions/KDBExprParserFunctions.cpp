// The parser's functions, aggregates, CASE, COALESCE, CAST and MIMETOBIN.

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBExprParser.h"
#include "platform/locale/Collation.h"

namespace {

// Pairs a reserved word with the node operator it produces; the tables below are searched in order
// by FindWord.
struct TWordOperator {
  TReservedWord Word;
  TKDBDataOperator Operator;
};

constexpr TWordOperator NumericFunctions[] = {
    {rwABS, doABS},   {rwACOS, doACOS}, {rwASIN, doASIN},   {rwATAN, doATAN}, {rwCEIL, doCEIL},
    {rwCOS, doCOS},   {rwEXP, doEXP},   {rwFLOOR, doFLOOR}, {rwLOG, doLOG},   {rwRAND, doRAND},
    {rwSIGN, doSIGN}, {rwSIN, doSIN},   {rwSQR, doSQR},     {rwSQRT, doSQRT}};

constexpr TWordOperator TextFunctions[] = {
    {rwUPPER, doUPPER}, {rwLOWER, doLOWER}, {rwTRIM, doTRIM}, {rwLTRIM, doLTRIM}, {rwRTRIM, doRTRIM}};

constexpr TWordOperator Aggregates[] = {
    {rwCOUNT, doCOUNT}, {rwAVG, doAVG}, {rwMAX, doMAX}, {rwMIN, doMIN}, {rwSUM, doSUM}};

// The ROUND modes in code order: HALFEVEN is 1 ... RNDUP 9.
constexpr TReservedWord RoundModes[] = {rwHALFEVEN, rwHALFPOS, rwHALFNEG, rwHALFDOWN, rwHALFUP,
                                        rwRNDNEG,   rwRNDPOS,  rwRNDDOWN, rwRNDUP};

// The index found in this table is cast straight to TKDBDateTimeExtractField in ExtractFunction,
// so the order must follow that enumeration.
constexpr TReservedWord ExtractParts[] = {rwYEAR, rwMONTH, rwDAY, rwHOUR, rwMINUTE, rwSECOND};  // dtef order

template <size_t N>
const TWordOperator* FindWord(const TToken& token, const TWordOperator (&table)[N]) {
  // A linear scan; the first entry whose word matches the current token wins, and null means the
  // token is none of the table's words.
  for (const TWordOperator& entry : table)
    if (IsReservedWord(token, entry.Word)) return &entry;
  return nullptr;
}

// The function name is copied for error messages before Advance replaces the token.
std::string WordText(TReservedWord word) { return std::string(ReservedWordText(word)); }

// Gives a freshly made node its single child and returns it, so a one-operand function is built in
// one expression.
TKDBExprNodePtr Unary(TKDBExprNodePtr node, TKDBExprNodePtr operand) {
  node->AddChild(std::move(operand));
  return node;
}

}  // namespace

// ---- numeric functions (F)

TKDBExprNodePtr TKDBExprParser::Function() {
  // Each branch is entered only on its own word, and from then on errors are raised rather than
  // returning null. Null is returned only when the token is no function word, so the caller can
  // try its other alternatives.
  if (IsWord(rwPOS) || IsWord(rwPOSITION)) return PosFunction();
  if (IsWord(rwEXTRACT)) return ExtractFunction();
  if (IsWord(rwLENGTH)) return LengthFunction();
  if (IsWord(rwLAST_AUTOINC)) return LastAutoincFunction();
  // ROWNUM takes no parentheses and no arguments; the word alone makes the node.
  if (IsWord(rwROWNUM)) {
    Advance();
    return Make<TKDBExprNodeSystem>(doROWNUM);
  }
  if (const TWordOperator* entry = FindWord(FToken, NumericFunctions)) return NumericFunction(entry->Operator);
  if (IsWord(rwPOWER)) return PowerFunction();
  if (IsWord(rwROUND)) return RoundFunction();
  return nullptr;
}

TKDBExprNodePtr TKDBExprParser::NumericFunction(TKDBDataOperator op) {
  // The name is read before Advance so the argument error can name the function.
  const std::string name = WordText(FToken.ReservedWord);
  Advance();
  Expect(tktLeftParenthesis, KDBErrNumericFunctionOpenParen, "(");
  // The argument is a numeric expression (N1); the node gets exactly one child.
  TKDBExprNodePtr operand = Parse(&TKDBExprParser::N1);
  if (!operand) RaiseArg(KDBErrNumericFunctionArgument, name);
  Expect(tktRightParenthesis, KDBErrNumericFunctionCloseParen, ")");
  return Unary(Make<TKDBExprNodeArithmetic>(op), std::move(operand));
}

TKDBExprNodePtr TKDBExprParser::PowerFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrPowerOpenParen, "(");
  auto node = Make<TKDBExprNodeArithmetic>(doPOWER);
  TKDBExprNodePtr base = Parse(&TKDBExprParser::N1);
  if (!base) RaiseArg(KDBErrPowerBaseArgument, "POWER");
  node->AddChild(std::move(base));
  // The comma is mandatory, so POWER always gets exactly two children, base then exponent.
  if (!Is(tktComma)) RaiseAt(KDBErrPowerComma);
  Advance();
  TKDBExprNodePtr exponent = Parse(&TKDBExprParser::N1);
  if (!exponent) RaiseArg(KDBErrPowerExponentArgument, "POWER");
  node->AddChild(std::move(exponent));
  Expect(tktRightParenthesis, KDBErrPowerCloseParen, ")");
  return node;
}

// ROUND (x [, digits [, mode]]): the mode word becomes its code, HALFEVEN 1 ... RNDUP 9.
TKDBExprNodePtr TKDBExprParser::RoundFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrRoundOpenParen, "(");
  auto node = Make<TKDBExprNodeArithmetic>(doROUND);
  TKDBExprNodePtr x = Parse(&TKDBExprParser::N1);
  if (!x) RaiseArg(KDBErrRoundValueArgument, "ROUND");
  node->AddChild(std::move(x));
  // The digits are optional, and the mode is allowed only after the digits, so the node has one,
  // two or three children.
  if (Is(tktComma)) {
    Advance();
    TKDBExprNodePtr digits = Parse(&TKDBExprParser::N1);
    if (!digits) RaiseArg(KDBErrRoundDigitsArgument, "ROUND");
    node->AddChild(std::move(digits));
    if (Is(tktComma)) {
      Advance();
      int32_t mode = 0;
      // Code = table index + 1. Example: ROUND(x, 2, HALFUP) finds HALFUP at index 4 and adds the
      // integer constant 5 as the third child.
      for (size_t i = 0; i < std::size(RoundModes); ++i)
        if (IsWord(RoundModes[i])) mode = static_cast<int32_t>(i) + 1;
      // Zero means no table word matched; the token is consumed only after a valid mode word.
      if (mode == 0) RaiseArg(KDBErrRoundModeArgument, "ROUND");
      auto modeNode = std::make_unique<TKDBExprNodeConst>();
      modeNode->Value.SetAsInteger(mode);
      node->AddChild(std::move(modeNode));
      Advance();
    }
  }
  Expect(tktRightParenthesis, KDBErrRoundCloseParen, ")");
  return node;
}

TKDBExprNodePtr TKDBExprParser::PosFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrPosOpenParen, "(");
  auto node = Make<TKDBExprNodeStringFunction>(doPOS);
  // Both texts use the memoized string rule (S1), so a failed attempt at one token is not parsed
  // again.
  TKDBExprNodePtr needle = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!needle) RaiseArg(KDBErrPosNeedleArgument, "POS");
  node->AddChild(std::move(needle));
  // The separator may be a comma or IN, so POS('a', s) and POS('a' IN s) build the same node.
  if (!Is(tktComma) && !IsWord(rwIN)) RaiseTok(KDBErrPosSeparator, ",' or 'IN");
  Advance();
  TKDBExprNodePtr haystack = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!haystack) RaiseArg(KDBErrPosHaystackArgument, "POS");
  node->AddChild(std::move(haystack));
  Expect(tktRightParenthesis, KDBErrPosCloseParen, ")");
  return node;
}

// EXTRACT (part FROM source); the source is a primary or a date primary (CURRENT_DATE).
TKDBExprNodePtr TKDBExprParser::ExtractFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrExtractOpenParen, "(");
  static constexpr const char* parts = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  // An empty argument list and the end of the command are reported as a missing argument before
  // the part word is examined.
  if (!HasToken() || Is(tktRightParenthesis)) RaiseArg(KDBErrExtractArgument, "EXTRACT (... FROM ...)");
  if (!IsWord(rwNone)) RaiseTok(KDBErrExtractPartNotAWord, parts);
  size_t part = 0;
  while (part < std::size(ExtractParts) && !IsWord(ExtractParts[part])) ++part;
  // Only the six words of ExtractParts are accepted; the loop stops at the first match, and its
  // index becomes the extract field.
  if (part == std::size(ExtractParts)) RaiseTok(KDBErrUnknownExtractPart, parts);
  Advance();
  ExpectWord(rwFROM, KDBErrExtractFrom, "FROM");
  // The source is tried first as a primary and then as a date primary; if both fail, it is a
  // missing argument.
  TKDBExprNodePtr source = Parse(&TKDBExprParser::Q);
  if (!source) source = Parse(&TKDBExprParser::D1);
  if (!source) RaiseArg(KDBErrExtractArgument, "EXTRACT (... FROM ...)");
  Expect(tktRightParenthesis, KDBErrExtractCloseParen, ")");
  return Unary(Make<TKDBExprNodeDateFunction>(doEXTRACT, std::string_view(),
                                              static_cast<TKDBDateTimeExtractField>(part)),
               std::move(source));
}

TKDBExprNodePtr TKDBExprParser::LengthFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrLengthOpenParen, "(");
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseArg(KDBErrLengthArgument, "LENGTH");
  Expect(tktRightParenthesis, KDBErrLengthCloseParen, ")");
  return Unary(Make<TKDBExprNodeStringFunction>(doLENGTH), std::move(text));
}

// LASTAUTOINC (table [MEMORY], column): the value comes from the table when evaluated.
TKDBExprNodePtr TKDBExprParser::LastAutoincFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrLastAutoincOpenParen, "(");
  // Table and column are taken from the raw token text, whatever the token's type; only the comma
  // and the parentheses are checked.
  const std::string tableName = FToken.Text;
  Advance();
  // MEMORY is optional and may follow only the table name.
  const bool inMemory = IsWord(rwMEMORY);
  if (inMemory) Advance();
  Expect(tktComma, KDBErrLastAutoincComma, ",");
  const std::string columnName = FToken.Text;
  Advance();
  Expect(tktRightParenthesis, KDBErrLastAutoincCloseParen, ")");
  return Make<TKDBExprNodeSystem>(doLASTAUTOINC, tableName, columnName, inMemory);
}

// ---- string functions (S2) and TODATE (D1)

TKDBExprNodePtr TKDBExprParser::StringFunction() {
  // SUBSTRING and TOSTRING are checked before the table of one-argument text functions. Null is
  // returned only when no string function word is present.
  if (IsWord(rwSUBSTRING)) return SubstringFunction();
  if (IsWord(rwTOSTRING)) return ToStringFunction();
  const TWordOperator* entry = FindWord(FToken, TextFunctions);
  if (!entry) return nullptr;
  const std::string name = WordText(entry->Word);
  Advance();
  Expect(tktLeftParenthesis, KDBErrTextFunctionOpenParen, "(");
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseStr(KDBErrTextFunctionArgument, name);
  Expect(tktRightParenthesis, KDBErrTextFunctionCloseParen, ")");
  return Unary(Make<TKDBExprNodeStringFunction>(entry->Operator), std::move(text));
}

TKDBExprNodePtr TKDBExprParser::SubstringFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrSubstringOpenParen, "(");
  auto node = Make<TKDBExprNodeStringFunction>(doSUBSTRING);
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseArg(KDBErrSubstringTextArgument, "SUBSTRING");
  node->AddChild(std::move(text));
  // The start may follow a comma or FROM, and the length a comma or FOR, so SUBSTRING(s FROM 2 FOR
  // 3) and SUBSTRING(s, 2, 3) both give the children s, 2, 3.
  if (!Is(tktComma) && !IsWord(rwFROM)) RaiseTok(KDBErrSubstringSeparator, ",' or 'from");
  Advance();
  TKDBExprNodePtr start = Parse(&TKDBExprParser::N1);
  if (!start) RaiseArg(KDBErrSubstringNumberArgument, "SUBSTRING");
  node->AddChild(std::move(start));
  if (Is(tktComma) || IsWord(rwFOR)) {
    Advance();
    TKDBExprNodePtr length = Parse(&TKDBExprParser::N1);
    if (!length) RaiseArg(KDBErrSubstringNumberArgument, "SUBSTRING");
    node->AddChild(std::move(length));
    Expect(tktRightParenthesis, KDBErrSubstringCloseParen, ")");
    return node;
  }
  // Without a length the error names all three tokens that could have followed the start.
  Expect(tktRightParenthesis, KDBErrSubstringCloseOrLength, ")' or ',' or 'FOR");
  return node;
}

TKDBExprNodePtr TKDBExprParser::ToStringFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrToStringOpenParen, "(");
  // The value is any value expression, not only a text; the format must be a quoted string
  // literal, and its text is passed to the date function node.
  TKDBExprNodePtr value = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!value) RaiseArg(KDBErrToStringArgument, "TOSTRING");
  if (!Is(tktComma) && !IsWord(rwFROM)) RaiseTok(KDBErrToStringComma, ",");
  Advance();
  if (!Is(tktQuotedString)) RaiseFound(KDBErrToStringFormatExpected);
  const std::string format = FToken.Text;
  Advance();
  Expect(tktRightParenthesis, KDBErrToStringCloseParen, ")");
  return Unary(Make<TKDBExprNodeDateFunction>(doTOSTRING, format), std::move(value));
}

TKDBExprNodePtr TKDBExprParser::ToDateFunction() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrToDateOpenParen, "(");
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseArg(KDBErrToDateArgument, "ToDate");
  // Unlike TOSTRING, TODATE accepts only a comma before the format.
  Expect(tktComma, KDBErrToDateComma, ",");
  if (!Is(tktQuotedString)) RaiseFound(KDBErrToDateFormatExpected);
  const std::string format = FToken.Text;
  Advance();
  Expect(tktRightParenthesis, KDBErrToDateCloseParen, ")");
  return Unary(Make<TKDBExprNodeDateFunction>(doTODATE, format), std::move(text));
}

TKDBExprNodePtr TKDBExprParser::MimeToBin() {
  if (!IsWord(rwMIMETOBIN)) return nullptr;
  Advance();
  Expect(tktLeftParenthesis, KDBErrMimeToBinOpenParen, "(");
  // The argument must be a quoted literal; its text becomes an 8-bit string constant, the blob
  // node's only child.
  if (!Is(tktQuotedString)) RaiseStr(KDBErrMimeToBinArgument, "MimeToBin()");
  auto text = std::make_unique<TKDBExprNodeConst>();
  text->Value.SetAsAnsiString(FToken.Text);
  Advance();
  Expect(tktRightParenthesis, KDBErrMimeToBinCloseParen, ")");
  return Unary(Make<TKDBExprNodeBlob>(), std::move(text));
}

// ---- aggregates

TKDBExprNodePtr TKDBExprParser::Aggregate() {
  const TWordOperator* entry = FindWord(FToken, Aggregates);
  if (!entry) return nullptr;
  const std::string name = WordText(entry->Word);
  Advance();
  Expect(tktLeftParenthesis, KDBErrAggregateOpenParen, "(");
  // "*" arrives as a tktString token, so it is tested with IsOp. COUNT(*) becomes COUNTALL with no
  // child and is never distinct.
  if (entry->Operator == doCOUNT && IsOp("*")) {
    Advance();
    Expect(tktRightParenthesis, KDBErrCountAllCloseParen, ")");
    return Make<TKDBExprNodeAggregated>(doCOUNTALL, false);
  }
  // DISTINCT is optional and allowed for every aggregate except COUNT(*).
  const bool distinct = IsWord(rwDISTINCT);
  if (distinct) Advance();
  TKDBExprNodePtr operand = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!operand) RaiseArg(KDBErrAggregateArgument, name);
  Expect(tktRightParenthesis, KDBErrAggregateCloseParen, ")");
  return Unary(Make<TKDBExprNodeAggregated>(entry->Operator, distinct), std::move(operand));
}

// ---- CASE and COALESCE

TKDBExprNodePtr TKDBExprParser::CaseOrCoalesce() {
  if (IsWord(rwCOALESCE)) return Coalesce();
  if (!IsWord(rwCASE)) return nullptr;
  Advance();
  // CASE followed directly by WHEN is the searched form; anything else is read as the input of the
  // simple form.
  return IsWord(rwWHEN) ? SearchedCase() : SimpleCase();
}

// COALESCE (item [,] item ...): every item must be a value expression (30605 otherwise).
TKDBExprNodePtr TKDBExprParser::Coalesce() {
  Advance();
  Expect(tktLeftParenthesis, KDBErrCoalesceOpenParen, "(");
  // An empty list raises at once instead of building a COALESCE with no items.
  if (Is(tktRightParenthesis)) RaiseAt(KDBErrCoalesceArgumentsMissing);
  auto node = Make<TKDBExprNodeCase>(true, false, false);
  // Commas are optional here too. The loop ends only at ")", and at the end of the command the
  // item parse fails and raises.
  while (!Is(tktRightParenthesis)) {
    TKDBExprNodePtr item = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!item) RaiseFound(KDBErrCoalesceValueExpected);
    node->AddChild(std::move(item));
    if (Is(tktComma)) Advance();
  }
  Advance();
  return node;
}

TKDBExprNodePtr TKDBExprParser::SimpleCase() {
  TKDBExprNodePtr input = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!input) RaiseFound(KDBErrCaseInputExpected);
  std::vector<TKDBExprNodePtr> parts;
  parts.push_back(std::move(input));
  // At least one WHEN is required; the children follow the order input, when, then, when, then,
  // and so on.
  if (!IsWord(rwWHEN)) RaiseTok(KDBErrSimpleCaseWhen, "WHEN");
  while (IsWord(rwWHEN)) {
    Advance();
    TKDBExprNodePtr when = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!when) RaiseFound(KDBErrCaseWhenValueExpected);
    ExpectWord(rwTHEN, KDBErrSimpleCaseThen, "THEN");
    TKDBExprNodePtr then = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!then) RaiseFound(KDBErrCaseWhenValueExpected);
    parts.push_back(std::move(when));
    parts.push_back(std::move(then));
  }
  return FinishCase(std::move(parts), true, KDBErrSimpleCaseElseExpected, KDBErrSimpleCaseEnd);
}

TKDBExprNodePtr TKDBExprParser::SearchedCase() {
  std::vector<TKDBExprNodePtr> parts;
  // At least one WHEN is present, because CaseOrCoalesce calls this only when WHEN follows CASE.
  // Conditions go through B1, which is not memoized.
  while (IsWord(rwWHEN)) {
    Advance();
    TKDBExprNodePtr condition = Parse(&TKDBExprParser::B1);
    if (!condition)
      RaiseFound(KDBErrCaseConditionExpected);
    ExpectWord(rwTHEN, KDBErrSearchedCaseThen, "THEN");
    TKDBExprNodePtr then = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!then) RaiseFound(KDBErrSearchedCaseValueExpected);
    parts.push_back(std::move(condition));
    parts.push_back(std::move(then));
  }
  return FinishCase(std::move(parts), false, KDBErrSearchedCaseElseExpected, KDBErrSearchedCaseEnd);
}

// The optional ELSE value and the closing END of either CASE form; the node's children are
// the parts read so far, then the ELSE value.
TKDBExprNodePtr TKDBExprParser::FinishCase(std::vector<TKDBExprNodePtr> parts, bool simple,
                                           const TKDBErrorCode& elseMissing, const TKDBErrorCode& endMissing) {
  // ELSE is optional; hasElse tells the node whether its last child is the ELSE value.
  const bool hasElse = IsWord(rwELSE);
  if (hasElse) {
    Advance();
    TKDBExprNodePtr otherwise = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!otherwise) RaiseFound(elseMissing);
    parts.push_back(std::move(otherwise));
  }
  // END is required in both forms; each form passes its own error codes.
  ExpectWord(rwEND, endMissing, "END");
  auto node = Make<TKDBExprNodeCase>(false, simple, hasElse);
  for (auto& part : parts) node->AddChild(std::move(part));
  return node;
}

// ---- CAST

namespace {

// Only type codes 1 to 28 and 33 to 35 are accepted.
bool CanCastTo(TKDBAdvancedFieldType type) { return (type >= 1 && type <= 28) || (type >= 33 && type <= 35); }

}  // namespace

// CAST (value [, | AS] type [(length)]). Without "(" or a value it is no cast at all.
TKDBExprNodePtr TKDBExprParser::Cast() {
  if (!IsWord(rwCAST)) return nullptr;
  Advance();
  // Without "(" the function returns null; the caller's Parse then restores the cursor to the CAST
  // word.
  if (!Is(tktLeftParenthesis)) return nullptr;
  Advance();
  // A NULL literal is tried before the general value rule.
  TKDBExprNodePtr value = Parse(&TKDBExprParser::NullLiteral);
  if (!value) value = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!value) return nullptr;
  // The separator between value and type is optional and may be a comma or AS.
  if (Is(tktComma) || IsWord(rwAS)) Advance();
  // The type name is upper-cased before it is looked up; any type outside CanCastTo raises with
  // the type's name.
  const TKDBAdvancedFieldType type = SqlNameToAdvancedFieldType(AnsiUpperCase(FToken.Text));
  if (!CanCastTo(type))
    throw EKDBException(KDBErrCannotCastToType, {AdvancedFieldTypeName(type)});
  Advance();
  auto node = Make<TKDBExprNodeCast>(type);
  node->AddChild(std::move(value));
  if (Is(tktLeftParenthesis)) {
    Advance();
    // The optional length is a numeric expression and becomes the second child.
    TKDBExprNodePtr length = Parse(&TKDBExprParser::N1);
    if (!length) RaiseTok(KDBErrCastLengthCloseParen, ")");
    node->AddChild(std::move(length));
    Advance();  // the length's own ")"
    Expect(tktRightParenthesis, KDBErrCastLengthCloseParen, ")");
    return node;
  }
  Expect(tktRightParenthesis, KDBErrCastCloseParen, ")");
  return node;
}
