/*
 * Checks a new parameter's defaults (unknown type, null, empty name), and case-insensitive lookup
 * including non-ASCII letters. It also checks that the first of two equal names wins, the const
 * overload, and that Clear empties the list.
 */
#include <gtest/gtest.h>

#include "engine/base/KDBVariant.h"

namespace {

TEST(KDBSQLParams, ParametersAreFoundByNameIgnoringCase) {
  TKDBSQLParams params;
  TKDBSQLParam& first = params.AddCreated();
  EXPECT_EQ(first.DataType(), bftUnknown);
  EXPECT_TRUE(first.IsNull());
  EXPECT_EQ(first.Name, "");
  first.Name = "Název";
  first.SetAsAnsiString("čaj");
  TKDBSQLParam& second = params.AddCreated();
  second.Name = "kod";
  second.SetAsInteger(7);
  TKDBSQLParam& third = params.AddCreated();
  third.Name = "KOD";

  EXPECT_EQ(params.Count(), 3);
  EXPECT_EQ(&params.Items(1), &second);
  EXPECT_EQ(params.GetParamByName("NÁZEV"), &first);
  EXPECT_EQ(params.GetParamByName("Kod"), &second);  // the first of two equal names
  // An accent is not a case difference, so "kód" finds no parameter.
  EXPECT_EQ(params.GetParamByName("kód"), nullptr);
  const TKDBSQLParams& constParams = params;
  EXPECT_EQ(constParams.GetParamByName("název")->AsAnsiString(), "čaj");

  params.Clear();
  EXPECT_EQ(params.Count(), 0);
  EXPECT_EQ(params.GetParamByName("kod"), nullptr);
}

}  // namespace
