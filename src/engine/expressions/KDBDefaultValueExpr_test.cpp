#include <gtest/gtest.h>

#include "engine/expressions/KDBDefaultValueExpr.h"

namespace {

// Whether a default text is an expression evaluated per row or a literal.
TEST(KDBDefaultValueExpr, DefaultValueIsAnExpressionOnlyWhenItComputesSomethingElse) {
  struct Case {
    const char* Text;
    bool IsExpression;
  };
  const Case cases[] = {
      {"CURRENT_DATE", true},     // a value of its own, different from the text
      {"CURRENT_DATE + 1", true},
      {"'abc'", true},            // the quoted text evaluates to abc
      {"12", false},              // evaluates to its own text
      {"abc", false},             // a field name
      {"ABS(Kusy) + 1", false},   // refers to a field below the root
      {"NULL", false},            // yields no value
      {"1 2", false},             // not one expression
      {"", false},                // an empty text is NULL
  };
  for (const Case& c : cases) {
    TKDBVariant value(bftVarchar);
    value.SetAsAnsiString(c.Text);
    EXPECT_EQ(ParseDefaultValueExpr(value) != nullptr, c.IsExpression) << c.Text;
  }
  // Only texts are looked at: a number default is always a literal.
  TKDBVariant five(bftSignedInt32);
  five.SetAsInteger(5);
  EXPECT_EQ(ParseDefaultValueExpr(five), nullptr);
}

}  // namespace
