/*
 * Tests the expression parser through printed trees, node fields and raised errors. Most cases
 * parse a filter with ParseForFilter or FilterTree and compare the tree text, where OP[a,b] shows
 * a node and its children. Error cases check the KDB error code together with a fragment of its
 * message, including the 1-based line and column. The TReceiptRow fixture supplies a row with
 * named fields, used where field lookup, constant conversion or evaluation against a record buffer
 * is checked. The other entry points are exercised on one TKDBExpression reused across calls:
 * default values, Boolean and value expressions read from a lexer, and locate and match
 * conditions.
 */
#include "engine/expressions/KDBExprParser.h"

#include "engine/expressions/KDBExprTestSupport.h"

namespace {

// One shape case: the filter text and the expected tree text.
struct TShapeCase {
  const char* Filter;
  const char* Tree;
};

TEST(KDBExprParser, TreeShapes) {
  // Cases worth noting: text after a complete condition is ignored; comparing with '' becomes
  // ISNULL or ISNOTNULL; nested ANDs flatten into one node; subtraction is ADD with one-child SUB
  // terms; IS TRUE and IS NOT FALSE vanish; LIKE with a single trailing % becomes a prefix EQ, but
  // not with _, a leading %, a second % or ESCAPE; IN and COALESCE lists accept a missing comma;
  // HALFUP prints as 5.
  const TShapeCase cases[] = {
      {"DS >= '01.02.2013' AND DS <= '28.02.2013'", "AND[GE[DS,'01.02.2013'],LE[DS,'28.02.2013']]"},
      {"Název = 'abc'", "EQ[Název,'abc']"},
      {"Název = 'abc' xyz", "EQ[Název,'abc']"},
      {"Název = ''", "ISNULL[Název]"},
      {"Název <> ''", "ISNOTNULL[Název]"},
      {"Název = NULL", "EQ[Název,NULL]"},
      {"a OR b AND c", "OR[a,AND[b,c]]"},
      {"NOT a = 1", "NOT[EQ[a,1]]"},
      {"(a OR b) AND c", "AND[OR[a,b],c]"},
      {"a AND (b AND c)", "AND[a,b,c]"},
      {"(a AND b) AND (c AND (d AND e))", "AND[a,b,c,d,e]"},
      {"x = 1 + 2 * 3", "EQ[x,ADD[1,MUL[2,3]]]"},
      {"x = 2 - 3 - 4", "EQ[x,ADD[2,SUB[3],SUB[4]]]"},
      {"x = -(a)", "EQ[x,SUB[a]]"},
      {"x = 'a' || 'b' + 'c'", "EQ[x,CONCAT['a','b','c']]"},
      {"Název + 'x' = 'ax'", "EQ[CONCAT[Název,'x'],'ax']"},
      {"[Počet Ks] > 5", "GT[Počet Ks,5]"},
      {"[Select] > 5", "GT[Select,5]"},
      {"T.Name = 1", "EQ[T.Name,1]"},
      {"Active", "Active"},
      {"TRUE", "TRUE"},
      {"a IS TRUE", "a"},
      {"a IS NOT FALSE", "a"},
      {"a IS FALSE", "NOT[a]"},
      {"a IS NOT TRUE", "NOT[a]"},
      {"a IS UNKNOWN", "ISNULL[a]"},
      {"a IS NOT UNKNOWN", "ISNOTNULL[a]"},
      {"a IS NULL", "ISNULL[a]"},
      {"a IS NOT NULL OR b", "OR[ISNOTNULL[a],b]"},
      {"Název LIKE 'ab%'", "EQ[Název,'ab']"},
      {"Název NOT LIKE 'ab%'", "NE[Název,'ab']"},
      {"Název LIKE 'a_%'", "LIKE[Název,'a_%']"},
      {"Název LIKE '%ab'", "LIKE[Název,'%ab']"},
      {"Název LIKE 'a%b%'", "LIKE[Název,'a%b%']"},
      {"Název LIKE 'ab%' ESCAPE '!'", "LIKE[Název,'ab%']"},
      {"a BETWEEN 1 AND 3", "BETWEEN[a,1,3]"},
      {"a NOT BETWEEN 1 AND 3 AND b", "AND[NOTBETWEEN[a,1,3],b]"},
      {"a IN (1, 2 3)", "IN[a,1,2,3]"},
      {"a NOT IN ('x')", "NOTIN[a,'x']"},
      {"2147483646 = a", "EQ[2147483646,a]"},
      {"x = UPPER(a) || LOWER(b)", "EQ[x,CONCAT[UPPER[a],LOWER[b]]]"},
      {"x = SUBSTRING(a FROM 2 FOR 3)", "EQ[x,SUBSTRING[a,2,3]]"},
      {"x = POSITION('c' IN a)", "EQ[x,POS['c',a]]"},
      {"x = CURRENT_DATE - 1", "EQ[x,ADD[CURRENT_DATE,SUB[1]]]"},
      {"x = CAST(a AS VARCHAR(10))", "EQ[x,CAST<STRING>[a,10]]"},
      {"x = COALESCE(a b, 'c')", "EQ[x,COALESCE[a,b,'c']]"},
      {"x = CASE a WHEN 1 THEN 'one' ELSE 'other' END", "EQ[x,CASE[a,1,'one','other']]"},
      {"x = CASE WHEN a > 1 THEN 'big' END", "EQ[x,CASE[GT[a,1],'big']]"},
      {"x = ROUND(a, 2, HALFUP)", "EQ[x,ROUND[a,2,5]]"},
      {"((((((((((a = 1))))))))))", "EQ[a,1]"},
      {"((((((((((a)))))))))) = 1", "EQ[a,1]"},
  };
  for (const TShapeCase& c : cases) {
    // Each failure then names the filter it came from.
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(FilterTree(c.Filter), c.Tree);
  }
}

TEST(KDBExprParser, ComparisonFlags) {
  TKDBExpression e;
  // The third argument makes comparisons case-insensitive, as checked below, and the fourth turns
  // on partial keys; the cursor is null, so fields stay unbound.
  e.ParseForFilter(nullptr, "DS >= '01.02.2013' AND 1 = 2 AND 'a' < b AND 'a' = 'b'", true, false);
  const auto& root = *e.Root();
  ASSERT_EQ(root.ChildCount(), 4u);
  auto comparison = [&](size_t i) -> const TKDBExprNodeComparison& {
    return dynamic_cast<const TKDBExprNodeComparison&>(root.Child(i));
  };
  // Three-valued logic is set here only for comparisons between two constants; a field on either
  // side clears it.
  EXPECT_FALSE(comparison(0).F3ValueLogic);  // field and text
  EXPECT_TRUE(comparison(1).F3ValueLogic);   // two numbers
  EXPECT_FALSE(comparison(2).F3ValueLogic);  // text and field
  EXPECT_TRUE(comparison(3).F3ValueLogic);   // two texts
  EXPECT_TRUE(comparison(0).FCaseInsensitive);
  // With no cursor the date-like text stays text; nothing converts it for the field.
  EXPECT_EQ(root.Child(0).Child(1).Value.DataType(), bftVarchar);

  // "*" asks for a prefix match only when partial keys are on.
  EXPECT_EQ(FilterTree("Název = 'abc*'", true), "EQ[Název,'abc']");
  EXPECT_EQ(FilterTree("Název = 'abc*'", false), "EQ[Název,'abc*']");
  TKDBExpression partial;
  // Here partial keys come from the fourth argument, and the root comparison carries the flag.
  partial.ParseForFilter(nullptr, "Název = 'abc*'", false, true);
  EXPECT_TRUE(partial.Root()->FPartialKey);
  TKDBExpression like;
  like.ParseForFilter(nullptr, "Název LIKE 'ab%'", true, false);
  // A prefix LIKE sets the partial-key flag even though the fourth argument is false.
  EXPECT_TRUE(like.Root()->FPartialKey);
  EXPECT_TRUE(like.Root()->FCaseInsensitive);
}

TEST(KDBExprParser, Literals) {
  TKDBExpression e;
  e.ParseForFilter(nullptr, "a = 2147483646 AND a = 2147483647 AND a = 1.5 AND a = DATE '2013-02-01' "
                            "AND a = TIME '10:20:30' AND a = TIMESTAMP '2013-02-01 10:20:30' AND a = 'Ř'",
                   false, false);
  const TKDBExprNode& root = *e.Root();
  // Types of the right-hand constants in order; 2147483647 is bftSignedInt64 because only values
  // below it are narrowed to 32 bits.
  const TKDBBaseFieldType expected[] = {bftSignedInt32, bftSignedInt64, bftDouble, bftDate,
                                        bftTime, bftDateTime, bftVarchar};
  ASSERT_EQ(root.ChildCount(), std::size(expected));
  for (size_t i = 0; i < root.ChildCount(); ++i) EXPECT_EQ(root.Child(i).Child(1).Value.DataType(), expected[i]) << i;
  EXPECT_EQ(root.Child(3).Child(1).Value.AsTDate(), EncodeDate(2013, 2, 1));
  // The Czech letter fits 8-bit text, so the constant is ANSI and reads back unchanged.
  EXPECT_EQ(root.Child(6).Child(1).Value.AsAnsiString(), "Ř");
}

// Code is the KDB error number; Message is a fragment the raised text must contain.
struct TErrorCase {
  const char* Filter;
  int32_t Code;
  const char* Message;
};

TEST(KDBExprParser, ErrorsWithPositions) {
  const TErrorCase cases[] = {
      {"", 30119, "Blank SQL command"},
      {" -- nothing\n", 30119, "Blank SQL command"},
      {"= 5", 30066, "Boolean expression expected, but '=' found at line 1, column 1"},
      {"Select > 5", 30066, "but 'Select' found at line 1, column 1"},
      {"a = 1 AND", 30069, "Boolean expression expected, but '' found at line 1, column 7"},
      {"a = 1 AND )x(", 30069, "but ')' found at line 1, column 11"},
      {"a = 1 AND * 2", 30069, "but '*' found at line 1, column 11"},
      {"a = 1 OR\n  <", 30070, "but '<' found at line 2, column 3"},
      {"a IS MAYBE", 30067, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 6"},
      {"a LIKE 'x' ESCAPE 'ab'", 20294, "at line 1, column 19"},
      {"a = DATE '01.02.2013'", 20284, "Token 'YYYY-MM-DD' expected, but '01.02.2013' found at line 1, column 10"},
      {"a = DATE '2013-02-30'", 20284, "'2013-02-30' found"},
      {"a = DATE 5", 20283, "Date string expected \"YYYY-MM-DD\", but found \"5\" at line 1, column 10"},
      {"a = TIME 'noon'", 20286, "'HH:MM:SS' expected"},
      {"a = TIME", 20285, "Time string expected"},
      {"a = TIMESTAMP '2013-02-01'", 20288, ""},
      {"a = 99999999999999999999", 30051, "Cannot cast from 'STRING' to 'LARGEINT'"},
      {"a = 1.2.3", 30051, "'FLOAT'"},
      {"a = ABS 1", 20261, "Token '(' expected, but '1' found at line 1, column 9"},
      {"a = ABS()", 20262, "Argument expected for function 'ABS' at line 1, column 9"},
      {"a = SQRT(4", 30059, ""},
      {"a = SQRT(4 5)", 20263, "Token ')' expected, but '5' found"},
      {"a = POWER(2 3)", 20267, "comma (\",\") expected but not found at line 1, column 13"},
      {"a = ROUND(1, 2, UPPER)", 30505, "Argument expected for function 'ROUND'"},
      {"a = ROUND(1, 2, HALFUP", 30059, ""},
      {"a = POS('a' 'b')", 30080, "Token ',' or 'IN' expected"},
      {"a = EXTRACT(WEEK FROM DS)", 20278, "YEAR or MONTH"},
      {"a = EXTRACT(DATE FROM DS)", 20279, ""},
      {"a = EXTRACT(YEAR OF DS)", 20280, "Token 'FROM' expected, but 'OF' found"},
      {"a = LENGTH()", 30085, "Argument expected for function 'LENGTH'"},
      {"a = UPPER(=)", 30092, "String argument expected for function 'UPPER', but '=' found at line 1, column 11"},
      {"a = SUBSTRING('abc' 1)", 30100, ""},
      {"a = SUBSTRING('abc', 1 2)", 30103, ""},
      {"a = TOSTRING(DS, DD)", 30096, "Const DateFormat string expected, but 'DD' found at line 1, column 18"},
      {"a = TODATE('1', 'D' 'x')", 30106, ""},
      {"a = TODATE('1' 'D')", 30108, ""},
      {"a = MIMETOBIN(5)", 30480, "'MimeToBin()', but '5' found"},
      {"a = CAST(b AS BLOB)", 30077, "Cannot convert an expression to specified type: 'BLOB'"},
      {"a = CAST(b AS VARCHAR(10)", 30059, ""},
      {"a = CAST(b AS INTEGER x)", 30076, "Token ')' expected, but 'x' found"},
      {"a = COALESCE()", 20276, "COALESCE arguments are missing at line 1, column 14"},
      {"a = COALESCE(b, =)", 30605, "but '=' found at line 1, column 17"},
      {"a = COALESCE 1", 20275, ""},
      {"a = CASE END", 30467, "Input expression for CASE function expected, but 'END' found"},
      {"a = CASE b THEN 1 END", 30468, "Token 'WHEN' expected, but 'THEN' found"},
      {"a = CASE b WHEN 1 2 END", 30470, ""},
      {"a = CASE b WHEN 1 THEN END", 30469, ""},
      {"a = CASE b WHEN 1 THEN 2 ELSE END", 30471, ""},
      {"a = CASE b WHEN 1 THEN 2", 30472, "Token 'END' expected"},
      {"a = CASE WHEN THEN 1 END", 30474, "Search Condition for CASE function expected, but 'THEN' found"},
      {"a = CASE WHEN b 1 END", 30475, ""},
      {"a = CASE WHEN b THEN END", 30476, ""},
      {"a = CASE WHEN b THEN 1 ELSE END", 30477, ""},
      {"a = CASE WHEN b THEN 1 x", 30478, ""},
      {"a = COUNT(*", 30059, ""},
      {"a = SUM 1", 30074, ""},
      {"a = SUM()", 30102, "'SUM'"},
      {"a IN (1, =)", 30604, "but '=' found at line 1, column 10"},
      {"a IN ()", 30604, "but ')' found"},
      {"a IN (SELECT b FROM t)", 30600, ""},
      {"EXISTS (SELECT 1)", 30600, ""},
      {"a = ANY (SELECT 1)", 30600, ""},
      {"a = :p", 30358, "Value for parameter 'p' not found"},
      {"'abc", 30061, ""},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    TKDBExpression e;
    EXPECT_THAT(KDBRaisedBy([&] { e.ParseForFilter(nullptr, c.Filter, false, false); }), IsKDBErrorContaining(c.Code, c.Message));
    // A failed parse leaves no root behind.
    EXPECT_EQ(e.Root(), nullptr);
  }
}

TEST_F(TReceiptRow, UnknownFieldKeepsTheNameAsWritten) {
  TKDBExpression e;
  // With a row attached, an unknown field raises an error during the parse.
  EXPECT_THAT(KDBRaisedBy([&] { e.ParseForFilter(&Row, "Foo = 1", false, false); }), IsKDBErrorContaining(30115, "Field 'Foo' not found"));
  // Lookup ignores case, yet the tree keeps the names as written.
  e.ParseForFilter(&Row, "název = 'x' AND [počet ks] > 1", false, false);  // lookups ignore case
  EXPECT_EQ(TreeText(*e.Root()), "AND[EQ[název,'x'],GT[počet ks,1]]");
}

TEST_F(TReceiptRow, WideConstantMeetsAnAnsiFieldAsAnsiText) {
  // "€" and the Czech letters survive 8-bit text; a text that does not is left wide.
  TKDBExpression e;
  // The 8-bit constant compared with the 8-bit field Název stays bftVarchar.
  e.ParseForFilter(&Row, "Název = 'Ř' AND WName = 'x'", false, false);
  EXPECT_EQ(e.Root()->Child(0).Child(1).Value.DataType(), bftVarchar);
  // A tree built by hand with a wide constant: the reduction to bftVarchar happens when the cursor
  // is assigned, not only while parsing.
  auto wide = std::make_unique<TKDBExprNodeConst>();
  wide->Value.SetAsWideString(u"abc");
  auto comparison = std::make_unique<TKDBExprNodeComparison>(doEQ, false, false, false);
  comparison->AddChild(std::make_unique<TKDBExprNodeField>("", "Název"));
  comparison->AddChild(std::move(wide));
  TKDBExpression built(std::move(comparison));
  built.AssignCursor(&Row);
  EXPECT_EQ(built.Root()->Child(1).Value.DataType(), bftVarchar);
}

TEST(KDBExprParser, EntryPoints) {
  TKDBExpression e;
  EXPECT_TRUE(e.IsEmpty());
  // True for a value that parses completely; trailing tokens, a second command, empty text or an
  // unfinished call give false, and Root is null afterwards.
  EXPECT_TRUE(e.ParseForDefaultValueExpression("CURRENT_DATE + 1"));
  EXPECT_TRUE(e.ParseForDefaultValueExpression("'abc' || 'd'"));
  EXPECT_FALSE(e.ParseForDefaultValueExpression("1 2"));
  EXPECT_FALSE(e.ParseForDefaultValueExpression("1; 2"));
  EXPECT_FALSE(e.ParseForDefaultValueExpression(""));
  EXPECT_FALSE(e.ParseForDefaultValueExpression("ABS("));
  EXPECT_EQ(e.Root(), nullptr);

  // Two commands separated by ";"; GetNextCommand positions the lexer on the first, whose
  // condition a = 1 is parsed.
  TKDBLexer lexer("a = 1; x");
  lexer.GetNextCommand();
  e.ParseForBooleanExpression(lexer);
  EXPECT_EQ(TreeText(*e.Root()), "EQ[a,1]");
  // At token number 3 nothing is left for either parser, so both raise an unexpected-end error,
  // each with its own code.
  lexer.SetCurrentTokenNo(3);
  EXPECT_THAT(KDBRaisedBy([&] { e.ParseForBooleanExpression(lexer); }), IsKDBErrorContaining(30118, "Unexpected end of SQL command found at line 1, column 5"));
  EXPECT_THAT(KDBRaisedBy([&] { e.ParseForValueExpression(lexer); }), IsKDBErrorContaining(30136, "Unexpected end"));
  // The second command is just x, a value that IsField recognizes and GetFieldInfo splits into
  // table and field.
  lexer.GetNextCommand();
  e.ParseForValueExpression(lexer);
  EXPECT_TRUE(e.IsField());
  std::string table, field;
  e.GetFieldInfo(table, field);
  EXPECT_EQ(field, "x");
  TKDBLexer notAValue("= 1");
  notAValue.GetNextCommand();
  // Text that is no value leaves Root null without raising, and GetFieldInfo on it then raises
  // 30198.
  e.ParseForValueExpression(notAValue);
  EXPECT_EQ(e.Root(), nullptr);
  EXPECT_THAT(KDBRaisedBy([&] { e.GetFieldInfo(table, field); }), IsKDBErrorContaining(30198, "Node is not a field"));

  // An AND node with no children also counts as empty.
  TKDBExpression empty(std::make_unique<TKDBExprNodeBoolean>(doAND));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(TReceiptRow, ParseForLocateAndMatchCondition) {
  TKDBExpression e;
  // Field names are split at ";" with surrounding spaces dropped and paired in order with the key
  // values; the tree prints the names upper-cased and the number given for DS as a date.
  e.ParseForLocate(&Row, " Název ; DS", TVariant::Array({TVariant("ab"), TVariant(41306.0)}), true, false);
  EXPECT_EQ(TreeText(*e.Root()), "AND[EQ[NÁZEV,'ab'],EQ[DS,#1.2.2013#]]");
  // Locate trees use no three-valued logic, neither on the expression nor on its comparisons.
  EXPECT_FALSE(e.ThreeValueLogic());
  EXPECT_FALSE(dynamic_cast<TKDBExprNodeComparison&>(e.Root()->Child(0)).F3ValueLogic);
  e.ParseForLocate(&Row, "Číslo_faktury", TVariant("F-17"), false, false);
  EXPECT_EQ(TreeText(*e.Root()), "EQ[ČÍSLO_FAKTURY,'F-17']");
  // Two names with one value raise 30112.
  EXPECT_THAT(KDBRaisedBy([&] { e.ParseForLocate(&Row, "Název;DS", TVariant("x"), false, false); }), IsKDBErrorContaining(30112, "Count of FieldNames (2) not equal counts of KeyValues (1)"));

  TKDBVariant five;
  five.SetAsInteger(5);
  e.ParseForIsAnyRecordMatchCondition(&Row, "Počet Ks", doGE, five);
  EXPECT_EQ(TreeText(*e.Root()), "GE[Počet Ks,5]");
  Row.SetFieldText("Počet Ks", "7");
  // The buffer is assigned once; the later SetFieldNull is seen without assigning it again, so
  // results read the row's buffer as it is when evaluated.
  e.AssignCursorBuffer(Row.RecordBuffer(), false);
  EXPECT_TRUE(e.GetResult());
  Row.SetFieldNull("Počet Ks");
  // A NULL field makes the comparison false.
  EXPECT_FALSE(e.GetResult());
}

// Nested parentheses and functions parse in linear time; nesting beyond the limit is an error,
// not a crash.
TEST(KDBExprParser, DeepNesting) {
  // Twelve levels of each opener around 1 must parse; NOT ( is a condition on its own, while the
  // others need x = in front.
  for (const char* open : {"(", "UPPER(", "ABS(", "COALESCE(", "NOT ("}) {
    SCOPED_TRACE(open);
    std::string text;
    for (int i = 0; i < 12; ++i) text += open;
    text += "1";
    text += std::string(12, ')');
    if (std::string(open) != "NOT (") text = "x = " + text;
    TKDBExpression e;
    e.ParseForFilter(nullptr, text, false, false);
    EXPECT_NE(e.Root(), nullptr);
  }
  TKDBExpression e;
  // 5000 levels lie beyond the limit; the parse must raise 30607.
  const std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_THAT(KDBRaisedBy([&] { e.ParseForFilter(nullptr, deep, false, false); }), IsKDBErrorContaining(30607, "nested too deeply"));
}

}  // namespace
