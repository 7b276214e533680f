// kdb eval as a person uses it to try a filter or an expression.

#include <gtest/gtest.h>

#include "RunProcess.h"

namespace {

// ErrContains is matched as a substring of stderr. An empty string matches any output, since find
// of "" returns 0.
struct TEvalCase {
  std::vector<std::string> Args;
  int ExitCode;
  std::string Out;
  std::string ErrContains;
};

TEST(KdbEval, PrintsTheValueOrTheError) {
  // The bounds are inclusive, so 15.02.2013 gives True and 1.3.2013 gives False. A field with no
  // value also gives False, because comparing NULL is not true.
  const std::string range = "DS >= '01.02.2013' AND DS <= '28.02.2013'";
  const std::vector<TEvalCase> cases = {
      {{"1 + 2 * 3"}, 0, "7\n", ""},
      {{"--field", "DS:DATE=15.02.2013", range}, 0, "True\n", ""},
      {{"--field", "DS:DATE=1.3.2013", range}, 0, "False\n", ""},
      {{"--field", "DS:DATE", range}, 0, "False\n", ""},
      {{"--field", "DS:DATE", "DS"}, 0, "NULL\n", ""},
      {{"--field", "DS:DATE=2013-02-01", "DS + 1"}, 0, "2.2.2013\n", ""},
      {{"--field", "Název:STRING(40)=abc", "Název = 'ABC'"}, 0, "False\n", ""},
      {{"--ci", "--field", "Název:STRING(40)=abc", "Název = 'ABC'"}, 0, "True\n", ""},
      {{"--partial", "--field", "Název:STRING(40)=abcdef", "Název = 'abc*'"}, 0, "True\n", ""},
      {{"--field", "Číslo_faktury:STRING(20)=F-17", "Číslo_faktury = 'F-17'"}, 0, "True\n", ""},
      {{"--field", "Počet Ks:INTEGER=12", "[Počet Ks] > 5"}, 0, "True\n", ""},
      {{"'a' || 'b'"}, 0, "ab\n", ""},
      {{"1.5 * 2"}, 0, "3\n", ""},
      {{"(1"}, 1, "", "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
      {{"--field", "N:INTEGER=x", "N"}, 1, "", "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051"},
      {{"Foo = 1"}, 1, "", "Field 'Foo' not found"},
      {{}, 2, "", "no expression given"},
      {{"--field", "X:NUMBER", "1"}, 2, "", "unknown field type 'NUMBER'"},
      {{"--field", "X:STRING(0)", "1"}, 2, "", "size of field 'X'"},
      {{"--field", "X:STRING", "1"}, 2, "", "field 'X' of type STRING needs a size"},
      {{"--field", "X:DATE(4)", "1"}, 2, "", "field 'X' of type DATE takes no size"},
      {{"--field"}, 2, "", "--field needs"},
      {{"--bogus", "1"}, 2, "", "unknown option '--bogus'"},
      {{"1", "2"}, 2, "", "only one expression"},
  };
  // Each case runs kdb as a separate process with "eval" put before its arguments.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"eval"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    auto r = RunProcess(KDB_TOOL_PATH, args);
    // The printed argument list labels any failure, so a failing case can be found among the
    // others.
    const std::string shown = ::testing::PrintToString(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << shown << "\n" << r.Err;
    EXPECT_EQ(r.Out, c.Out) << shown;
    EXPECT_NE(r.Err.find(c.ErrContains), std::string::npos) << shown << "\n" << r.Err;
    // Exit code 2 marks a command-line mistake, and the test expects it to also print the eval
    // usage. Exit code 1 marks an expression error and prints no usage.
    if (c.ExitCode == 2) {
      EXPECT_NE(r.Err.find("Usage: kdb eval"), std::string::npos) << shown;
    }
  }
}

}  // namespace
