// The parser's functions, aggregates, CASE, COALESCE, CAST and MIMETOBIN.

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBExprParser.h"
#include "platform/locale/Collation.h"

namespace {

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

constexpr TReservedWord ExtractParts[] = {rwYEAR, rwMONTH, rwDAY, rwHOUR, rwMINUTE, rwSECOND};  // dtef order

template <size_t N>
const TWordOperator* FindWord(const TToken& token, const TWordOperator (&table)[N]) {
  for (const TWordOperator& entry : table)
    if (IsReservedWord(token, entry.Word)) return &entry;
  return nullptr;
}

std::string WordText(TReservedWord word) { return std::string(ReservedWordText(word)); }

TKDBExprNodePtr Unary(TKDBExprNodePtr node, TKDBExprNodePtr operand) {
  node->AddChild(std::move(operand));
  return node;
}

}  // namespace

// ---- numeric functions (F)

TKDBExprNodePtr TKDBExprParser::Function() {
  if (IsWord(rwPOS) || IsWord(rwPOSITION)) return PosFunction();
  if (IsWord(rwEXTRACT)) return ExtractFunction();
  if (IsWord(rwLENGTH)) return LengthFunction();
  if (IsWord(rwLAST_AUTOINC)) return LastAutoincFunction();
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
  const std::string name = WordText(FToken.ReservedWord);
  Advance();
  Expect(tktLeftParenthesis, 20261, "(");
  TKDBExprNodePtr operand = Parse(&TKDBExprParser::N1);
  if (!operand) RaiseArg(20262, name);
  Expect(tktRightParenthesis, 20263, ")");
  return Unary(Make<TKDBExprNodeArithmetic>(op), std::move(operand));
}

TKDBExprNodePtr TKDBExprParser::PowerFunction() {
  Advance();
  Expect(tktLeftParenthesis, 20264, "(");
  auto node = Make<TKDBExprNodeArithmetic>(doPOWER);
  TKDBExprNodePtr base = Parse(&TKDBExprParser::N1);
  if (!base) RaiseArg(20265, "POWER");
  node->AddChild(std::move(base));
  if (!Is(tktComma)) RaiseAt(20267, "comma (\",\") expected but not found at line %d, column %d");
  Advance();
  TKDBExprNodePtr exponent = Parse(&TKDBExprParser::N1);
  if (!exponent) RaiseArg(20268, "POWER");
  node->AddChild(std::move(exponent));
  Expect(tktRightParenthesis, 20266, ")");
  return node;
}

// ROUND (x [, digits [, mode]]): the mode word becomes its code, HALFEVEN 1 ... RNDUP 9.
TKDBExprNodePtr TKDBExprParser::RoundFunction() {
  Advance();
  Expect(tktLeftParenthesis, 30502, "(");
  auto node = Make<TKDBExprNodeArithmetic>(doROUND);
  TKDBExprNodePtr x = Parse(&TKDBExprParser::N1);
  if (!x) RaiseArg(30503, "ROUND");
  node->AddChild(std::move(x));
  if (Is(tktComma)) {
    Advance();
    TKDBExprNodePtr digits = Parse(&TKDBExprParser::N1);
    if (!digits) RaiseArg(30504, "ROUND");
    node->AddChild(std::move(digits));
    if (Is(tktComma)) {
      Advance();
      int32_t mode = 0;
      for (size_t i = 0; i < std::size(RoundModes); ++i)
        if (IsWord(RoundModes[i])) mode = static_cast<int32_t>(i) + 1;
      if (mode == 0) RaiseArg(30505, "ROUND");
      auto modeNode = std::make_unique<TKDBExprNodeConst>();
      modeNode->Value.SetAsInteger(mode);
      node->AddChild(std::move(modeNode));
      Advance();
    }
  }
  Expect(tktRightParenthesis, 30506, ")");
  return node;
}

TKDBExprNodePtr TKDBExprParser::PosFunction() {
  Advance();
  Expect(tktLeftParenthesis, 30078, "(");
  auto node = Make<TKDBExprNodeStringFunction>(doPOS);
  TKDBExprNodePtr needle = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!needle) RaiseArg(30079, "POS");
  node->AddChild(std::move(needle));
  if (!Is(tktComma) && !IsWord(rwIN)) RaiseTok(30080, ",' or 'IN");
  Advance();
  TKDBExprNodePtr haystack = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!haystack) RaiseArg(30081, "POS");
  node->AddChild(std::move(haystack));
  Expect(tktRightParenthesis, 30082, ")");
  return node;
}

// EXTRACT (part FROM source); the source is a primary or a date primary (CURRENT_DATE).
TKDBExprNodePtr TKDBExprParser::ExtractFunction() {
  Advance();
  Expect(tktLeftParenthesis, 20277, "(");
  static constexpr const char* parts = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  if (!HasToken() || Is(tktRightParenthesis)) RaiseArg(20281, "EXTRACT (... FROM ...)");
  if (!IsWord(rwNone)) RaiseTok(20278, parts);
  size_t part = 0;
  while (part < std::size(ExtractParts) && !IsWord(ExtractParts[part])) ++part;
  if (part == std::size(ExtractParts)) RaiseTok(20279, parts);
  Advance();
  ExpectWord(rwFROM, 20280, "FROM");
  TKDBExprNodePtr source = Parse(&TKDBExprParser::Q);
  if (!source) source = Parse(&TKDBExprParser::D1);
  if (!source) RaiseArg(20281, "EXTRACT (... FROM ...)");
  Expect(tktRightParenthesis, 20282, ")");
  return Unary(Make<TKDBExprNodeDateFunction>(doEXTRACT, std::string_view(),
                                              static_cast<TKDBDateTimeExtractField>(part)),
               std::move(source));
}

TKDBExprNodePtr TKDBExprParser::LengthFunction() {
  Advance();
  Expect(tktLeftParenthesis, 30083, "(");
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseArg(30085, "LENGTH");
  Expect(tktRightParenthesis, 30084, ")");
  return Unary(Make<TKDBExprNodeStringFunction>(doLENGTH), std::move(text));
}

// LASTAUTOINC (table [MEMORY], column): the value comes from the table when evaluated.
TKDBExprNodePtr TKDBExprParser::LastAutoincFunction() {
  Advance();
  Expect(tktLeftParenthesis, 30086, "(");
  const std::string tableName = FToken.Text;
  Advance();
  const bool inMemory = IsWord(rwMEMORY);
  if (inMemory) Advance();
  Expect(tktComma, 30334, ",");
  const std::string columnName = FToken.Text;
  Advance();
  Expect(tktRightParenthesis, 30089, ")");
  return Make<TKDBExprNodeSystem>(doLASTAUTOINC, tableName, columnName, inMemory);
}

// ---- string functions (S2) and TODATE (D1)

TKDBExprNodePtr TKDBExprParser::StringFunction() {
  if (IsWord(rwSUBSTRING)) return SubstringFunction();
  if (IsWord(rwTOSTRING)) return ToStringFunction();
  const TWordOperator* entry = FindWord(FToken, TextFunctions);
  if (!entry) return nullptr;
  const std::string name = WordText(entry->Word);
  Advance();
  Expect(tktLeftParenthesis, 30090, "(");
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseStr(30092, name);
  Expect(tktRightParenthesis, 30091, ")");
  return Unary(Make<TKDBExprNodeStringFunction>(entry->Operator), std::move(text));
}

TKDBExprNodePtr TKDBExprParser::SubstringFunction() {
  Advance();
  Expect(tktLeftParenthesis, 30098, "(");
  auto node = Make<TKDBExprNodeStringFunction>(doSUBSTRING);
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseArg(30099, "SUBSTRING");
  node->AddChild(std::move(text));
  if (!Is(tktComma) && !IsWord(rwFROM)) RaiseTok(30100, ",' or 'from");
  Advance();
  TKDBExprNodePtr start = Parse(&TKDBExprParser::N1);
  if (!start) RaiseArg(30101, "SUBSTRING");
  node->AddChild(std::move(start));
  if (Is(tktComma) || IsWord(rwFOR)) {
    Advance();
    TKDBExprNodePtr length = Parse(&TKDBExprParser::N1);
    if (!length) RaiseArg(30101, "SUBSTRING");
    node->AddChild(std::move(length));
    Expect(tktRightParenthesis, 30104, ")");
    return node;
  }
  Expect(tktRightParenthesis, 30103, ")' or ',' or 'FOR");
  return node;
}

TKDBExprNodePtr TKDBExprParser::ToStringFunction() {
  Advance();
  Expect(tktLeftParenthesis, 30093, "(");
  TKDBExprNodePtr value = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!value) RaiseArg(30094, "TOSTRING");
  if (!Is(tktComma) && !IsWord(rwFROM)) RaiseTok(30095, ",");
  Advance();
  if (!Is(tktQuotedString)) RaiseFound(30096, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  const std::string format = FToken.Text;
  Advance();
  Expect(tktRightParenthesis, 30097, ")");
  return Unary(Make<TKDBExprNodeDateFunction>(doTOSTRING, format), std::move(value));
}

TKDBExprNodePtr TKDBExprParser::ToDateFunction() {
  Advance();
  Expect(tktLeftParenthesis, 30105, "(");
  TKDBExprNodePtr text = ParseMemo(mrString, &TKDBExprParser::S1);
  if (!text) RaiseArg(30107, "ToDate");
  Expect(tktComma, 30108, ",");
  if (!Is(tktQuotedString)) RaiseFound(30109, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  const std::string format = FToken.Text;
  Advance();
  Expect(tktRightParenthesis, 30106, ")");
  return Unary(Make<TKDBExprNodeDateFunction>(doTODATE, format), std::move(text));
}

TKDBExprNodePtr TKDBExprParser::MimeToBin() {
  if (!IsWord(rwMIMETOBIN)) return nullptr;
  Advance();
  Expect(tktLeftParenthesis, 30479, "(");
  if (!Is(tktQuotedString)) RaiseStr(30480, "MimeToBin()");
  auto text = std::make_unique<TKDBExprNodeConst>();
  text->Value.SetAsAnsiString(FToken.Text);
  Advance();
  Expect(tktRightParenthesis, 30481, ")");
  return Unary(Make<TKDBExprNodeBlob>(), std::move(text));
}

// ---- aggregates

TKDBExprNodePtr TKDBExprParser::Aggregate() {
  const TWordOperator* entry = FindWord(FToken, Aggregates);
  if (!entry) return nullptr;
  const std::string name = WordText(entry->Word);
  Advance();
  Expect(tktLeftParenthesis, 30074, "(");
  if (entry->Operator == doCOUNT && IsOp("*")) {
    Advance();
    Expect(tktRightParenthesis, 30073, ")");
    return Make<TKDBExprNodeAggregated>(doCOUNTALL, false);
  }
  const bool distinct = IsWord(rwDISTINCT);
  if (distinct) Advance();
  TKDBExprNodePtr operand = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!operand) RaiseArg(30102, name);
  Expect(tktRightParenthesis, 30075, ")");
  return Unary(Make<TKDBExprNodeAggregated>(entry->Operator, distinct), std::move(operand));
}

// ---- CASE and COALESCE

TKDBExprNodePtr TKDBExprParser::CaseOrCoalesce() {
  if (IsWord(rwCOALESCE)) return Coalesce();
  if (!IsWord(rwCASE)) return nullptr;
  Advance();
  return IsWord(rwWHEN) ? SearchedCase() : SimpleCase();
}

// COALESCE (item [,] item ...): every item must be a value expression (30605 otherwise).
TKDBExprNodePtr TKDBExprParser::Coalesce() {
  Advance();
  Expect(tktLeftParenthesis, 20275, "(");
  if (Is(tktRightParenthesis)) RaiseAt(20276, "COALESCE arguments are missing at line %d, column %d");
  auto node = Make<TKDBExprNodeCase>(true, false, false);
  while (!Is(tktRightParenthesis)) {
    TKDBExprNodePtr item = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!item) RaiseFound(30605, "Value expression expected as a COALESCE argument, but '%s' found at line %d, column %d");
    node->AddChild(std::move(item));
    if (Is(tktComma)) Advance();
  }
  Advance();
  return node;
}

TKDBExprNodePtr TKDBExprParser::SimpleCase() {
  TKDBExprNodePtr input = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!input) RaiseFound(30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d");
  std::vector<TKDBExprNodePtr> parts;
  parts.push_back(std::move(input));
  if (!IsWord(rwWHEN)) RaiseTok(30468, "WHEN");
  static constexpr const char* whenExpected = "When Expression for CASE function expected, but '%s' found at line %d, column %d";
  while (IsWord(rwWHEN)) {
    Advance();
    TKDBExprNodePtr when = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!when) RaiseFound(30469, whenExpected);
    ExpectWord(rwTHEN, 30470, "THEN");
    TKDBExprNodePtr then = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!then) RaiseFound(30469, whenExpected);
    parts.push_back(std::move(when));
    parts.push_back(std::move(then));
  }
  return FinishCase(std::move(parts), true, 30471, 30472);
}

TKDBExprNodePtr TKDBExprParser::SearchedCase() {
  std::vector<TKDBExprNodePtr> parts;
  while (IsWord(rwWHEN)) {
    Advance();
    TKDBExprNodePtr condition = Parse(&TKDBExprParser::B1);
    if (!condition)
      RaiseFound(30474, "Search Condition for CASE function expected, but '%s' found at line %d, column %d");
    ExpectWord(rwTHEN, 30475, "THEN");
    TKDBExprNodePtr then = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!then) RaiseFound(30476, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
    parts.push_back(std::move(condition));
    parts.push_back(std::move(then));
  }
  return FinishCase(std::move(parts), false, 30477, 30478);
}

// The optional ELSE value and the closing END of either CASE form; the node's children are
// the parts read so far, then the ELSE value.
TKDBExprNodePtr TKDBExprParser::FinishCase(std::vector<TKDBExprNodePtr> parts, bool simple, int32_t elseCode,
                                           int32_t endCode) {
  const bool hasElse = IsWord(rwELSE);
  if (hasElse) {
    Advance();
    TKDBExprNodePtr otherwise = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!otherwise)
      RaiseFound(elseCode, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
    parts.push_back(std::move(otherwise));
  }
  ExpectWord(rwEND, endCode, "END");
  auto node = Make<TKDBExprNodeCase>(false, simple, hasElse);
  for (auto& part : parts) node->AddChild(std::move(part));
  return node;
}

// ---- CAST

namespace {

bool CanCastTo(TKDBAdvancedFieldType type) { return (type >= 1 && type <= 28) || (type >= 33 && type <= 35); }

}  // namespace

// CAST (value [, | AS] type [(length)]). Without "(" or a value it is no cast at all.
TKDBExprNodePtr TKDBExprParser::Cast() {
  if (!IsWord(rwCAST)) return nullptr;
  Advance();
  if (!Is(tktLeftParenthesis)) return nullptr;
  Advance();
  TKDBExprNodePtr value = Parse(&TKDBExprParser::NullLiteral);
  if (!value) value = ParseMemo(mrValue, &TKDBExprParser::V1);
  if (!value) return nullptr;
  if (Is(tktComma) || IsWord(rwAS)) Advance();
  const TKDBAdvancedFieldType type = SqlNameToAdvancedFieldType(AnsiUpperCase(FToken.Text));
  if (!CanCastTo(type))
    throw EKDBException(30077, "Cannot convert an expression to specified type: '%s'", {AdvancedFieldTypeName(type)});
  Advance();
  auto node = Make<TKDBExprNodeCast>(type);
  node->AddChild(std::move(value));
  if (Is(tktLeftParenthesis)) {
    Advance();
    TKDBExprNodePtr length = Parse(&TKDBExprParser::N1);
    if (!length) RaiseTok(30465, ")");
    node->AddChild(std::move(length));
    Advance();  // the length's own ")"
    Expect(tktRightParenthesis, 30465, ")");
    return node;
  }
  Expect(tktRightParenthesis, 30076, ")");
  return node;
}
