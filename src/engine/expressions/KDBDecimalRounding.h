#pragma once
// Rounding to a number of decimal places with a choice of how halves and the rest go. A
// relative tolerance absorbs the binary representation error of decimal fractions, so that
// 2.675 rounds to 2.68 like the decimal number it stands for.

#include <cstdint>

enum TDecimalRoundingMode : uint8_t {
  drNone = 0,      // the value unchanged
  drHalfEven = 1,  // halves to the even neighbour (banker's rounding)
  drHalfPos = 2,   // halves toward plus infinity
  drHalfNeg = 3,   // halves toward minus infinity
  drHalfDown = 4,  // halves toward zero
  drHalfUp = 5,    // halves away from zero
  drRndNeg = 6,    // floor
  drRndPos = 7,    // ceiling
  drRndDown = 8,   // truncation
  drRndUp = 9,     // away from zero
};

// X rounded to Digits decimal places (a negative Digits rounds to tens, hundreds...). A mode
// outside 1..9, an infinite X and a NaN give X unchanged.
double DecimalRound(double x, int32_t digits, int32_t mode);
