#pragma once
// The recursive-descent parser behind TKDBExpression. It reads the tokens of the lexer's
// current command and tries alternatives one after the other: before each it remembers the
// token cursor and, when the alternative does not match, frees what it built and puts the
// cursor back. A construct that has clearly begun (CAST (, a function word, CASE) raises an
// error at the offending token instead.
//
// Value expressions already parsed at a token are remembered (their tree is cloned on the
// next request), so nested parentheses cost linear time however the alternatives fail.
// Nesting deeper than MaxDepth rule levels raises 30607.

#include <map>
#include <string_view>
#include <utility>

#include "engine/base/KDBErrorCodes.h"
#include "engine/expressions/KDBExprNode.h"
#include "engine/expressions/KDBLexer.h"

class TKDBExprCursor;

class TKDBExprParser {
 public:
  // The lexer must be positioned on a command.
  TKDBExprParser(TKDBLexer& lexer, TKDBExprCursor* cursor, bool caseInsensitive, bool partialKey);

  // False at the end of the command.
  bool HasToken() const { return FToken.TokenType != tktNone; }
  const TToken& Token() const { return FToken; }
  // One boolean expression; null when none starts at the current token.
  TKDBExprNodePtr ParseBooleanExpression();
  // One value expression; null when none starts at the current token.
  TKDBExprNodePtr ParseValueExpression();
  // Raises Error with the current token's text and its position (RaiseFound), or with the
  // position alone (RaiseAt).
  [[noreturn]] void RaiseFound(const TKDBErrorCode& error) const;
  [[noreturn]] void RaiseAt(const TKDBErrorCode& error) const;

  static constexpr int MaxDepth = 600;

 private:
  using TRule = TKDBExprNodePtr (TKDBExprParser::*)();
  enum TMemoRule { mrValue, mrString };
  struct TMemo {
    int32_t EndTokenNo = 0;
    TKDBExprNodePtr Tree;  // null: the rule failed at the token
  };

  // ---- tokens
  void ReadToken();
  void Advance();
  int32_t Mark() const { return FLexer.GetCurrentTokenNo(); }
  void Restore(int32_t tokenNo);
  bool IsWord(TReservedWord word) const { return IsReservedWord(FToken, word); }
  bool IsOp(std::string_view text) const { return FToken.TokenType == tktString && FToken.Text == text; }
  bool Is(TTokenType type) const { return FToken.TokenType == type; }
  // Error is one whose text names the expected token (Expect, RaiseTok), the function whose
  // argument is missing (RaiseArg) or the function whose string argument is missing (RaiseStr).
  void Expect(TTokenType type, const TKDBErrorCode& error, std::string_view expected);
  void ExpectWord(TReservedWord word, const TKDBErrorCode& error, std::string_view expected);
  [[noreturn]] void RaiseTok(const TKDBErrorCode& error, std::string_view expected) const;
  [[noreturn]] void RaiseArg(const TKDBErrorCode& error, std::string_view name) const;
  [[noreturn]] void RaiseStr(const TKDBErrorCode& error, std::string_view name) const;
  void RejectSubquery();

  // ---- alternatives
  TKDBExprNodePtr Parse(TRule rule);
  TKDBExprNodePtr ParseMemo(TMemoRule id, TRule rule);
  template <typename TNode, typename... TArgs>
  static TKDBExprNodePtr Make(TArgs&&... args) {
    return std::make_unique<TNode>(std::forward<TArgs>(args)...);
  }

  // ---- boolean level
  TKDBExprNodePtr B1();
  TKDBExprNodePtr B2();
  TKDBExprNodePtr B3();
  TKDBExprNodePtr B4();
  TKDBExprNodePtr B5();
  TKDBExprNodePtr Predicate();
  TKDBExprNodePtr ComparisonOf(TKDBDataOperator op, TKDBExprNodePtr left, TKDBExprNodePtr right);
  TKDBExprNodePtr LikeOf(TKDBExprNodePtr value, bool negated);
  TKDBExprNodePtr BetweenOf(TKDBExprNodePtr value, bool negated);
  TKDBExprNodePtr InOf(TKDBExprNodePtr value, bool negated);

  // ---- values
  TKDBExprNodePtr V2();
  TKDBExprNodePtr V1();
  TKDBExprNodePtr N1();
  TKDBExprNodePtr N2();
  TKDBExprNodePtr N3();
  TKDBExprNodePtr N4();
  TKDBExprNodePtr Q();
  TKDBExprNodePtr S1();
  TKDBExprNodePtr S2();
  TKDBExprNodePtr D1();
  TKDBExprNodePtr D2();
  TKDBExprNodePtr DateOperand();
  TKDBExprNodePtr TextDateDifference();
  TKDBExprNodePtr FieldReference();
  TKDBExprNodePtr ParenthesizedValue();

  // ---- literals
  TKDBExprNodePtr Literal();
  TKDBExprNodePtr TruthLiteral();
  TKDBExprNodePtr NullLiteral();
  TKDBExprNodePtr NumberLiteral();
  TKDBExprNodePtr QuotedLiteral();
  TKDBExprNodePtr DateTimeLiteral();

  // ---- functions
  TKDBExprNodePtr Function();
  TKDBExprNodePtr NumericFunction(TKDBDataOperator op);
  TKDBExprNodePtr PowerFunction();
  TKDBExprNodePtr RoundFunction();
  TKDBExprNodePtr PosFunction();
  TKDBExprNodePtr ExtractFunction();
  TKDBExprNodePtr LengthFunction();
  TKDBExprNodePtr LastAutoincFunction();
  TKDBExprNodePtr StringFunction();
  TKDBExprNodePtr SubstringFunction();
  TKDBExprNodePtr ToStringFunction();
  TKDBExprNodePtr ToDateFunction();
  TKDBExprNodePtr MimeToBin();
  TKDBExprNodePtr Aggregate();
  TKDBExprNodePtr CaseOrCoalesce();
  TKDBExprNodePtr Coalesce();
  TKDBExprNodePtr SimpleCase();
  TKDBExprNodePtr SearchedCase();
  TKDBExprNodePtr FinishCase(std::vector<TKDBExprNodePtr> parts, bool simple, const TKDBErrorCode& elseMissing,
                             const TKDBErrorCode& endMissing);
  TKDBExprNodePtr Cast();

  TKDBLexer& FLexer;
  TKDBExprCursor* FCursor;
  bool FCaseInsensitive;
  bool FPartialKey;
  TToken FToken;
  int FDepth = 0;
  std::map<std::pair<int, int32_t>, TMemo> FMemo;
};
