/*
 * Evaluates filters and value expressions on the receipt fixture row under Czech regional
 * settings. It covers quoted dates in regional and ISO forms, case and prefix rules for strings,
 * NULL logic, LIKE, function results, result types and sizes, error codes, ROWNUM and CLOB fields.
 * A replaced global operator new counts allocations, so that repeated filter evaluation can be
 * shown to allocate nothing once warmed up.
 */
#include <cstdlib>
#include <new>

#include "engine/expressions/KDBExprTestSupport.h"
#include "engine/expressions/KDBLikeMatch.h"
#include "platform/locale/FormatSettings.h"
#include "platform/locale/TextCodec.h"

// Allocation counting for the hot-path test: every operator new of the test binary goes
// through here.
namespace {
// The count is per thread, so allocations made by other threads do not disturb a test's
// before-and-after difference.
thread_local long GAllocations = 0;
}  // namespace

// A zero-size request still gets a distinct pointer through malloc(1), and a failure throws
// bad_alloc as operator new must.
void* operator new(size_t size) {
  ++GAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both plain and sized delete free with free, matching the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// The receipt window's filters with the Czech regional settings the suite runs with.
TEST_F(TReceiptRow, ReceiptWindowFilters) {
  const std::string range = "DS >= '01.02.2013' AND DS <= '28.02.2013'";
  Row.SetFieldText("DS", "15.02.2013");
  EXPECT_TRUE(Filter(range));
  Row.SetFieldText("DS", "2013-03-01");
  EXPECT_FALSE(Filter(range));
  // A date written without leading zeros still reads as 1 February.
  Row.SetFieldText("DS", "1.2.2013");
  EXPECT_TRUE(Filter(range));
  Row.SetFieldText("DS", "28.2.2013");
  EXPECT_TRUE(Filter(range));
  // NULL sorts before every date: the upper bound alone holds, the lower one and so the range not.
  Row.SetFieldNull("DS");
  EXPECT_FALSE(Filter(range));
  EXPECT_FALSE(Filter("DS >= '01.02.2013'"));
  EXPECT_TRUE(Filter("DS <= '28.02.2013'"));
  Row.SetFieldText("DS", "15.02.2013");
  EXPECT_TRUE(Filter("DS >= '2013-02-01' AND DS < '2013-03-01'"));
  // A quoted text that is no date raises a cast error rather than evaluating to false.
  EXPECT_THAT(KDBRaisedBy([&] { Filter("DS >= 'únor'"); }), IsKDBErrorContaining(30051, "Cannot cast from 'STRING' to 'DATE'"));

  Row.SetFieldText("Název", "abc");
  EXPECT_TRUE(Filter("Název = 'abc'"));
  Row.SetFieldText("Název", "ABC");
  // String comparison respects case by default; by these cases, a second argument of true makes it
  // ignore case, also for Czech letters.
  EXPECT_FALSE(Filter("Název = 'abc'"));
  EXPECT_TRUE(Filter("Název = 'abc'", true));
  Row.SetFieldText("Název", "Čočka Žlutá");
  EXPECT_TRUE(Filter("Název = 'čočka žlutá'", true));
  // A trailing * matches by prefix; by these cases, a third argument of false turns that off, so
  // the * is compared literally.
  EXPECT_TRUE(Filter("Název = 'Čočka*'"));
  EXPECT_FALSE(Filter("Název = 'Čočka*'", false, false));

  Row.SetFieldText("Číslo_faktury", "F-17");
  EXPECT_TRUE(Filter("Číslo_faktury = 'F-17'"));
  // Without a *, F-1 does not match F-17 as a prefix.
  EXPECT_FALSE(Filter("Číslo_faktury = 'F-1'"));
  EXPECT_TRUE(Filter("Číslo_faktury = 'F-1*'"));

  Row.SetFieldText("Počet Ks", "6");
  // Brackets let a name contain a space.
  EXPECT_TRUE(Filter("[Počet Ks] > 5"));
  Row.SetFieldText("Počet Ks", "5");
  EXPECT_FALSE(Filter("[Počet Ks] > 5"));
}

// Where the short date is not day.month.year a date written day first is no date at all (it is
// never read in the other order); NULL rows need no conversion and stay quiet.
TEST_F(TReceiptRow, DayFirstDatesRaiseUnderAMonthFirstLocale) {
  struct TEnglishSettings {
    // Switches to US settings for this test and restores the Czech ones when the object leaves
    // scope.
    TEnglishSettings() { SetFormatSettings(FormatSettingsForLocale("en_US")); }
    ~TEnglishSettings() { SetFormatSettings(CzechFormatSettings()); }
  } english;
  const std::string range = "DS >= '01.02.2013' AND DS <= '28.02.2013'";
  // The row's date is still NULL here, so the day-first bounds are never converted and nothing is
  // raised.
  EXPECT_FALSE(Filter(range));
  Row.SetFieldText("DS", "2013-02-15");
  EXPECT_THAT(KDBRaisedBy([&] { Filter(range); }), IsKDBErrorContaining(30051, "Cannot cast from 'STRING' to 'DATE'"));
  // Month-first dates and ISO dates both convert under US settings.
  EXPECT_TRUE(Filter("DS >= '2/1/2013' AND DS <= '2/28/2013'"));
  EXPECT_TRUE(Filter("DS >= '2013-02-01' AND DS <= '2013-02-28'"));
}

// Before 30 December 1899 the floating date-time counts its time away from day 0.
TEST_F(TReceiptRow, DateTimesBeforeDayZeroKeepTheirDayAndTime) {
  // Adds a date-time field to the fixture row for this test only.
  Row.AddField("Vloženo", aftDateTime);
  Row.SetFieldText("Vloženo", "1.1.1800 12:00");
  EXPECT_TRUE(Filter("Vloženo = '1800-01-01 12:00:00'"));
  EXPECT_TRUE(Filter("Vloženo = TIMESTAMP '1800-01-01 12:00:00'"));
  EXPECT_TRUE(Filter("Vloženo = TODATE('01.01.1800 12:00', 'DD.MM.YYYY HH24:NN')"));
  // The value is written back in the regional form, without leading zeros.
  EXPECT_EQ(Eval("TIMESTAMP '1800-01-01 12:00:00'"), "1.1.1800 12:00:00");
  EXPECT_EQ(Eval("TIMESTAMP '1899-12-29 06:00:00'"), "29.12.1899 6:00:00");
}

TEST_F(TReceiptRow, StringComparisonRules) {
  Row.SetFieldText("Název", "abcdef");
  EXPECT_TRUE(Filter("Název = 'abc*'"));
  EXPECT_TRUE(Filter("Název LIKE 'abc%'"));
  EXPECT_FALSE(Filter("Název LIKE 'abd%'"));
  Row.SetFieldText("Název", "abc");
  // A * prefix also matches the whole text exactly, but not a text shorter than the prefix.
  EXPECT_TRUE(Filter("Název = 'abc*'"));
  Row.SetFieldText("Název", "ab");
  EXPECT_FALSE(Filter("Název = 'abc*'"));
  // Wide texts fold only a to z when ignoring case.
  TKDBVariant wideText;
  wideText.SetAsWideString(u"ÉCOLE");
  Row.SetFieldValue("WName", wideText);
  EXPECT_TRUE(Filter("WName = 'ÉCOLE'"));
  // The tree is built by hand so that its constant is a wide string and can be changed in place.
  auto constant = std::make_unique<TKDBExprNodeConst>();
  constant->Value.SetAsWideString(u"école");
  auto comparison = std::make_unique<TKDBExprNodeComparison>(doEQ, true, false, false);
  comparison->AddChild(std::make_unique<TKDBExprNodeField>("", "WName"));
  comparison->AddChild(std::move(constant));
  TKDBExpression wide(std::move(comparison));
  wide.AssignCursor(&Row);
  // É and é stay different when case is ignored, so ÉCOLE does not equal école.
  EXPECT_FALSE(wide.GetResult());
  // Child 1 is the constant; changing its value takes effect at the next evaluation without
  // parsing again.
  wide.Root()->Child(1).Value.SetAsWideString(u"École");
  EXPECT_TRUE(wide.GetResult());
}

TEST_F(TReceiptRow, NullLogic) {
  // By these cases, NULL = NULL holds on this text field, NULL equals the empty text, and NULL <>
  // 'x' holds.
  EXPECT_FALSE(Filter("NOT (Název = NULL)"));  // two-valued: NULL = NULL
  EXPECT_TRUE(Filter("Název = NULL"));
  EXPECT_TRUE(Filter("Název = ''"));
  EXPECT_TRUE(Filter("Název <> 'x'"));
  // Three-valued: every comparison with NULL is false, so its negation is true.
  EXPECT_FALSE(Filter("[Počet Ks] <> 1"));
  EXPECT_TRUE(Filter("NOT ([Počet Ks] = 1)"));
  EXPECT_FALSE(Filter("[Počet Ks] = 1 OR [Počet Ks] <> 1"));
  EXPECT_TRUE(Filter("[Počet Ks] = 1 OR TRUE"));
  // A NULL logical field as a whole filter is false, while IS UNKNOWN detects it.
  EXPECT_FALSE(Filter("Active"));
  EXPECT_TRUE(Filter("Active IS UNKNOWN"));
  Row.SetFieldText("Active", "TRUE");
  EXPECT_TRUE(Filter("Active AND Active IS TRUE AND NOT (Active IS FALSE)"));

  struct TCase {
    const char* Expression;
    const char* Value;
  } cases[] = {
      {"2 IN (1, NULL)", "False"},
      {"NULL IN (1)", "NULL"},
      {"2 NOT IN (1, NULL)", "True"},
      {"NULL NOT IN (1)", "NULL"},
      {"2 BETWEEN 1 AND NULL", "NULL"},
      {"2 NOT BETWEEN 3 AND 4", "True"},
      {"NULL LIKE '%'", "True"},
      {"NULL LIKE 'a%x'", "False"},
      {"'x' LIKE NULL", "NULL"},
      {"'x' NOT LIKE NULL", "NULL"},
      {"NULL IS NULL", "True"},
      {"[Počet Ks] IS NULL AND TRUE", "True"},
      {"[Počet Ks] = 1 AND TRUE", "False"},
      {"[Počet Ks] > 1 OR FALSE", "False"},
      {"([Počet Ks] + 1) > 1 OR FALSE", "False"},
  };
  // GetValue(true) is used so that a NULL result can be told apart from False. The cases record
  // the engine's own rules: 2 IN (1, NULL) is False, not NULL, and NULL LIKE '%' is True.
  for (const TCase& c : cases) {
    TKDBExpression e;
    e.ParseForFilter(&Row, c.Expression, false, false);
    // The buffer must be assigned before evaluation, so the field nodes read this row.
    e.AssignCursorBuffer(Row.RecordBuffer(), false);
    const TKDBVariant* v = e.GetValue(true);
    EXPECT_EQ(v->IsNull() ? "NULL" : v->AsAnsiString(), c.Value) << c.Expression;
  }
  // A NULL result is false for GetValue(false) and GetResult.
  TKDBExpression e;
  e.ParseForFilter(&Row, "NULL IN (1)", false, false);
  EXPECT_EQ(e.GetValue(false)->AsBoolean(), false);
  TKDBExpression none;
  // An empty expression raises on GetResult but gives nullptr from GetValue(false).
  EXPECT_THAT(KDBRaisedBy([&] { none.GetResult(); }), IsKDBErrorContaining(30110, "Value is Null"));
  EXPECT_EQ(none.GetValue(false), nullptr);
}

// Runs the same cases through the ANSI and the wide LIKE matchers. One % matches the empty text,
// but by these cases, %% needs at least one character. The last case must finish with no match,
// although a matcher that backtracks at every % would take exponentially long on it.
TEST(KDBLikeMatch, Patterns) {
  struct TCase {
    const char* Text;
    const char* Pattern;
    const char* Escape;
    bool CaseInsensitive;
    bool Match;
  } cases[] = {
      {"abXdef", "ab_d%", "", false, true},   {"abc", "abc", "", false, true},
      {"abc", "ab", "", false, false},        {"ab", "abc", "", false, false},
      {"", "%", "", false, true},             {"", "%%", "", false, false},
      {"ab", "ab%%", "", false, false},       {"abc", "ab%%", "", false, true},
      {"abc", "%c", "", false, true},         {"abc", "%b%", "", false, true},
      {"abc", "%%c", "", false, true},        {"abc", "%d", "", false, false},
      {"ABC", "a%", "", true, true},          {"ABC", "a%", "", false, false},
      {"ŽLUŤ", "žl_ť", "", true, true},       {"čočka", "_o_ka", "", false, true},
      {"50%", "50!%", "!", false, true},      {"500", "50!%", "!", false, false},
      {"a_b", "a!_b", "!", false, true},      {"axb", "a!_b", "!", false, false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%b", "", false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(AnsiLikeMatch(c.Text, c.Pattern, c.Escape, c.CaseInsensitive), c.Match) << c.Text << " " << c.Pattern;
    // AnsiToWide turns each case into wide text, so both matchers see the same characters.
    EXPECT_EQ(WideLikeMatch(AnsiToWide(c.Text), AnsiToWide(c.Pattern), AnsiToWide(c.Escape), c.CaseInsensitive),
              c.Match)
        << c.Text << " " << c.Pattern << " (wide)";
  }
}

TEST_F(TReceiptRow, LikeOnFieldsAndTypes) {
  Row.SetFieldText("Název", "abXdef");
  EXPECT_TRUE(Filter("Název LIKE 'ab_d%'"));
  EXPECT_TRUE(Filter("Název LIKE 'AB_D%'", true));
  EXPECT_FALSE(Filter("Název NOT LIKE 'ab_d%'"));
  Row.SetFieldText("Počet Ks", "123");
  // LIKE on an integer field matches against its text.
  EXPECT_TRUE(Filter("[Počet Ks] LIKE '1_3'"));
  Row.SetFieldText("DS", "2013-02-01");
  // A logical or date operand of LIKE raises 30120.
  EXPECT_THAT(KDBRaisedBy([&] { Filter("Active LIKE DS"); }), IsKDBErrorContaining(30120, "Not string argument in function 'LIKE'"));
}

struct TValueCase {
  const char* Expression;
  const char* Value;
};

TEST_F(TReceiptRow, FunctionValues) {
  Row.SetFieldText("Název", "  Čočka  ");
  Row.SetFieldText("DS", "2013-02-01");
  Row.SetFieldText("Cena", "2.5");
  // By these cases, integer division truncates and decimals use a comma. NULL in || acts as an
  // empty text, LENGTH counts characters, and POS and SUBSTRING count from 1, with position 0
  // acting as 1. SUBSTRING past the end gives NULL, and ROUND defaults to half-even. CASE compares
  // NULL with NULL as equal and ignores case.
  const TValueCase cases[] = {
      {"1 + 2 * 3", "7"},
      {"2 - 3 - 4", "-5"},
      {"7 / 2", "3"},
      {"7.0 / 2", "3,5"},
      {"-Cena", "-2,5"},
      {"'a' || NULL || 'b'", "ab"},
      {"NULL || 'b'", "b"},
      {"UPPER('žluťoučký')", "ŽLUŤOUČKÝ"},
      {"LOWER(Název)", "  čočka  "},
      {"TRIM(Název) || '|'", "Čočka|"},
      {"LTRIM(Název) || '|'", "Čočka  |"},
      {"RTRIM(Název) || '|'", "  Čočka|"},
      {"LENGTH(Název)", "9"},
      {"LENGTH(NULL)", "0"},
      {"LENGTH(12345)", "5"},
      {"POS('c', 'abc')", "3"},
      {"POS('č', 'ččč')", "1"},
      {"POS('ka', Název)", "6"},
      {"POS('x', NULL)", "0"},
      {"SUBSTRING('abcdef', 2, 3)", "bcd"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "ab"},
      {"SUBSTRING('abc', 5)", "NULL"},
      {"SUBSTRING('žluťoučký', 3, 2)", "uť"},
      {"ABS(-3)", "3"},
      {"ABS(Cena)", "2,5"},
      {"SQR(3)", "9"},
      {"SQRT(16)", "4"},
      {"POWER(2, 10)", "1024"},
      {"CEIL(1.2)", "2"},
      {"FLOOR(-1.2)", "-2"},
      {"SIGN(-7)", "-1"},
      {"EXP(0)", "1"},
      {"ACOS(1)", "0"},
      {"RAND(1)", "0"},
      {"RAND(0)", "0"},
      {"ROUND(2.5)", "2"},
      {"ROUND(3.5)", "4"},
      {"ROUND(-2.5, 0, HALFUP)", "-3"},
      {"ROUND(2.71, 1, RNDNEG)", "2,7"},
      {"ROUND(1234, -2)", "1200"},
      {"ROUND(2.675, 2, HALFUP)", "2,68"},
      {"TOSTRING(DATE '2013-02-01', 'DD.MM.YYYY')", "01.02.2013"},
      {"TOSTRING(DS, 'D. M. YY, DW, Q. \"čtvrtletí\"')", "1. 2. 13, 5, 1. čtvrtletí"},
      {"TOSTRING(TIME '12:30:00', 'HH:NN AMPM')", "00:30 PM"},
      {"TODATE('01.02.2013', 'DD.MM.YYYY')", "1.2.2013"},
      {"TODATE('3/01/2013', 'Q/DD/YYYY')", "1.7.2013"},
      {"TODATE('00:30 PM', 'HH:NN AMPM')", "12:30:00"},
      {"TODATE(NULL, 'DD')", "NULL"},
      {"EXTRACT(YEAR FROM DS)", "2013"},
      {"EXTRACT(MONTH FROM DATE '2013-02-01')", "2"},
      {"EXTRACT(MINUTE FROM TIME '10:20:30')", "20"},
      {"DS + 1", "2.2.2013"},
      {"CAST('12' AS INTEGER) + 1", "13"},
      {"CAST(Název AS VARCHAR(4))", "  Čo"},
      {"CAST(NULL AS VARCHAR)", "NULL"},
      {"COALESCE(NULL, [Počet Ks], 'x', 'y')", "x"},
      {"CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' ELSE 'many' END", "two"},
      {"CASE 3 WHEN 1 THEN 'one' END", "NULL"},
      {"CASE NULL WHEN NULL THEN 'null equals null' END", "null equals null"},
      {"CASE 'A' WHEN 'a' THEN 'ignores case' END", "ignores case"},
      {"CASE WHEN Cena > 2 THEN 'dear' ELSE 'cheap' END", "dear"},
      {"MIMETOBIN('xb5sdcWlb3XEjWvDvQ==')", "žluťoučký"},
  };
  for (const TValueCase& c : cases) {
    // The trace names the expression that failed.
    SCOPED_TRACE(c.Expression);
    EXPECT_EQ(Eval(c.Expression), c.Value);
  }
}

// TODATE gives a date, a time or a date-time by what the text held.
TEST_F(TReceiptRow, ToDateResultTypes) {
  struct TCase {
    const char* Expression;
    TKDBBaseFieldType Type;
    TDateTime Value;
  } cases[] = {
      {"TODATE('01.02.2013', 'DD.MM.YYYY')", bftDate, EncodeDate(2013, 2, 1)},
      {"TODATE('2013', 'YYYY')", bftDate, 0},
      {"TODATE('10:30', 'HH24:NN')", bftTime, EncodeTime(10, 30, 0, 0)},
      {"TODATE('01.02.2013 10:30', 'DD.MM.YYYY HH24:NN')", bftDateTime, EncodeDate(2013, 2, 1) + EncodeTime(10, 30, 0, 0)},
  };
  for (const auto& c : cases) {
    TKDBExpression e;
    TKDBLexer lexer(c.Expression);
    // The lexer is primed to its first token before value parsing.
    lexer.GetNextCommand();
    e.ParseForValueExpression(lexer);
    const TKDBVariant* value = e.GetValue(true);
    EXPECT_EQ(value->DataType(), c.Type) << c.Expression;
    // A time result is read with AsTTime; EXPECT_NEAR absorbs the floating error of the encoded
    // time.
    EXPECT_NEAR(c.Type == bftTime ? value->AsTTime() : value->AsTDateTime(), c.Value, 1e-9) << c.Expression;
  }
}

TEST_F(TReceiptRow, EvaluationErrors) {
  // CASE with no ELSE and a NULL condition leaves no value and raises 30016.
  EXPECT_THAT(KDBRaisedBy([&] { Eval("CASE WHEN Active THEN 1 END"); }), IsKDBErrorContaining(30016, "Value is Null"));
  EXPECT_THAT(KDBRaisedBy([&] { Eval("7 / 0"); }), IsKDBErrorContaining(30128, "Division error"));
  EXPECT_THAT(KDBRaisedBy([&] { Eval("TODATE('1x.02.2013', 'DD.MM.YYYY')"); }), IsKDBErrorContaining(30606, "Date conversion error"));
  EXPECT_EQ(KDBRaisedBy([&] { Eval("TODATE('31.02.2013', 'DD.MM.YYYY')"); }).Code, 30606);
  EXPECT_THAT(KDBRaisedBy([&] { Eval("TODATE('10:20 XM', 'HH:NN AMPM')"); }), IsKDBErrorContaining(30129, "AM/PM word expected, but 'XM' found"));
  // CEIL gives an integer type, and 1E20 does not fit one.
  EXPECT_THAT(KDBRaisedBy([&] { Eval("CEIL(1E20)"); }), IsKDBErrorContaining(30608, "'CEIL'"));
  EXPECT_THAT(KDBRaisedBy([&] { Eval("LASTAUTOINC(Receipts, ID)"); }), IsKDBErrorContaining(30601, "'Receipts'"));
  // Aggregates such as COUNT(*) and SUM raise 30602 in a plain row evaluation.
  EXPECT_THAT(KDBRaisedBy([&] { Eval("COUNT(*)"); }), IsKDBErrorContaining(30602, "'COUNT(*)'"));
  EXPECT_THAT(KDBRaisedBy([&] { Eval("SUM(Cena)"); }), IsKDBErrorContaining(30602, "'SUM'"));
  Row.SetFieldText("Active", "1");
  Row.SetFieldText("DS", "2013-02-01");
  EXPECT_THAT(KDBRaisedBy([&] { Filter("Active = DS"); }), IsKDBErrorContaining(30044, "Cannot compare Incompatible DataTypes: 'LOGICAL' and 'DATE'"));
  // A field node without a row.
  TKDBExpression e;
  // Parsing without a cursor succeeds; the field node fails only when it is evaluated.
  e.ParseForFilter(nullptr, "Název = 'x'", false, false);
  EXPECT_THAT(KDBRaisedBy([&] { e.GetResult(); }), IsKDBErrorContaining(30196, "Dataset and AO not assigned"));
  // An error leaves the tree usable for the next row.
  e.AssignCursor(&Row);
  Row.SetFieldText("Název", "x");
  EXPECT_TRUE(e.GetResult());
}

TEST_F(TReceiptRow, RowNumAndClobFields) {
  TKDBExpression e;
  // ROWNUM counts each evaluation as the next row, so the third GetResult is row 3 and fails the
  // test.
  e.ParseForFilter(&Row, "ROWNUM <= 2", false, false);
  e.AssignCursorBuffer(Row.RecordBuffer(), false);
  EXPECT_TRUE(e.GetResult());
  EXPECT_TRUE(e.GetResult());
  EXPECT_FALSE(e.GetResult());

  // The CLOB text lives outside the row image and is read through the cursor, so LIKE, UPPER and
  // LENGTH all see the whole text.
  Row.SetFieldText("Poznámka", "Dlouhá poznámka o zboží");
  EXPECT_TRUE(Filter("Poznámka LIKE '%zboží'"));
  EXPECT_TRUE(Filter("UPPER(Poznámka) = 'DLOUHÁ POZNÁMKA O ZBOŽÍ'"));
  EXPECT_EQ(Eval("LENGTH(Poznámka)"), "23");
  Row.SetFieldNull("Poznámka");
  EXPECT_TRUE(Filter("Poznámka IS NULL"));
}

TEST_F(TReceiptRow, DataTypesAndSizes) {
  struct TCase {
    const char* Expression;
    TKDBAdvancedFieldType Type;
  } cases[] = {
      {"Název", aftString},         {"1 + 1.5", aftDouble},          {"[Počet Ks] + 1", aftInteger},
      {"CEIL(Cena)", aftInteger},   {"ROUND(Cena, 1)", aftDouble},   {"UPPER(Poznámka)", aftString},
      {"LENGTH('a')", aftInteger},  {"TODATE('1', 'HH')", aftTime},  {"TODATE('1', 'DD.MM.YYYY')", aftDate},
      {"TOSTRING(DS, 'DD')", aftString}, {"EXTRACT(DAY FROM DS)", aftWord},
      {"CAST(1 AS DATE)", aftDate}, {"COALESCE(1, 2.5)", aftDouble}, {"CURRENT_TIME", aftTime},
      {"SUM([Počet Ks])", aftLargeint}, {"AVG([Počet Ks])", aftDouble},
  };
  for (const auto& c : cases) {
    TKDBExpression e;
    e.AssignCursor(&Row);
    TKDBLexer lexer(c.Expression);
    lexer.GetNextCommand();
    e.ParseForValueExpression(lexer);
    EXPECT_EQ(e.GetDataType(), c.Type) << c.Expression;
  }
  TKDBExpression e;
  TKDBLexer lexer("TOSTRING(DS, 'DD.MONTH YYYY')");
  lexer.GetNextCommand();
  e.ParseForValueExpression(lexer);
  // The size of TOSTRING follows the format's longest text: 2 + 1 + 9 + 1 + 4.
  EXPECT_EQ(e.GetDataSize(), 2 + 1 + 9 + 1 + 4);
  TKDBExpression none;
  EXPECT_EQ(none.GetDataType(), aftUnknown);
  EXPECT_EQ(none.GetDataSize(), 0);
  auto blob = std::make_unique<TKDBExprNodeConst>();
  blob->Value.Clear(bftBlob);
  auto sum = std::make_unique<TKDBExprNodeArithmetic>(doADD);
  sum->AddChild(std::move(blob));
  sum->AddChild(std::make_unique<TKDBExprNodeConst>());
  TKDBExpression unknown(std::move(sum));
  // A blob plus an untyped constant has no type, so GetDataType raises 30283.
  EXPECT_THAT(KDBRaisedBy([&] { unknown.GetDataType(); }), IsKDBErrorContaining(30283, "Cannot determine expression type"));
}

// Evaluating a filter of fixed-size and string fields on row after row allocates nothing: the
// field values are linked into the row, the results reuse their images.
TEST_F(TReceiptRow, FilterEvaluationAllocatesNothing) {
  TKDBExpression e;
  e.ParseForFilter(&Row,
                   "Název = 'abc' AND [Počet Ks] > 5 AND Active AND NOT (Cena < 1.5) "
                   "AND (Číslo_faktury <> 'F-1' OR Název IS NULL) AND [Počet Ks] IN (6, 7) "
                   "AND [Počet Ks] BETWEEN 1 AND 9 AND DS >= DATE '2013-02-01'",
                   false, false);
  Row.SetFieldText("Název", "abc");
  Row.SetFieldText("Počet Ks", "6");
  Row.SetFieldText("Active", "1");
  Row.SetFieldText("Cena", "2");
  Row.SetFieldText("Číslo_faktury", "F-17");
  Row.SetFieldText("DS", "2013-02-15");
  // The first evaluation runs before the count starts, so any one-off setup is not counted.
  e.AssignCursorBuffer(Row.RecordBuffer(), false);
  ASSERT_TRUE(e.GetResult());
  const long before = GAllocations;
  // Each pass re-points the tree at the row buffer, as a scan would for each new row.
  for (int row = 0; row < 100; ++row) {
    e.AssignCursorBuffer(Row.RecordBuffer(), false);
    EXPECT_TRUE(e.GetResult());
  }
  EXPECT_EQ(GAllocations - before, 0);

  // A quoted date is read from its text at every row, in the ISO form and in the regional one.
  TKDBExpression range;
  // A mix of an ISO bound and a regional bound, both converted again at every row.
  range.ParseForFilter(&Row, "DS >= '2013-02-01' AND DS <= '28.02.2013'", false, false);
  range.AssignCursorBuffer(Row.RecordBuffer(), false);
  ASSERT_TRUE(range.GetResult());
  const long beforeRange = GAllocations;
  for (int row = 0; row < 100; ++row) {
    range.AssignCursorBuffer(Row.RecordBuffer(), false);
    EXPECT_TRUE(range.GetResult());
  }
  EXPECT_EQ(GAllocations - beforeRange, 0);
}

}  // namespace
