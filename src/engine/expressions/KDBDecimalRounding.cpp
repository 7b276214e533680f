/*
 * Rounds a double to a number of decimal places, or to tens and hundreds for negative digits. The
 * value is scaled by a power of ten, nudged by a tolerance proportional to its size, rounded to
 * the nearest integer (ties to even) and scaled back. Each mode is expressed as one such
 * nearest-integer rounding of a shifted value or of its magnitude.
 */
#include "engine/expressions/KDBDecimalRounding.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double RelativeTolerance = 5.481726184209375e-16;

// Nearest integer, ties to even (the default floating-point rounding).
double RoundEven(double v) { return std::nearbyint(v); }

}  // namespace

double DecimalRound(double x, int32_t digits, int32_t mode) {
  // The mode check covers drNone (0) and anything above drRndUp; NaN and infinities come back
  // unchanged.
  if (mode < drHalfEven || mode > drRndUp || !std::isfinite(x)) return x;
  const double p = std::pow(10.0, std::abs(static_cast<double>(digits)));
  // The tolerance is relative to |x| and is scaled along with x, so it stays the same fraction of
  // the scaled value v.
  double e = std::fabs(x * RelativeTolerance);
  double v = 0;
  if (digits < 0) {
    e /= p;
    v = x / p;
  } else {
    e *= p;
    v = x * p;
  }
  const double g = std::fabs(v);
  const double h = e - 0.5;
  double r = 0;
  switch (mode) {
    case drHalfEven:
      // Half-even first tries the value nudged down. An odd result means the value was a tie that
      // rounded to an odd neighbour (3.5 gives 3), so it is redone nudged up, giving 4. For -2.5,
      // v - e gives -3, which is odd, and v + e gives -2.
      r = RoundEven(v - e);
      if (std::fmod(r, 2.0) != 0) r = RoundEven(v + e);
      break;
    case drHalfPos: r = RoundEven(v + e); break;
    case drHalfNeg: r = RoundEven(v - e); break;
    case drHalfDown: r = RoundEven(g - e); break;
    case drHalfUp: r = RoundEven(g + e); break;
    // With h = e - 0.5, v + h is v - 0.5 + e, and rounding to the nearest integer gives the floor:
    // 27.1 becomes 26.6 + e, which rounds to 27, so 2.71 becomes 2.7. RndPos rounds v + 0.5 - e,
    // the ceiling; RndDown and RndUp do the same on the magnitude.
    case drRndNeg: r = RoundEven(v + h); break;
    case drRndPos: r = RoundEven(v - h); break;
    case drRndDown: r = RoundEven(g + h); break;
    // Only drRndUp reaches this case, since the mode check has already limited mode to 1..9.
    default: r = RoundEven(g - h); break;
  }
  // These modes round the magnitude; the sign comes back afterwards.
  const bool onMagnitude = mode == drHalfDown || mode == drHalfUp || mode == drRndDown || mode == drRndUp;
  // For 1250 with digits -2, p = 100 and v = 12.5. Half-even rounds that to 12, and 12 * 100 gives
  // 1200.
  double result = digits < 0 ? r * p : r / p;
  if (onMagnitude && x < 0) result = -result;
  return result;
}
