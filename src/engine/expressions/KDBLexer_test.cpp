/*
 * The tests run lexers over literal texts and check token types and texts, reserved-word
 * recognition, splitting into commands, line and column positions, error codes and messages,
 * parameter binding and the token cursor. Tokenize and ExpectTokens reduce every token to a (type,
 * text) pair. This means quoted and bracketed tokens are compared by their texts after the quotes
 * or brackets are removed.
 */
#include "engine/expressions/KDBLexer.h"

#include <gtest/gtest.h>

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"

namespace {

// One expected token, compared by type and text only.
struct TExpectedToken {
  TTokenType Type;
  std::string Text;
};

// The tokens of every command, as (type, text) pairs.
std::vector<std::vector<TExpectedToken>> Tokenize(std::string_view text) {
  // No parameters are passed, so any ":" or "?" parameter mark in a text must raise an error.
  TKDBLexer lexer(text);
  std::vector<std::vector<TExpectedToken>> commands;
  for (int32_t c = 0; c < lexer.NumCommands(); ++c) {
    commands.emplace_back();
    // Command(c) reads by index and does not touch the command or token cursors.
    for (const TToken& t : lexer.Command(c).Tokens) commands.back().push_back({t.TokenType, t.Text});
  }
  return commands;
}

void ExpectTokens(std::string_view text, const std::vector<TExpectedToken>& expected) {
  auto commands = Tokenize(text);
  // The ASSERTs end the helper before indexing when the command or token count differs.
  ASSERT_EQ(commands.size(), 1u) << text;
  ASSERT_EQ(commands[0].size(), expected.size()) << text;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(commands[0][i].Type, expected[i].Type) << text << " token " << i;
    EXPECT_EQ(commands[0][i].Text, expected[i].Text) << text << " token " << i;
  }
}

TEST(KDBLexer, TokenKindsOfTypicalTexts) {
  // Comparison operators come out as tktString. The quoted dates lose their quotes, and AND is a
  // reserved word.
  ExpectTokens("DS >= '01.02.2013' AND DS <= '28.02.2013'",
               {{tktString, "DS"}, {tktString, ">="}, {tktQuotedString, "01.02.2013"}, {tktReservedWord, "AND"},
                {tktString, "DS"}, {tktString, "<="}, {tktQuotedString, "28.02.2013"}});
  // The brackets keep the inner space and are dropped from the text.
  ExpectTokens("[Počet Ks] > 1.5e3", {{tktBracketedString, "Počet Ks"}, {tktString, ">"}, {tktFloat, "1.5e3"}});
  ExpectTokens("Název = 'abc'", {{tktString, "Název"}, {tktString, "="}, {tktQuotedString, "abc"}});
  ExpectTokens("Číslo_faktury='F-17'", {{tktString, "Číslo_faktury"}, {tktString, "="}, {tktQuotedString, "F-17"}});
  ExpectTokens("T.Name", {{tktString, "T"}, {tktDot, "."}, {tktString, "Name"}});
  ExpectTokens("a||b", {{tktString, "a"}, {tktString, "||"}, {tktString, "b"}});
  ExpectTokens("a<>b", {{tktString, "a"}, {tktString, "<>"}, {tktString, "b"}});
  ExpectTokens("f(x, 1)", {{tktString, "f"}, {tktLeftParenthesis, "("}, {tktString, "x"}, {tktComma, ","},
                           {tktInt, "1"}, {tktRightParenthesis, ")"}});
}

TEST(KDBLexer, Numbers) {
  ExpectTokens("1e5", {{tktFloat, "1e5"}});
  ExpectTokens(".5", {{tktFloat, ".5"}});
  // The numeral is taken as one float token without any check on how many dots it has.
  ExpectTokens("1.2.3", {{tktFloat, "1.2.3"}});
  ExpectTokens("42", {{tktInt, "42"}});
  ExpectTokens("x-1", {{tktString, "x"}, {tktString, "-"}, {tktInt, "1"}});
  ExpectTokens("1-1", {{tktInt, "1"}, {tktString, "-"}, {tktInt, "1"}});
  // A sign directly after "e" belongs to the exponent, while in "1-1" and "1+5" the sign is a
  // token of its own.
  ExpectTokens("1e-1", {{tktFloat, "1e-1"}});
  ExpectTokens("1e+5", {{tktFloat, "1e+5"}});
  ExpectTokens("1+5", {{tktInt, "1"}, {tktString, "+"}, {tktInt, "5"}});
}

TEST(KDBLexer, QuotedTexts) {
  // A doubled quote stands for one quote inside the text.
  ExpectTokens("'It''s'", {{tktQuotedString, "It's"}});
  ExpectTokens("\"a\"\"b\"", {{tktQuotedString, "a\"b"}});
  ExpectTokens("[a]]b]", {{tktBracketedString, "a]b"}});
  // A backquoted word is tktString. A backslash is dropped and the character after it is kept, so
  // `a\xb` gives "axb".
  ExpectTokens("`a\\xb`", {{tktString, "axb"}});
  ExpectTokens("`a\\`", {{tktString, "a"}});  // the backquote still ends the token
  ExpectTokens("`a``b`", {{tktString, "a`b"}});
  // A semicolon or a line break inside quotes neither splits the command nor ends the token.
  ExpectTokens("'a;b'", {{tktQuotedString, "a;b"}});
  ExpectTokens("'two\nlines'", {{tktQuotedString, "two\nlines"}});
}

TEST(KDBLexer, ReservedWordsOnlyWhenBare) {
  // Reserved words are matched regardless of case and only when bare. Bracketed or backquoted
  // words stay plain, and "selection" does not match by prefix.
  TKDBLexer lexer("Select [select] `SELECT` absolute rnDUp selection");
  const auto& tokens = lexer.Command(0).Tokens;
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0].TokenType, tktReservedWord);
  EXPECT_EQ(tokens[0].ReservedWord, rwSELECT);
  EXPECT_EQ(tokens[1].TokenType, tktBracketedString);
  EXPECT_EQ(tokens[1].ReservedWord, rwNone);
  EXPECT_EQ(tokens[2].TokenType, tktString);
  EXPECT_EQ(tokens[2].ReservedWord, rwNone);
  EXPECT_EQ(tokens[3].ReservedWord, rwABSOLUTE);
  EXPECT_EQ(tokens[4].ReservedWord, rwRNDUP);
  EXPECT_EQ(tokens[5].TokenType, tktString);
  EXPECT_TRUE(IsReservedWord(tokens[0], rwNone));
  EXPECT_FALSE(IsReservedWord(tokens[0], rwFROM));
}

TEST(KDBLexer, ReservedWordTable) {
  // ReservedWordOf gives the word's number, ignoring case, and -1 for an unknown word. "end-exec"
  // maps to rwEND_EXEC. rwNone, 292, is one past RNDUP at 291.
  EXPECT_EQ(ReservedWordOf("ABSOLUTE"), 0);
  EXPECT_EQ(ReservedWordOf("end-exec"), rwEND_EXEC);
  EXPECT_EQ(ReservedWordOf("LastAutoInc"), rwLAST_AUTOINC);
  EXPECT_EQ(ReservedWordOf("RNDUP"), 291);
  EXPECT_EQ(ReservedWordOf("DS"), -1);
  EXPECT_EQ(ReservedWordText(rwTODATE), "TODATE");
  EXPECT_EQ(ReservedWordName(rwEND_EXEC), "rwEND_EXEC");
  EXPECT_EQ(ReservedWordName(rwNone), "rwNone");
  EXPECT_EQ(static_cast<int>(rwNone), 292);
}

TEST(KDBLexer, CommandsSplitAtSemicolons) {
  // Texts with only blanks, semicolons or comments give no commands at all.
  for (const char* empty : {"", "   ", ";;", "-- only a comment", "/* block */ ; \n"}) {
    EXPECT_EQ(TKDBLexer(empty).NumCommands(), 0) << empty;
  }
  EXPECT_EQ(Tokenize("a;b").size(), 2u);
  // An empty command between ";;" is dropped, and a trailing ";" adds no empty command.
  EXPECT_EQ(Tokenize("a;;b").size(), 2u);
  auto commands = Tokenize("a;");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].size(), 1u);
}

TEST(KDBLexer, LinesAndColumns) {
  TKDBLexer lexer("a -- note\n  b /* x\ny */ c\r\n(d)");
  const auto& t = lexer.Command(0).Tokens;
  ASSERT_EQ(t.size(), 6u);
  std::vector<std::tuple<std::string, int, int>> expected = {
      {"a", 1, 1}, {"b", 2, 3}, {"c", 3, 6}, {"(", 4, 1}, {"d", 4, 2}, {")", 4, 3}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t[i].Text, std::get<0>(expected[i]));
    EXPECT_EQ(t[i].LineNum, std::get<1>(expected[i])) << t[i].Text;
    EXPECT_EQ(t[i].ColumnNum, std::get<2>(expected[i])) << t[i].Text;
  }
}

TEST(KDBLexer, CommentsEndTheWordBeforeThem) {
  // A comment ends the word or number right before it.
  ExpectTokens("a--x\nb", {{tktString, "a"}, {tktString, "b"}});
  ExpectTokens("1/*x*/2", {{tktInt, "1"}, {tktInt, "2"}});
}

TEST(KDBLexer, Errors) {
  struct TCase {
    const char* Text;
    int32_t Code;
    const char* Message;
  };
  // Columns count characters, not UTF-8 bytes: in "Název = 'O", the quote is the 9th character. A
  // missing ")" is reported at its "(", an unterminated string at its opening mark, and a "?" is
  // named by its position, as Param1.
  const std::vector<TCase> cases = {
      {"(a", 30059, "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
      {"a)", 30060, "Unexpected symbol ')' found at line 1, column 2 - Native error: 30060"},
      {"'abc", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
      {"x = [abc", 30061, "Unterminated string at line 1, column 5 - Native error: 30061"},
      {"Název = 'O", 30061, "Unterminated string at line 1, column 9 - Native error: 30061"},
      {"Žluť = 1ž", 30062, "Invalid numeric symbol 'ž' at line 1, column 9 - Native error: 30062"},
      {"12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062"},
      {"Název = :jmeno", 30358, "Value for parameter 'jmeno' not found - Native error: 30358"},
      {"x = ?", 30358, "Value for parameter 'Param1' not found - Native error: 30358"},
      {"ok;\n  (b", 30059, "Missing symbol ')' at line 2, column 3 - Native error: 30059"},
  };
  for (const auto& c : cases) {
    try {
      // Each text must throw an EKDBException from the constructor; ADD_FAILURE is reached only
      // when none is thrown.
      TKDBLexer lexer(c.Text);
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), c.Code) << c.Text;
      EXPECT_STREQ(e.what(), c.Message) << c.Text;
    }
  }
}

TEST(KDBLexer, ParametersAreBoundToCopiesOfTheirValues) {
  TKDBSQLParams params;
  TKDBSQLParam& pieces = params.AddCreated();  // "?" takes the parameters by position
  pieces.SetAsInteger(7);
  TKDBSQLParam& code = params.AddCreated();
  code.Name = "Kod";
  code.SetAsAnsiString("8594001234567");

  // The tokens are Ks > ? AND EAN = :kod OR x = :"kod", 11 in all. ":kod" finds the parameter
  // named "Kod", and a quoted name gives the same text, kod.
  TKDBLexer lexer("Ks > ? AND EAN = :kod OR x = :\"kod\"", &params);
  const auto& t = lexer.Command(0).Tokens;
  ASSERT_EQ(t.size(), 11u);
  EXPECT_EQ(t[2].TokenType, tktParameter);
  EXPECT_EQ(t[2].Text, "Param1");
  ASSERT_NE(t[2].ParamValue, nullptr);
  EXPECT_EQ(t[2].ParamValue->AsInteger(), 7);
  EXPECT_EQ(t[6].TokenType, tktParameter);
  EXPECT_EQ(t[6].Text, "kod");
  EXPECT_EQ(t[6].ParamValue->AsAnsiString(), "8594001234567");
  EXPECT_EQ(t[10].TokenType, tktParameter);
  EXPECT_EQ(t[10].Text, "kod");
  EXPECT_EQ(t[4].ParamValue, nullptr);

  // Changing the parameter after lexing leaves the bound value as it was.
  code.SetAsAnsiString("changed");
  EXPECT_EQ(t[6].ParamValue->AsAnsiString(), "8594001234567");

  // With noParams, ":kod" is an ordinary word and no parameter list is needed.
  TKDBLexer plain(":kod", nullptr, true);
  EXPECT_EQ(plain.Command(0).Tokens[0].TokenType, tktString);
}

TEST(KDBLexer, TokenCursor) {
  TKDBLexer lexer("a b c; d");
  TToken token;
  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Text, "a");
  ASSERT_TRUE(lexer.LookNextToken(token));
  EXPECT_EQ(token.Text, "b");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 1);
  EXPECT_TRUE(lexer.GetNextToken(token));
  // The three GetNextToken calls move the cursor 0→1 (b), 1→2 (c) and 2→3, the last one with no
  // token.
  EXPECT_FALSE(lexer.GetNextToken(token));  // moves one past the end anyway
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 3);
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  EXPECT_TRUE(lexer.SetCurrentTokenNo(0, token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_TRUE(lexer.GetNextSpecifiedToken(token, {tktString}));
  EXPECT_EQ(token.Text, "b");
  // The search passes c and fails, leaving the cursor at 2.
  EXPECT_FALSE(lexer.GetNextSpecifiedToken(token, {tktComma}));
  // 3 equals NumTokens, so false is returned.
  EXPECT_FALSE(lexer.SetCurrentTokenNo(3));
  ASSERT_TRUE(lexer.GetNextCommand());
  EXPECT_FALSE(lexer.GetNextCommand());
}

TEST(KDBLexer, TestListing) {
  // The line break after ";" starts the second command, which holds the reserved word select.
  TKDBLexer lexer("a >= 1;\n select");
  EXPECT_EQ(lexer.Test(false, false),
            "Number of commands: 2\r\nCommand #1:\r\na\r\n>=\r\n1\r\n\r\nCommand #2:\r\nselect\r\n");
  EXPECT_EQ(TKDBLexer("select").Test(true, true),
            "Number of commands: 1\r\nCommand #1:\r\nselect\r\nType = tktReservedWord\r\n"
            "ReservedWord = SELECT\r\nLine = 1\r\nColumn = 1\r\n\r\n");
}

}  // namespace
