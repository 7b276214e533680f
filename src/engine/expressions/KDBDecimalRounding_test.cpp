/*
 * Checks each rounding mode on ties, on fractions and on negative numbers. The decimal cases 2.675
 * and 1.005 must round up to 2.68 and 1.01 although their binary values lie just below the tie.
 * Negative digits round 1234, 1250 and 1350 to hundreds. A mode of 0 or 12, a NaN and an infinity
 * must all pass through unchanged.
 */
#include "engine/expressions/KDBDecimalRounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(KDBDecimalRounding, Modes) {
  struct TCase {
    double X;
    int32_t Digits;
    int32_t Mode;
    double Result;
  } cases[] = {
      {2.5, 0, drHalfEven, 2},     {3.5, 0, drHalfEven, 4},     {-2.5, 0, drHalfEven, -2},
      {2.5, 0, drHalfPos, 3},      {-2.5, 0, drHalfPos, -2},    {2.5, 0, drHalfNeg, 2},
      {-2.5, 0, drHalfNeg, -3},    {2.5, 0, drHalfDown, 2},     {-2.5, 0, drHalfDown, -2},
      {2.5, 0, drHalfUp, 3},       {-2.5, 0, drHalfUp, -3},     {2.71, 1, drRndNeg, 2.7},
      {-2.71, 1, drRndNeg, -2.8},  {2.71, 1, drRndPos, 2.8},    {2.7, 1, drRndPos, 2.7},
      {-2.79, 1, drRndDown, -2.7}, {2.71, 1, drRndUp, 2.8},     {-2.71, 1, drRndUp, -2.8},
      {2.675, 2, drHalfUp, 2.68},  {1.005, 2, drHalfUp, 1.01},  {1234, -2, drHalfEven, 1200},
      {1250, -2, drHalfEven, 1200}, {1350, -2, drHalfEven, 1400}, {1.26, 1, drHalfEven, 1.3},
      {2.5, 0, drNone, 2.5},       {2.5, 0, 12, 2.5},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, because results like 2.7 come from a
  // division by p.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(DecimalRound(c.X, c.Digits, c.Mode), c.Result) << c.X << " " << c.Digits << " mode " << c.Mode;
  // NaN never equals itself, so it is tested with isnan.
  EXPECT_TRUE(std::isnan(DecimalRound(std::nan(""), 2, drHalfUp)));
  EXPECT_EQ(DecimalRound(std::numeric_limits<double>::infinity(), 2, drHalfUp), std::numeric_limits<double>::infinity());
}

}  // namespace
