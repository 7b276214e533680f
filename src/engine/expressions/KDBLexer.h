#pragma once
// The lexer of expression and statement texts: cuts a text into commands (at ";") and each
// command into tokens with their line and column. Parameters (":name", "?") are bound to their
// values while tokenizing. All the work happens in the constructor; a parser then walks the
// tokens of one command with a token cursor, looking ahead and stepping back.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/KDBConst.h"

class TKDBVariant;
class TKDBSQLParams;

enum TTokenType : uint8_t {
  tktNone = 0,
  tktString = 1,
  tktQuotedString = 2,
  tktBracketedString = 3,
  tktInt = 4,
  tktFloat = 5,
  tktReservedWord = 6,
  tktParameter = 7,
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

// A set of token types.
class TTokenTypes {
 public:
  constexpr TTokenTypes() = default;
  constexpr TTokenTypes(std::initializer_list<TTokenType> types) {
    for (auto t : types) FBits |= 1u << t;
  }
  constexpr bool Contains(TTokenType t) const { return (FBits >> t) & 1u; }

 private:
  uint32_t FBits = 0;
};

struct TToken {
  TTokenType TokenType = tktNone;
  TReservedWord ReservedWord = rwNone;
  std::string Text;
  // The bound value of a parameter token; owned by the lexer, null for other tokens.
  const TKDBVariant* ParamValue = nullptr;
  int32_t LineNum = 0;
  int32_t ColumnNum = 0;
};

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t NumTokens = 0;
  int32_t CurrentTokenNo = 0;
};

class TKDBLexer {
 public:
  // Tokenizes the whole text; errors of the text are raised from here. sqlParams is not owned
  // and may be null; with noParams ":" and "?" are not parameter marks.
  TKDBLexer(std::string_view sqlScript, const TKDBSQLParams* sqlParams = nullptr, bool noParams = false);
  ~TKDBLexer();
  TKDBLexer(const TKDBLexer&) = delete;
  TKDBLexer& operator=(const TKDBLexer&) = delete;

  int32_t NumCommands() const { return static_cast<int32_t>(FCommands.size()); }
  int32_t CurrentCommandNo() const { return FCurrentCommandNo; }
  const TSQLCommand& Command(int32_t no) const { return FCommands.at(static_cast<size_t>(no)); }

  bool GetNextCommand();
  bool GetCurrentToken(TToken& token) const;
  bool LookNextToken(TToken& token) const;
  bool GetNextToken(TToken& token);
  int32_t GetCurrentTokenNo() const;
  bool SetCurrentTokenNo(int32_t tokenNo, TToken& token);
  bool SetCurrentTokenNo(int32_t tokenNo);
  bool GetNextSpecifiedToken(TToken& token, TTokenTypes tokenTypes);

  // Building a token list by program.
  void AddCommand();
  void AddToken(const TToken& token);

  // A diagnostic listing of the commands and their tokens (bGenerate has no effect).
  std::string Test(bool bGenerate, bool bShowDetails) const;

 private:
  friend class TKDBTokenizer;
  TSQLCommand& Current();
  const TSQLCommand& Current() const;

  std::string FSQL;
  const TKDBSQLParams* FSQLParams;
  bool FNoParams;
  std::vector<TSQLCommand> FCommands;
  int32_t FCurrentCommandNo = -1;
  std::vector<std::unique_ptr<TKDBVariant>> FParamValues;
};

// The token is a reserved word, and either that word or any word when asked with rwNone.
bool IsReservedWord(const TToken& token, TReservedWord word);
std::string_view TokenTypeName(TTokenType type);
