/*
 * The constructor runs the tokenizer on *this, which fills FCommands with one command per
 * ";"-separated statement. After that, the cursor of each command is reset and the command cursor
 * is placed before the first command. A parser calls GetNextCommand to step to a command, then
 * walks its tokens with GetCurrentToken, LookNextToken, GetNextToken, SetCurrentTokenNo and
 * GetNextSpecifiedToken. All of these act on the command at FCurrentCommandNo, so they may only be
 * called after GetNextCommand has returned true.
 */
#include "engine/expressions/KDBLexer.h"

#include <array>

#include "engine/base/KDBVariant.h"
#include "engine/expressions/KDBTokenizer.h"

TKDBLexer::TKDBLexer(std::string_view sqlScript, const TKDBSQLParams* sqlParams, bool noParams)
    : FSQL(sqlScript), FSQLParams(sqlParams), FNoParams(noParams) {
  TKDBTokenizer(*this).Run();
  // Each token cursor starts at 0, so GetCurrentToken on a fresh command returns its first token
  // and GetNextToken returns its second.
  for (auto& command : FCommands) command.CurrentTokenNo = 0;
  // -1 makes the first GetNextCommand land on command 0.
  FCurrentCommandNo = -1;
}

TKDBLexer::~TKDBLexer() = default;

// at() throws std::out_of_range when no command is current: -1 cast to size_t is far past any
// size, and so is a number at or past the count.
TSQLCommand& TKDBLexer::Current() { return FCommands.at(static_cast<size_t>(FCurrentCommandNo)); }
const TSQLCommand& TKDBLexer::Current() const { return FCommands.at(static_cast<size_t>(FCurrentCommandNo)); }

bool TKDBLexer::GetNextCommand() {
  // The cursor is incremented even past the last command. With "a b c; d" the calls return true,
  // true, false, and after the false one Current() throws.
  ++FCurrentCommandNo;
  return FCurrentCommandNo < NumCommands();
}

// On failure only TokenType is reset; the Text from an earlier token is left in place, unlike in
// LookNextToken.
bool TKDBLexer::GetCurrentToken(TToken& token) const {
  const TSQLCommand& command = Current();
  if (command.CurrentTokenNo >= 0 && command.CurrentTokenNo < command.NumTokens) {
    token = command.Tokens[static_cast<size_t>(command.CurrentTokenNo)];
    return true;
  }
  token.TokenType = tktNone;
  return false;
}

// Looks at the token after the cursor without moving the cursor.
bool TKDBLexer::LookNextToken(TToken& token) const {
  const TSQLCommand& command = Current();
  const int32_t next = command.CurrentTokenNo + 1;
  if (next >= 0 && next < command.NumTokens) {
    token = command.Tokens[static_cast<size_t>(next)];
    return true;
  }
  token.TokenType = tktNone;
  token.Text.clear();
  return false;
}

bool TKDBLexer::GetNextToken(TToken& token) {
  const bool found = LookNextToken(token);
  // The cursor advances even when there was no next token. With 3 tokens and the cursor at 2, it
  // moves to 3 and false is returned.
  ++Current().CurrentTokenNo;
  return found;
}

int32_t TKDBLexer::GetCurrentTokenNo() const { return Current().CurrentTokenNo; }

bool TKDBLexer::SetCurrentTokenNo(int32_t tokenNo, TToken& token) {
  // No range check is made here; GetCurrentToken reports a number outside 0..NumTokens-1 by
  // returning false with tktNone.
  Current().CurrentTokenNo = tokenNo;
  return GetCurrentToken(token);
}

bool TKDBLexer::SetCurrentTokenNo(int32_t tokenNo) {
  Current().CurrentTokenNo = tokenNo;
  // Only the upper bound is checked, so a negative number returns true.
  return tokenNo < Current().NumTokens;
}

// Skipped tokens are consumed. When no match is found, the cursor stops on the last token, because
// LookNextToken fails without advancing. In "a b c" from b, asking for tktComma leaves the cursor
// at 2.
bool TKDBLexer::GetNextSpecifiedToken(TToken& token, TTokenTypes tokenTypes) {
  while (LookNextToken(token)) {
    ++Current().CurrentTokenNo;
    if (tokenTypes.Contains(token.TokenType)) return true;
  }
  return false;
}

void TKDBLexer::AddCommand() {
  FCommands.emplace_back();
  // The new command becomes current, so the following AddToken calls go into it.
  FCurrentCommandNo = NumCommands() - 1;
}

void TKDBLexer::AddToken(const TToken& token) {
  TSQLCommand& command = Current();
  command.Tokens.push_back(token);
  command.NumTokens = static_cast<int32_t>(command.Tokens.size());
  // NumTokens is kept equal to Tokens.size(), and the cursor is left on the token just added.
  command.CurrentTokenNo = command.NumTokens - 1;
}

// Lines are joined with "\r\n". With details, each token text is followed by four lines (type,
// reserved word, line, column) and a blank line.
std::string TKDBLexer::Test(bool /*bGenerate*/, bool bShowDetails) const {
  std::string out = "Number of commands: " + std::to_string(NumCommands());
  for (size_t i = 0; i < FCommands.size(); ++i) {
    out += "\r\nCommand #" + std::to_string(i + 1) + ":\r\n";
    for (const TToken& token : FCommands[i].Tokens) {
      out += token.Text + "\r\n";
      if (!bShowDetails) continue;
      out += "Type = " + std::string(TokenTypeName(token.TokenType)) + "\r\n";
      out += token.ReservedWord == rwNone ? std::string("ReservedWord = None")
                                          : "ReservedWord = " + std::string(ReservedWordText(token.ReservedWord));
      out += "\r\nLine = " + std::to_string(token.LineNum) + "\r\n";
      out += "Column = " + std::to_string(token.ColumnNum) + "\r\n\r\n";
    }
  }
  return out;
}

bool IsReservedWord(const TToken& token, TReservedWord word) {
  return token.TokenType == tktReservedWord && (word == rwNone || token.ReservedWord == word);
}

std::string_view TokenTypeName(TTokenType type) {
  static constexpr std::array<std::string_view, 12> names = {
      "tktNone",  "tktString", "tktQuotedString", "tktBracketedString", "tktInt",   "tktFloat",
      "tktReservedWord", "tktParameter", "tktLeftParenthesis", "tktRightParenthesis", "tktComma", "tktDot"};
  // The 12 names follow the enum order. A value outside them falls back to "tktNone".
  return type < names.size() ? names[type] : "tktNone";
}
