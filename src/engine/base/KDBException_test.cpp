/*
 * Tests message formatting and both exception classes. Tables of texts and arguments are checked
 * against the exact strings from KDBFormatMessage and KDBFormatDirectivesValid. Then each
 * exception's what() and accessors are compared with the expected message.
 */
#include "engine/base/KDBException.h"

#include <gtest/gtest.h>

namespace {

struct TFormatCase {
  const char* Text;
  std::vector<TKDBFormatArg> Args;
  const char* Expected;
};

TEST(KDBFormat, FormatsDirectivesOrFlagsArgumentsThatDoNotFit) {
  // Worked examples: "%.3d" with -7 pads the digits to three and then adds the sign, giving
  // "-007". INT64_MIN prints in full. "%1:s before %0:s" takes its arguments out of order. Each
  // case after the first seven breaks the fit in one way, so the text comes back unformatted with
  // the fixed suffix.
  const std::vector<TFormatCase> cases = {
      {"Invalid field number - FieldNo = %d, FieldCount = %d", {12, 3},
       "Invalid field number - FieldNo = 12, FieldCount = 3"},
      {"Cannot cast from '%s' to '%s'", {"STRING", "INTEGER"}, "Cannot cast from 'STRING' to 'INTEGER'"},
      {"Ratio %.2f%%", {0.126}, "Ratio 0.13%"},
      {"[%5d|%-4s|%x]", {42, "ab", 255}, "[   42|ab  |FF]"},
      {"%.3d|%d|%.4x", {-7, INT64_MIN, 10}, "-007|-9223372036854775808|000A"},
      {"%1:s before %0:s", {"b", "a"}, "a before b"},
      {"Value is Null", {}, "Value is Null"},
      // wrong count
      {"Unknown DataType: '%s'", {}, "Unknown DataType: '%s' Arguments are invalid!"},
      {"Value is Null", {7}, "Value is Null Arguments are invalid!"},
      // wrong kind
      {"Memory limit exceeded (Limit = %d bytes)", {"many"}, "Memory limit exceeded (Limit = %d bytes) Arguments are invalid!"},
      {"Unknown DataType: '%s'", {3}, "Unknown DataType: '%s' Arguments are invalid!"},
      {"%f", {1}, "%f Arguments are invalid!"},
      // a directive cut off at the end of the text
      {"Broken %", {1}, "Broken % Arguments are invalid!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KDBFormatMessage(c.Text, c.Args), c.Expected) << c.Text;
  }
}

// Validity is decided from the text alone: each directive must be fillable by some integer, real
// or text argument. The argument numbers used must also run from 0 without a gap. "%s and %0:s
// again" is valid because both directives use argument 0.
TEST(KDBFormat, DirectivesValidWhenSomeArgumentsCanFit) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"Value is Null", true},
      {"Ratio %.2f%% of %5d, '%-4s' (%x)", true},
      {"%1:s before %0:d", true},
      {"%s and %0:s again", true},
      {"%z", false},             // a kind the routine does not format
      {"100%", false},           // a directive cut off at the end
      {"%.s", false},            // a precision without digits
      {"%1:s alone", false},     // argument 0 is never used
      {"%0:s, then %2:s", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(KDBFormatDirectivesValid(text), valid) << text;
}

// The table entry used here is expected to carry native code 10000 and a two-integer text. The
// hand-made entry with code 42 shows the zero padding. It also shows that a mismatched argument
// list leaves the text unformatted before the code is appended.
TEST(EKDBException, MessageEndsWithTheFiveDigitNativeError) {
  EKDBException e(KDBErrInvalidFieldNoOnGetData, {5, 2});
  EXPECT_EQ(e.NativeError(), 10000);
  EXPECT_STREQ(e.what(), "Invalid field number - FieldNo = 5, FieldCount = 2 - Native error: 10000");

  constexpr TKDBErrorCode smallCode{42, "Unknown DataType: '%s'"};
  EKDBException small(smallCode, {1, 2});
  EXPECT_STREQ(small.what(), "Unknown DataType: '%s' Arguments are invalid! - Native error: 00042");
}

// Code -8 uses the cause as the whole text. Code -1 joins its fixed text and the cause with ": ",
// or gives the fixed text alone for an empty cause. Code -99 has neither, so the message ends with
// the space after the code.
TEST(EKDBEngineError, MessageCarriesCodeAndFixedText) {
  EKDBEngineError locked(-12);
  EXPECT_EQ(locked.ErrorCode(), -12);
  EXPECT_STREQ(locked.what(), "Kestrel Engine Error # -12 Record is locked");

  EKDBEngineError check(-8, "Field 'Název' must have a value");
  EXPECT_EQ(check.ErrorMessage(), "Field 'Název' must have a value");
  EXPECT_STREQ(check.what(), "Kestrel Engine Error # -8 Field 'Název' must have a value");

  // A refusal says why after its fixed text, when the engine gave the cause.
  EKDBEngineError refused(-1, "No space left on device");
  EXPECT_STREQ(refused.what(), "Kestrel Engine Error # -1 Error adding record: No space left on device");
  EXPECT_STREQ(EKDBEngineError(-1, "").what(), "Kestrel Engine Error # -1 Error adding record");

  EKDBEngineError unknown(-99, "");
  EXPECT_STREQ(unknown.what(), "Kestrel Engine Error # -99 ");
  // Reading what() through the base-class reference checks that the message handed to
  // EDatabaseError is the one a framework handler sees.
  const EDatabaseError& asFrameworkError = unknown;
  EXPECT_EQ(asFrameworkError.what(), std::string("Kestrel Engine Error # -99 "));
}

}  // namespace
