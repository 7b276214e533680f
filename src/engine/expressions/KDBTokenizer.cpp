/*
 * Cuts SQL text into commands of tokens, each command ending at a semicolon or at the end of the
 * text. Run walks the text one character at a time: StartsNewToken decides from the open token's
 * type where a token ends, and StartToken opens a token (and a command when none is open).
 * FinishToken sets the final type, turning words into reserved words or into parameters bound to a
 * copy of their value. FPos and FHere (line and column) advance together through Advance, except
 * where the comment skippers move them directly. EndCommand raises for unbalanced parentheses or
 * an unterminated quoted text.
 */
#include "engine/expressions/KDBTokenizer.h"

#include <string>

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"
#include "platform/locale/TextCodec.h"

namespace {

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Signs count as part of a number so that an exponent such as 1E-5 stays one number.
bool IsNumberCharacter(char c) { return IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-'; }

}  // namespace

void TKDBTokenizer::Run() {
  while (FPos < FText.size()) {
    const char c = FText[FPos];
    const char next = CharAt(FPos + 1);
    if (c == ';') {
      // The semicolon itself becomes no token.
      EndCommand();
      Advance();
    } else if (c == '-' && next == '-') {
      SkipLineComment();
    } else if (c == '/' && next == '*') {
      SkipBlockComment();
    } else {
      const bool starts = StartsNewToken(c);
      // Whitespace, or a character that begins a new token, closes the token being built.
      if (FTokenOpen && (IsWhitespace(c) || starts)) FinishToken();
      if (starts) {
        // StartToken moves past the character itself.
        StartToken(c);
      } else {
        if (FTokenOpen && !IsWhitespace(c)) AppendToOpenToken(c);
        Advance();
      }
      // Kept for StartsNewToken, where a sign right after E or e continues a number.
      FPrevious = c;
    }
  }
  // Text with no final semicolon still closes its last command and gets that command's checks.
  EndCommand();
}

// Columns count characters: the continuation bytes of a UTF-8 sequence add nothing.
void TKDBTokenizer::Advance() {
  // Example: 'č' is two bytes, the second a continuation byte, so the column grows by one; '\r'
  // adds nothing.
  const auto c = static_cast<unsigned char>(FText[FPos]);
  if (c == '\n') {
    ++FHere.Line;
    FHere.Column = 1;
  } else if (c != '\r' && (c & 0xC0) != 0x80) {
    ++FHere.Column;
  }
  ++FPos;
}

// A comment also ends the token before it: "a--x" LF "b" are two words, not "ab".
void TKDBTokenizer::SkipLineComment() {
  if (FTokenOpen) FinishToken();
  // The line is counted up front because the loop below moves FPos without Advance and eats the
  // newline as well.
  ++FHere.Line;
  FHere.Column = 1;
  while (FPos < FText.size() && FText[FPos++] != '\n') {
  }
}

void TKDBTokenizer::SkipBlockComment() {
  if (FTokenOpen) FinishToken();
  FPos += 2;
  FHere.Column += 2;
  while (FPos < FText.size()) {
    if (FText[FPos] == '*' && CharAt(FPos + 1) == '/') {
      FPos += 2;
      FHere.Column += 2;
      return;
    }
    if (FText[FPos] == '/' && CharAt(FPos + 1) == '*') {
      FPos += 2;
      FHere.Column += 2;
      continue;
    }
    Advance();
  }
}

bool TKDBTokenizer::StartsNewToken(char c) const {
  // Outside a token, any non-whitespace character starts one.
  if (!FTokenOpen) return !IsWhitespace(c);
  switch (c) {
    case '>': case '<': case '=': case '(': case ')': case ',': case '/': case '*': case ':': case '?': case '|':
      return true;
    default:
      break;
  }
  const TTokenType open = FLexer.FCommands.back().Tokens.back().TokenType;
  // A dot continues an integer, as in 1.5, but splits a name such as t.col.
  if (c == '.') return open != tktInt;
  // After a lone dot, a digit continues the token (.5) and anything else starts a new one.
  if (open == tktDot) return !IsDigit(c) && c != ' ';
  if (c == '+' || c == '-') {
    // A sign continues an integer only right after E or e, so 1E-5 is one token and 1-5 is three.
    if (open == tktInt) return FPrevious != 'E' && FPrevious != 'e';
    return open == tktString;
  }
  return false;
}

void TKDBTokenizer::AppendToOpenToken(char c) {
  TToken& token = OpenToken();
  // Example: '12x' raises at the x, reporting the whole UTF-8 character with its line and column.
  if ((token.TokenType == tktInt || token.TokenType == tktFloat) && !IsNumberCharacter(c)) {
    const std::string_view symbol = FText.substr(FPos, Utf8PrefixBytes(FText.substr(FPos), 1));
    throw EKDBException(KDBErrInvalidNumericSymbol, {symbol, FHere.Line, FHere.Column});
  }
  // .5 becomes an integer here, and a float once FinishToken sees the dot.
  if (token.TokenType == tktDot && IsDigit(c)) token.TokenType = tktInt;
  token.Text += c;
}

void TKDBTokenizer::StartToken(char c) {
  if (!FCommandOpen) {
    FLexer.FCommands.emplace_back();
    FCommandOpen = true;
    // Parenthesis depth is checked per command, so it starts again at zero.
    FDepth = 0;
  }
  TToken token;
  token.Text = std::string(1, c);
  token.LineNum = FHere.Line;
  token.ColumnNum = FHere.Column;
  FLexer.FCommands.back().Tokens.push_back(std::move(token));
  FTokenOpen = true;
  // Only backquoted text sets this flag, which keeps such text out of the parameter and reserved
  // word checks in FinishToken.
  FOpenTokenDelimited = false;

  const char next = CharAt(FPos + 1);
  if (c == '\'' || c == '"') {
    OpenToken().TokenType = tktQuotedString;
    ReadDelimitedToken(c, false);
  } else if (c == '[') {
    OpenToken().TokenType = tktBracketedString;
    ReadDelimitedToken(']', false);
  } else if (c == '`') {
    OpenToken().TokenType = tktString;
    FOpenTokenDelimited = true;
    ReadDelimitedToken('`', true);
  } else if (c == ':' && (next == '\'' || next == '"' || next == '[')) {
    // A colon before a quote or bracket names a parameter whose name may hold spaces, so :'my
    // param' binds the parameter named my param.
    OpenToken().TokenType = tktString;
    Advance();  // the colon stays as the first character of the text
    ReadDelimitedToken(next == '[' ? ']' : next, false, ":");
  } else {
    StartPlainToken(c);
  }
}

// The text between the delimiters: a doubled closing character stands for one; inside
// backquotes a backslash drops itself and the next character is taken as it is, unless it
// is the closing character, which still ends the token.
void TKDBTokenizer::ReadDelimitedToken(char closing, bool backquoted, std::string text) {
  // The start position is kept for the error EndCommand raises when no closing character comes.
  FQuoteStart = {OpenToken().LineNum, OpenToken().ColumnNum};
  FUnterminated = true;
  Advance();  // the opening delimiter
  while (FPos < FText.size()) {
    char c = FText[FPos];
    if (backquoted && c == '\\') {
      Advance();
      if (FPos >= FText.size()) break;
      c = FText[FPos];
      if (c != closing) {
        text += c;
        Advance();
        continue;
      }
    }
    if (c == closing) {
      Advance();
      // Example: 'it''s' gives it's; the bound check keeps a closing character at the very end of
      // the text from counting as doubled.
      if (CharAt(FPos) == closing && FPos < FText.size()) {
        text += closing;
        Advance();
        continue;
      }
      FUnterminated = false;
      break;
    }
    text += c;
    Advance();
  }
  OpenToken().Text = std::move(text);
  FinishToken();
}

void TKDBTokenizer::StartPlainToken(char c) {
  TToken& token = OpenToken();
  const char next = CharAt(FPos + 1);
  // Moves past c here; next was read before the move.
  Advance();
  switch (c) {
    case '(':
      token.TokenType = tktLeftParenthesis;
      ++FDepth;
      // The last position of each kind of parenthesis is what EndCommand reports.
      FLastLeftParenthesis = {token.LineNum, token.ColumnNum};
      FinishToken();
      return;
    case ')':
      token.TokenType = tktRightParenthesis;
      --FDepth;
      FLastRightParenthesis = {token.LineNum, token.ColumnNum};
      FinishToken();
      return;
    case ',':
      token.TokenType = tktComma;
      FinishToken();
      return;
    case '.':
      token.TokenType = tktDot;
      // Left open so that digits may follow.
      return;
    default:
      break;
  }
  token.TokenType = IsDigit(c) ? tktInt : tktString;
  // The two-character operators are ||, <=, <> and >=.
  const bool takesNext = (c == '|' && next == '|') || (c == '<' && (next == '=' || next == '>')) ||
                         (c == '>' && next == '=');
  if (takesNext) {
    token.Text += next;
    Advance();
  }
  // Operators close at once, so '-5' is the two tokens - and 5, while ':' and '?' stay open to
  // collect a parameter name.
  if (takesNext || c == '-' || c == '+' || c == '*' || c == '/' || c == '=' || c == '|' || c == '<' || c == '>') {
    FinishToken();
  }
}

void TKDBTokenizer::FinishToken() {
  TToken& token = OpenToken();
  FTokenOpen = false;
  // Example: 15 stays an integer, while 1.5 and 1E5 become floats.
  if (token.TokenType == tktInt && token.Text.find_first_of(".Ee") != std::string::npos) {
    token.TokenType = tktFloat;
  }
  // Quoted, bracketed and backquoted texts and punctuation keep the type already set.
  if (token.TokenType != tktString || FOpenTokenDelimited) return;
  // With FNoParams set, :x stays an ordinary word.
  if (!FLexer.FNoParams && !token.Text.empty() && (token.Text[0] == ':' || token.Text[0] == '?')) {
    BindParameter(token);
    return;
  }
  const int word = ReservedWordOf(token.Text);
  if (word >= 0) {
    token.TokenType = tktReservedWord;
    token.ReservedWord = static_cast<TReservedWord>(word);
  }
}

void TKDBTokenizer::BindParameter(TToken& token) {
  token.TokenType = tktParameter;
  const TKDBSQLParam* param = nullptr;
  if (token.Text[0] == ':') {
    token.Text.erase(0, 1);
    if (FLexer.FSQLParams) param = FLexer.FSQLParams->GetParamByName(token.Text);
  } else {
    // Question marks are numbered in order from one: the third is named Param3 and takes the item
    // at index 2.
    const int32_t index = FQuestionMarks++;
    token.Text = "Param" + std::to_string(FQuestionMarks);
    if (FLexer.FSQLParams && index < FLexer.FSQLParams->Count()) param = &FLexer.FSQLParams->Items(index);
  }
  // Raised when no parameter list is set, or when the list has no such name or position.
  if (!param) throw EKDBException(KDBErrParameterValueNotFound, {token.Text});
  auto value = std::make_unique<TKDBVariant>();
  value->Assign(*param, true);
  token.ParamValue = value.get();
  // The lexer owns the copy, so the token's pointer stays valid as long as the lexer does.
  FLexer.FParamValues.push_back(std::move(value));
}

void TKDBTokenizer::EndCommand() {
  // The open token is finished first so that its type is set before the command's count is taken.
  if (FTokenOpen) FinishToken();
  // Nothing to check when no token came since the last command, as with ';;'.
  if (!FCommandOpen) return;
  FCommandOpen = false;
  TSQLCommand& command = FLexer.FCommands.back();
  command.NumTokens = static_cast<int32_t>(command.Tokens.size());
  // The checks run in order, so only the first problem found is raised: missing parentheses, then
  // a surplus one, then an unterminated text.
  if (FDepth > 0) {
    throw EKDBException(KDBErrMissingCloseParen, {FLastLeftParenthesis.Line, FLastLeftParenthesis.Column});
  }
  if (FDepth < 0) {
    throw EKDBException(KDBErrUnexpectedCloseParen, {FLastRightParenthesis.Line, FLastRightParenthesis.Column});
  }
  if (FUnterminated) {
    throw EKDBException(KDBErrUnterminatedString, {FQuoteStart.Line, FQuoteStart.Column});
  }
}

// The token being built is the last token of the last command.
TToken& TKDBTokenizer::OpenToken() { return FLexer.FCommands.back().Tokens.back(); }
