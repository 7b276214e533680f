// The parser's token handling, its alternatives and the boolean level: OR, AND, NOT, IS
// [NOT] TRUE/FALSE/UNKNOWN and the predicates.

#include "engine/expressions/KDBExprParser.h"

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"
#include "platform/locale/TextCodec.h"

TKDBExprParser::TKDBExprParser(TKDBLexer& lexer, TKDBExprCursor* cursor, bool caseInsensitive, bool partialKey)
    : FLexer(lexer), FCursor(cursor), FCaseInsensitive(caseInsensitive), FPartialKey(partialKey) {
  // Reads the first token so that FToken is valid before any rule runs; every rule tests FToken
  // rather than asking the lexer.
  ReadToken();
}

// ---- tokens

// Past the last token the current token is "none", placed at the last token of the command so
// that errors still point into the text.
void TKDBExprParser::ReadToken() {
  // GetCurrentToken fails once the cursor is past the last token. FToken then becomes the "none"
  // token, which HasToken reports as false and which no Is or IsWord test matches.
  if (FLexer.GetCurrentToken(FToken)) return;
  const TSQLCommand& command = FLexer.Command(FLexer.CurrentCommandNo());
  FToken = TToken{};
  // A command with no tokens leaves the position at the default values.
  if (!command.Tokens.empty()) {
    FToken.LineNum = command.Tokens.back().LineNum;
    FToken.ColumnNum = command.Tokens.back().ColumnNum;
  }
}

void TKDBExprParser::Advance() {
  // At the end of the command the lexer cursor is not moved, so repeated Advance calls keep
  // yielding the same "none" token.
  if (HasToken()) FLexer.SetCurrentTokenNo(Mark() + 1);
  ReadToken();
}

void TKDBExprParser::Restore(int32_t tokenNo) {
  // Re-reading after the jump keeps FToken in step with the lexer cursor, which every later test
  // relies on.
  FLexer.SetCurrentTokenNo(tokenNo);
  ReadToken();
}

void TKDBExprParser::Expect(TTokenType type, const TKDBErrorCode& error, std::string_view expected) {
  // The token is consumed only when it matches; otherwise the error carries the expected text, the
  // text found and the position.
  if (!Is(type)) RaiseTok(error, expected);
  Advance();
}

void TKDBExprParser::ExpectWord(TReservedWord word, const TKDBErrorCode& error, std::string_view expected) {
  if (!IsWord(word)) RaiseTok(error, expected);
  Advance();
}

void TKDBExprParser::RaiseFound(const TKDBErrorCode& error) const {
  throw EKDBException(error, {FToken.Text, FToken.LineNum, FToken.ColumnNum});
}

void TKDBExprParser::RaiseAt(const TKDBErrorCode& error) const {
  throw EKDBException(error, {FToken.LineNum, FToken.ColumnNum});
}

void TKDBExprParser::RaiseTok(const TKDBErrorCode& error, std::string_view expected) const {
  throw EKDBException(error, {expected, FToken.Text, FToken.LineNum, FToken.ColumnNum});
}

void TKDBExprParser::RaiseArg(const TKDBErrorCode& error, std::string_view name) const {
  throw EKDBException(error, {name, FToken.LineNum, FToken.ColumnNum});
}

void TKDBExprParser::RaiseStr(const TKDBErrorCode& error, std::string_view name) const {
  throw EKDBException(error, {name, FToken.Text, FToken.LineNum, FToken.ColumnNum});
}

// A SELECT in parentheses is a subquery, which only the SQL processor can read. (A bare
// SELECT is no value at all: the alternatives fail on it.)
void TKDBExprParser::RejectSubquery() {
  // Example: for "((SELECT" two parentheses are skipped and SELECT follows, so the error is
  // raised; for "(1, 2" the scan stops at 1 and nothing is raised.
  const int32_t start = Mark();
  while (Is(tktLeftParenthesis)) Advance();
  // Mark() > start requires at least one "(" to have been skipped, so a bare SELECT is left for
  // the alternatives to reject.
  const bool subquery = IsWord(rwSELECT) && Mark() > start;
  // The cursor always goes back, so the caller sees the "(" again when there is no subquery.
  Restore(start);
  if (subquery) RaiseAt(KDBErrSubqueryInExpression);
}

// ---- alternatives

TKDBExprNodePtr TKDBExprParser::Parse(TRule rule) {
  // The limit is checked before incrementing, so each nested Parse call counts as one level and
  // call 601 raises.
  if (FDepth >= MaxDepth) RaiseAt(KDBErrNestedTooDeeply);
  const int32_t start = Mark();
  ++FDepth;
  TKDBExprNodePtr node;
  // Any exception still restores FDepth before it propagates, so the depth count stays balanced.
  try {
    node = (this->*rule)();
  } catch (...) {
    --FDepth;
    throw;
  }
  --FDepth;
  // A rule that returns null may already have consumed tokens (B3 after NOT, Predicate after IS).
  // Restoring lets the caller try its next alternative from the same token.
  if (!node) Restore(start);
  return node;
}

TKDBExprNodePtr TKDBExprParser::ParseMemo(TMemoRule id, TRule rule) {
  // The key is the rule and its start token. Entries are only meaningful within one top-level
  // parse, which is why both entry points clear the map.
  const std::pair<int, int32_t> key(id, Mark());
  const auto found = FMemo.find(key);
  if (found != FMemo.end()) {
    // A remembered failure needs no Restore, because the lookup happens at the start token itself.
    if (!found->second.Tree) return nullptr;
    Restore(found->second.EndTokenNo);
    // The caller gets a clone, so it owns its tree and can move it into a parent while the memo
    // keeps its own copy.
    return found->second.Tree->Clone();
  }
  TKDBExprNodePtr node = Parse(rule);
  // When the rule failed, Parse has already restored the cursor, so the stored end token equals
  // the start token.
  FMemo[key] = TMemo{Mark(), node ? node->Clone() : nullptr};
  return node;
}

TKDBExprNodePtr TKDBExprParser::ParseBooleanExpression() {
  // Entries are keyed by token number, so results from an earlier expression must not be returned
  // for this one.
  FMemo.clear();
  return Parse(&TKDBExprParser::B1);
}

TKDBExprNodePtr TKDBExprParser::ParseValueExpression() {
  FMemo.clear();
  return ParseMemo(mrValue, &TKDBExprParser::V1);
}

// ---- boolean level

TKDBExprNodePtr TKDBExprParser::B1() {
  // OR binds loosest and builds left-nested binary nodes: a OR b OR c becomes OR(OR(a, b), c).
  TKDBExprNodePtr left = Parse(&TKDBExprParser::B2);
  if (!left) return nullptr;
  while (IsWord(rwOR)) {
    Advance();
    TKDBExprNodePtr right = Parse(&TKDBExprParser::B2);
    // Once OR has been consumed there is no backtracking; a missing right operand is an error.
    if (!right) RaiseFound(KDBErrBooleanExpectedAfterOr);
    auto node = Make<TKDBExprNodeBoolean>(doOR);
    node->AddChild(std::move(left));
    node->AddChild(std::move(right));
    left = std::move(node);
  }
  return left;
}

TKDBExprNodePtr TKDBExprParser::B2() {
  TKDBExprNodePtr first = Parse(&TKDBExprParser::B3);
  // A single operand without AND is returned unwrapped, so no one-child AND node is ever built.
  if (!first || !IsWord(rwAND)) return first;
  // AND is kept flat: a AND b AND c becomes one AND node with three children.
  auto node = Make<TKDBExprNodeBoolean>(doAND);
  node->AddChild(std::move(first));
  while (IsWord(rwAND)) {
    Advance();
    TKDBExprNodePtr next = Parse(&TKDBExprParser::B3);
    if (!next) RaiseFound(KDBErrBooleanExpectedAfterAnd);
    node->AddChild(std::move(next));
  }
  return node;
}

TKDBExprNodePtr TKDBExprParser::B3() {
  if (!IsWord(rwNOT)) return Parse(&TKDBExprParser::B4);
  Advance();
  TKDBExprNodePtr operand = Parse(&TKDBExprParser::B4);
  // Returning null lets Parse in the caller restore the NOT token as well.
  if (!operand) return nullptr;
  auto node = Make<TKDBExprNodeBoolean>(doNOT);
  node->AddChild(std::move(operand));
  return node;
}

TKDBExprNodePtr TKDBExprParser::B4() {
  TKDBExprNodePtr operand = Parse(&TKDBExprParser::B5);
  // IS here only introduces a truth value. IS [NOT] NULL has already been consumed by Predicate,
  // which returns null for anything else after IS, so B5 falls back to V2 and the IS reaches this
  // line.
  if (!operand || !IsWord(rwIS)) return operand;
  Advance();
  const bool negated = IsWord(rwNOT);
  if (negated) Advance();
  TKDBDataOperator op = doUNDEFINED;
  // IS TRUE and IS NOT FALSE give the operand unchanged. IS FALSE and IS NOT TRUE wrap it in NOT.
  // IS UNKNOWN and IS NOT UNKNOWN become IS NULL and IS NOT NULL.
  if (IsWord(rwTRUE)) op = negated ? doNOT : doUNDEFINED;
  else if (IsWord(rwFALSE)) op = negated ? doUNDEFINED : doNOT;
  else if (IsWord(rwUNKNOWN)) op = negated ? doISNOTNULL : doISNULL;
  else RaiseTok(KDBErrIsTruthValueExpected, "TRUE, FALSE or UNKNOWN");
  Advance();
  if (op == doUNDEFINED) return operand;
  auto node = Make<TKDBExprNodeBoolean>(op);
  node->AddChild(std::move(operand));
  return node;
}

// A predicate; else a parenthesized boolean expression; else a value standing as a
// condition (a logical field, a logical parameter).
TKDBExprNodePtr TKDBExprParser::B5() {
  // The predicate is tried first, so a parenthesized value followed by a comparison operator is
  // read as a comparison, not as a grouped boolean.
  if (TKDBExprNodePtr predicate = Parse(&TKDBExprParser::Predicate)) return predicate;
  if (Is(tktLeftParenthesis)) {
    const int32_t start = Mark();
    Advance();
    TKDBExprNodePtr inner = Parse(&TKDBExprParser::B1);
    // The parentheses count as a boolean group only when B1 stops exactly at ")". Otherwise the
    // cursor returns to the "(" and V2 gets its turn.
    if (inner && Is(tktRightParenthesis)) {
      Advance();
      return inner;
    }
    Restore(start);
  }
  return Parse(&TKDBExprParser::V2);
}

namespace {

TKDBDataOperator ComparisonOperator(const TToken& token) {
  // Comparison operators arrive as tktString tokens; any other token type yields doUNDEFINED, so
  // Predicate goes on to IS, NOT, LIKE, BETWEEN and IN.
  if (token.TokenType != tktString) return doUNDEFINED;
  if (token.Text == "=") return doEQ;
  if (token.Text == "<>") return doNE;
  if (token.Text == ">") return doGT;
  if (token.Text == "<") return doLT;
  if (token.Text == ">=") return doGE;
  if (token.Text == "<=") return doLE;
  return doUNDEFINED;
}

}  // namespace

// All predicates but the truth literal begin with a value; that value is read once and the
// token after it tells which predicate it is.
TKDBExprNodePtr TKDBExprParser::Predicate() {
  if (TKDBExprNodePtr truth = Parse(&TKDBExprParser::TruthLiteral)) return truth;
  if (IsWord(rwEXISTS)) RaiseAt(KDBErrSubqueryInExpression);
  TKDBExprNodePtr value = Parse(&TKDBExprParser::V2);
  if (!value) return nullptr;
  // The left value is parsed once; only the token after it chooses the predicate, so no value is
  // parsed twice.
  const TKDBDataOperator op = ComparisonOperator(FToken);
  if (op != doUNDEFINED) {
    Advance();
    // ALL, ANY and SOME after a comparison operator can only introduce a subquery.
    if (IsWord(rwALL) || IsWord(rwANY) || IsWord(rwSOME))
      RaiseAt(KDBErrSubqueryInExpression);
    TKDBExprNodePtr right = Parse(&TKDBExprParser::V2);
    // A missing right operand yields null, and Parse restores the cursor to the start of the whole
    // predicate.
    return right ? ComparisonOf(op, std::move(value), std::move(right)) : nullptr;
  }
  if (IsWord(rwIS)) {
    Advance();
    const bool negated = IsWord(rwNOT);
    if (negated) Advance();
    // For "x IS TRUE" this returns null; after the restore, B4 reads the IS TRUE part.
    if (!IsWord(rwNULL)) return nullptr;
    Advance();
    auto node = Make<TKDBExprNodeBoolean>(negated ? doISNOTNULL : doISNULL);
    node->AddChild(std::move(value));
    return node;
  }
  // This NOT belongs to the infix forms NOT LIKE, NOT BETWEEN and NOT IN. When none of them
  // follows, null is returned and the restore gives the NOT back.
  const bool negated = IsWord(rwNOT);
  if (negated) Advance();
  if (IsWord(rwLIKE)) return LikeOf(std::move(value), negated);
  if (IsWord(rwBETWEEN)) return BetweenOf(std::move(value), negated);
  if (IsWord(rwIN)) return InOf(std::move(value), negated);
  return nullptr;
}

namespace {

// Removes a trailing "*" from a string constant; true when there was one.
bool StripPartialMark(TKDBExprNode& node) {
  // Only non-null string constants can carry the partial mark; fields, numbers and NULL are left
  // alone.
  if (!IsStringConstNode(node) || node.Value.IsNull()) return false;
  if (node.Value.IsWideStringDataType()) {
    const std::u16string text = node.Value.AsWideString();
    if (text.back() != u'*') return false;
    node.Value.SetAsWideString(std::u16string_view(text).substr(0, text.size() - 1));
  } else {
    const std::string text = node.Value.AsAnsiString();
    if (text.back() != '*') return false;
    node.Value.SetAsAnsiString(std::string_view(text).substr(0, text.size() - 1));
  }
  return true;
}

bool IsNonNullConst(const TKDBExprNode& node) { return IsConstNode(node) && !node.Value.IsNull(); }

// Comparisons of a field with a text, date or NULL constant, and of a text constant with
// anything but a constant, use two-valued logic: NULL sorts before every value.
bool ThreeValueLogicOf(const TKDBExprNode& left, const TKDBExprNode& right) {
  // Both operand orders are checked. Examples: name = 'x' gives false, qty = 5 gives true, and 'a'
  // = 'b' gives true, because the other side is a non-null constant.
  for (const auto& [onePtr, otherPtr] : {std::make_pair(&left, &right), std::make_pair(&right, &left)}) {
    const TKDBExprNode& one = *onePtr;
    const TKDBExprNode& other = *otherPtr;
    if (IsFieldNode(one) && IsConstNode(other) &&
        (other.Value.IsNull() || other.Value.IsStringDataType() || other.Value.IsDateTimeDataType()))
      return false;
    if (IsStringConstNode(one) && !IsNonNullConst(other)) return false;
  }
  return true;
}

}  // namespace

TKDBExprNodePtr TKDBExprParser::ComparisonOf(TKDBDataOperator op, TKDBExprNodePtr left, TKDBExprNodePtr right) {
  bool partial = false;
  if (FPartialKey) {
    // The strip call comes before the ||, so the right side is stripped even when the left side
    // already had a mark.
    partial = StripPartialMark(*left);
    partial = StripPartialMark(*right) || partial;
  }
  if (op == doEQ || op == doNE) {
    for (const auto& [fieldPtr, constPtr] : {std::make_pair(&left, &right), std::make_pair(&right, &left)}) {
      const TKDBVariant& constant = (*constPtr)->Value;
      // Only a NULL constant typed as text or date turns a comparison into a null test; a NULL of
      // another type stays a comparison. The constant node is dropped.
      const bool nullText = IsConstNode(**constPtr) && constant.IsNull() &&
                            (constant.IsStringDataType() || constant.IsDateTimeDataType());
      if (!IsFieldNode(**fieldPtr) || !nullText) continue;
      // field = NULL becomes IS NULL and field <> NULL becomes IS NOT NULL; the left operand is
      // checked first as the field.
      auto node = Make<TKDBExprNodeBoolean>(op == doEQ ? doISNULL : doISNOTNULL);
      node->AddChild(std::move(*fieldPtr));
      return node;
    }
  }
  const bool threeValueLogic = ThreeValueLogicOf(*left, *right);
  auto node = Make<TKDBExprNodeComparison>(op, FCaseInsensitive, partial, threeValueLogic);
  node->AddChild(std::move(left));
  node->AddChild(std::move(right));
  return node;
}

namespace {

// A pattern of the form "prefix%" (at least one character before the only "%", no "_").
bool IsPrefixPattern(const TKDBVariant& pattern) {
  if (pattern.IsNull() || !pattern.IsStringDataType()) return false;
  const std::string text = pattern.AsAnsiString();
  // Examples: "ab%" qualifies; "%" fails the length test; "a%b%" fails because the first "%" is
  // not the last byte; "a_%" fails on the "_". The test reads the 8-bit text even when the value
  // holds wide text.
  return Utf8Length(text) >= 2 && text.find('%') == text.size() - 1 && text.find('_') == std::string::npos;
}

}  // namespace

TKDBExprNodePtr TKDBExprParser::LikeOf(TKDBExprNodePtr value, bool negated) {
  Advance();
  TKDBExprNodePtr pattern = Parse(&TKDBExprParser::V2);
  if (!pattern) return nullptr;
  if (IsWord(rwESCAPE)) {
    Advance();
    const std::string escape =
        Is(tktParameter) && FToken.ParamValue ? FToken.ParamValue->AsAnsiString() : FToken.Text;
    if (Utf8Length(escape) != 1)
      RaiseAt(KDBErrInvalidEscapeLength);
    Advance();
    // With ESCAPE the result is always a LIKE node, even when the pattern has the prefix form.
    auto node = Make<TKDBExprNodeBoolean>(negated ? doNOTLIKE : doLIKE, FCaseInsensitive);
    static_cast<TKDBExprNodeBoolean&>(*node).EscapeStr = escape;
    node->AddChild(std::move(value));
    node->AddChild(std::move(pattern));
    return node;
  }
  if (IsConstNode(*pattern) && IsPrefixPattern(pattern->Value)) {
    // LIKE 'abc%' is the prefix comparison = 'abc'.
    TKDBVariant& text = pattern->Value;
    if (text.IsWideStringDataType()) {
      const std::u16string wide = text.AsWideString();
      text.SetAsWideString(std::u16string_view(wide).substr(0, wide.size() - 1));
    } else {
      const std::string ansi = text.AsAnsiString();
      text.SetAsAnsiString(std::string_view(ansi).substr(0, ansi.size() - 1));
    }
    // 'abc%' becomes 'abc' with partialKey true, so the comparison matches on prefix. Three-valued
    // logic is off, and NOT LIKE becomes <>.
    auto node = Make<TKDBExprNodeComparison>(negated ? doNE : doEQ, FCaseInsensitive, true, false);
    node->AddChild(std::move(value));
    node->AddChild(std::move(pattern));
    return node;
  }
  auto node = Make<TKDBExprNodeBoolean>(negated ? doNOTLIKE : doLIKE, FCaseInsensitive);
  node->AddChild(std::move(value));
  node->AddChild(std::move(pattern));
  return node;
}

TKDBExprNodePtr TKDBExprParser::BetweenOf(TKDBExprNodePtr value, bool negated) {
  Advance();
  TKDBExprNodePtr low = Parse(&TKDBExprParser::V2);
  // The AND here belongs to BETWEEN. In "x BETWEEN 1 AND 5 AND y = 2" the first AND is consumed
  // here and the second is left for B2.
  if (!low || !IsWord(rwAND)) return nullptr;
  Advance();
  TKDBExprNodePtr high = Parse(&TKDBExprParser::V2);
  if (!high) return nullptr;
  auto node = Make<TKDBExprNodeBoolean>(negated ? doNOTBETWEEN : doBETWEEN);
  node->AddChild(std::move(value));
  node->AddChild(std::move(low));
  node->AddChild(std::move(high));
  return node;
}

// IN ( item [,] item ... ): every item must be a value expression (30604 otherwise, also for
// an empty list); the commas are optional.
TKDBExprNodePtr TKDBExprParser::InOf(TKDBExprNodePtr value, bool negated) {
  Advance();
  // Without "(" this is no IN list; returning null lets Parse restore the cursor.
  if (!Is(tktLeftParenthesis)) return nullptr;
  RejectSubquery();
  Advance();
  auto node = Make<TKDBExprNodeBoolean>(negated ? doNOTIN : doIN);
  node->AddChild(std::move(value));
  // The ChildCount() == 1 test forces at least one item, so "IN ()" tries to parse ")" as a value
  // and raises. At the end of the command the item parse fails too, so the loop cannot run
  // forever.
  while (!Is(tktRightParenthesis) || node->ChildCount() == 1) {
    TKDBExprNodePtr item = ParseMemo(mrValue, &TKDBExprParser::V1);
    if (!item) RaiseFound(KDBErrInListValueExpected);
    node->AddChild(std::move(item));
    // Commas are optional, so "IN (1 2 3)" gives the same three items as "IN (1, 2, 3)".
    if (Is(tktComma)) Advance();
  }
  // Consumes the closing ")" that ended the loop.
  Advance();
  return node;
}
