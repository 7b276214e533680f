#pragma once
// The scanner behind TKDBLexer's constructor: one pass over the text that fills the lexer's
// commands and tokens.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expressions/KDBLexer.h"

class TKDBTokenizer {
 public:
  explicit TKDBTokenizer(TKDBLexer& lexer) : FLexer(lexer), FText(lexer.FSQL) {}
  void Run();

 private:
  struct TPosition {
    int32_t Line = 0;
    int32_t Column = 0;
  };

  char CharAt(size_t pos) const { return pos < FText.size() ? FText[pos] : ' '; }
  void Advance();  // moves past the current character, counting lines and columns
  void SkipLineComment();
  void SkipBlockComment();
  bool StartsNewToken(char c) const;
  void AppendToOpenToken(char c);
  void StartToken(char c);
  void ReadDelimitedToken(char closing, bool backquoted, std::string text = {});
  void StartPlainToken(char c);
  void FinishToken();
  void BindParameter(TToken& token);
  void EndCommand();
  TToken& OpenToken();

  TKDBLexer& FLexer;
  std::string_view FText;
  size_t FPos = 0;
  TPosition FHere{1, 1};
  bool FCommandOpen = false;
  bool FTokenOpen = false;
  bool FOpenTokenDelimited = false;  // backquoted: never a parameter or a reserved word
  int32_t FDepth = 0;
  TPosition FLastLeftParenthesis;
  TPosition FLastRightParenthesis;
  TPosition FQuoteStart;
  bool FUnterminated = false;
  int32_t FQuestionMarks = 0;
  char FPrevious = ' ';
};
