/*
 * Table-driven tests of TKDBVariant arithmetic and inversion. Each case holds setters that build a
 * fresh left and right variant, and Apply runs the operation on the left, which then holds the
 * result. The checks cover result values with their types, how NULL and text operands behave, how
 * date-times carry days, that linked images stay untouched, and the native code and message of
 * each error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"

namespace {

// The two day numbers are consecutive, so adding 1 to the first must move the date across the
// month end to the second.
constexpr int32_t Jan31st2013 = 734899, Feb1st2013 = 734900;  // day numbers

using TSetter = std::function<void(TKDBVariant&)>;

// A TSetter delays setting a value until a case runs on its own fresh variant; the lambdas capture
// by copy, and Text captures only the pointer to its string literal.
TSetter Int(int32_t value) { return [=](TKDBVariant& v) { v.SetAsInteger(value); }; }
TSetter Text(const char* value) { return [=](TKDBVariant& v) { v.SetAsAnsiString(value); }; }
// Clear(type) gives a NULL that still has a type, which matters because Add treats a NULL string
// differently from a NULL integer.
TSetter Null(TKDBBaseFieldType type) { return [=](TKDBVariant& v) { v.Clear(type); }; }
TSetter DateTime(int32_t date, int32_t time) {
  return [=](TKDBVariant& v) { v.SetAsKDBDateTime({date, time}); };
}

// These are the test's own operation names, mapped onto the variant's methods by Apply.
enum TOperation { opAdd, opSub, opMul, opDiv };

// The left operand receives the result in place; the right one is only read.
void Apply(TKDBVariant& left, const TKDBVariant& right, TOperation operation) {
  switch (operation) {
    case opAdd: return left.Add(right);
    case opSub: return left.Sub(right);
    case opMul: return left.Mul(right);
    case opDiv: return left.Division(right);
  }
}

// Each case gives the expected result type and the result as text, so the same row checks both the
// common type that was chosen and the value.
TEST(KDBVariantArithmetic, ResultsAndTheirTypes) {
  const struct {
    const char* Name;
    TSetter Left;
    TOperation Operation;
    TSetter Right;
    TKDBBaseFieldType Type;
    const char* Expected;  // the result as text; "NULL" for NULL
  } cases[] = {
      {"date + 1", [](TKDBVariant& v) { v.SetAsKDBDate(Jan31st2013); }, opAdd, Int(1), bftDate, "1.2.2013"},
      {"'a' + NULL", Text("a"), opAdd, Null(bftVarchar), bftVarchar, "a"},
      {"'a' - NULL", Text("a"), opSub, Null(bftVarchar), bftVarchar, "NULL"},
      {"NULL text + 5", Null(bftVarchar), opAdd, Int(5), bftSignedInt32, "5"},
      {"NULL int + 5", Null(bftSignedInt32), opAdd, Int(5), bftSignedInt32, "NULL"},
      {"5 + NULL", Int(5), opAdd, Null(bftSignedInt32), bftSignedInt32, "NULL"},
      {"'ab' + 'cd'", Text("ab"), opAdd, Text("cd"), bftVarchar, "abcd"},
      {"'x' + 12", Text("x"), opAdd, Int(12), bftVarchar, "x12"},
      {"wide + text", [](TKDBVariant& v) { v.SetAsWideString(u"č"); }, opAdd, Text("á"), bftWideVarchar, "čá"},
      {"7 / 2", Int(7), opDiv, Int(2), bftSignedInt32, "3"},
      {"-7 / 2", Int(-7), opDiv, Int(2), bftSignedInt32, "-3"},
      {"7 * 1.5", Int(7), opMul, [](TKDBVariant& v) { v.SetAsDouble(1.5); }, bftDouble, "10,5"},
      {"int8 127 + 1", [](TKDBVariant& v) { v.SetAsShortint(127); }, opAdd,
       [](TKDBVariant& v) { v.SetAsShortint(1); }, bftSignedInt8, "-128"},
      {"int8 -1 + uint16 1", [](TKDBVariant& v) { v.SetAsShortint(-1); }, opAdd,
       [](TKDBVariant& v) { v.SetAsWord(1); }, bftUnsignedInt16, "0"},
      {"currency / 4", [](TKDBVariant& v) { v.SetAsCurrency(10); }, opDiv, Int(4), bftCurrency, "2,5"},
      {"time - time", [](TKDBVariant& v) { v.SetAsKDBTime(3600000); }, opSub,
       [](TKDBVariant& v) { v.SetAsKDBTime(7200000); }, bftTime, "-3600000"},
      {"true * false", [](TKDBVariant& v) { v.SetAsBoolean(true); }, opMul,
       [](TKDBVariant& v) { v.SetAsBoolean(false); }, bftLogical, "True"},
      {"false - false", [](TKDBVariant& v) { v.SetAsBoolean(false); }, opSub,
       [](TKDBVariant& v) { v.SetAsBoolean(false); }, bftLogical, "False"},
  };
  // SCOPED_TRACE adds the case name to any failure inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // New variants for each case, so the first setter alone fixes each operand's type.
    TKDBVariant left, right;
    c.Left(left);
    c.Right(right);
    Apply(left, right, c.Operation);
    EXPECT_EQ(left.DataType(), c.Type);
    // A time result is compared as its millisecond count, so a negative difference such as
    // -3600000 is checked as that number.
    if (left.DataType() == bftTime) EXPECT_EQ(std::to_string(left.AsKDBTime()), c.Expected);
    else EXPECT_EQ(left.IsNull() ? "NULL" : left.AsAnsiString(), c.Expected);
  }
}

// The cases trace the carry: 23h + 2h is 25h, one day plus 3600000; 1h - (1 day 2h) moves the date
// back one day and leaves the time at -3600000 instead of borrowing; 50000000 * 3 = 150000000
// carries one day and keeps 63600000; 50000000 / 7 truncates to 7142857 while 10 / 3 gives 3.
TEST(KDBVariantArithmetic, DateTimesCarryWholeDaysOfTheTime) {
  const struct {
    TSetter Left;
    TOperation Operation;
    TSetter Right;
    TKDBDateTime Expected;
  } cases[] = {
      {DateTime(Feb1st2013, 23 * 3600000), opAdd, DateTime(0, 2 * 3600000), {Feb1st2013 + 1, 3600000}},
      {DateTime(Feb1st2013, 3600000), opSub, DateTime(1, 2 * 3600000), {Feb1st2013 - 1, -3600000}},
      {DateTime(10, 50000000), opMul, DateTime(2, 3), {20 + 1, 150000000 - 86400000}},
      {DateTime(10, 50000000), opDiv, DateTime(3, 7), {3, 7142857}},
  };
  for (const auto& c : cases) {
    TKDBVariant left, right;
    c.Left(left);
    c.Right(right);
    Apply(left, right, c.Operation);
    EXPECT_EQ(left.AsKDBDateTime().Date, c.Expected.Date);
    EXPECT_EQ(left.AsKDBDateTime().Time, c.Expected.Time);
  }
}

// SetData with false links the variant to field, so Add and InvertValue must compute in an image
// of their own while field keeps 5.
TEST(KDBVariantArithmetic, ALinkedLeftOperandLeavesItsImageAlone) {
  int32_t field = 5;
  TKDBVariant v;
  v.SetData(&field, sizeof field, bftSignedInt32, false);
  TKDBVariant one;
  one.SetAsInteger(1);
  v.Add(one);
  EXPECT_EQ(v.AsInteger(), 6);
  // The variant owns its image after Add, so it is linked to field again before the inversion is
  // tested.
  v.SetData(&field, sizeof field, bftSignedInt32, false);
  v.InvertValue();
  EXPECT_EQ(v.AsInteger(), -5);
  EXPECT_EQ(field, 5);
}

// Inversion wraps at the type's width: byte 5 becomes 256 - 5 = 251, and INT32_MIN stays INT32_MIN
// because its negation does not fit in 32 bits.
TEST(KDBVariantArithmetic, InvertValue) {
  TKDBVariant byte;
  byte.SetAsByte(5);
  byte.InvertValue();
  EXPECT_EQ(byte.AsByte(), 251);
  TKDBVariant minimum;
  minimum.SetAsInteger(INT32_MIN);
  minimum.InvertValue();
  EXPECT_EQ(minimum.AsInteger(), INT32_MIN);
  TKDBVariant date;
  date.SetAsKDBDate(10);
  date.InvertValue();
  EXPECT_EQ(date.AsKDBDate(), -10);
  TKDBVariant logical;
  logical.SetAsBoolean(true);
  logical.InvertValue();
  EXPECT_FALSE(logical.AsBoolean());
  TKDBVariant extended;
  extended.SetAsExtended(2.5L);
  extended.InvertValue();
  EXPECT_EQ(extended.AsExtended(), -2.5L);
  // A variant built with only a type is a NULL of that type, and inverting it must leave it NULL
  // without raising.
  TKDBVariant null(bftSignedInt32);
  null.InvertValue();
  EXPECT_TRUE(null.IsNull());
}

// Codes 30125 to 30127 name the operator of a non-numeric operation, 30128 is any division error,
// and 30052 is raised when two types have no common type, as with BLOB and integer or logical and
// date.
TEST(KDBVariantArithmetic, ErrorsCarryTheirCodes) {
  const struct {
    TSetter Left;
    TOperation Operation;
    TSetter Right;
    int32_t Code;
    const char* Message;
  } cases[] = {
      {Int(7), opDiv, Int(0), 30128, "Division error: Division by zero - Native error: 30128"},
      {[](TKDBVariant& v) { v.SetAsDouble(1); }, opDiv, Int(0), 30128,
       "Division error: Floating point division by zero - Native error: 30128"},
      {DateTime(1, 1), opDiv, DateTime(1, 0), 30128, "Division error: Division by zero - Native error: 30128"},
      {Text("a"), opSub, Text("b"), 30125, "Not numeric argument in numeric operator '-' - Native error: 30125"},
      {Text("a"), opMul, Int(2), 30126, "Not numeric argument in numeric operator '*' - Native error: 30126"},
      {Text("a"), opDiv, Int(2), 30127, "Not numeric argument in numeric operator '/' - Native error: 30127"},
      {[](TKDBVariant& v) { v.SetData("ab", 2, bftBlob, true); }, opAdd, Int(1), 30052,
       "Cannot cast from 'BLOB' to 'Unknown' - Native error: 30052"},
      {[](TKDBVariant& v) { v.SetAsBoolean(true); }, opAdd, [](TKDBVariant& v) { v.SetAsKDBDate(1); }, 30052,
       "Cannot cast from 'LOGICAL' to 'Unknown' - Native error: 30052"},
  };
  for (const auto& c : cases) {
    TKDBVariant left, right;
    c.Left(left);
    c.Right(right);
    // Reaching ADD_FAILURE means the operation returned normally when it should have raised.
    try {
      Apply(left, right, c.Operation);
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), c.Code);
      EXPECT_STREQ(e.what(), c.Message);
    }
  }

  // Time is tested apart from the table: a DATE can be inverted, but a TIME raises 30123.
  TKDBVariant time;
  time.SetAsKDBTime(1);
  try {
    time.InvertValue();
    ADD_FAILURE() << "no error";
  } catch (const EKDBException& e) {
    EXPECT_STREQ(e.what(), "Cannot invert value with not numeric type 'TIME' - Native error: 30123");
  }
}

}  // namespace
