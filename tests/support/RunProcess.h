#pragma once
// Runs a program to its end and collects what it printed: the tests' view of a command line.

#include <string>
#include <vector>

struct TProcessResult {
  int ExitCode = -1;  // the exit status, or 128 + signal number when the program was killed
  std::string Out;
  std::string Err;
};

// Runs program with args (argv[0] is the program), with extraEnv ("NAME=value") added to the
// environment in place of what it names, and waits for it. Its standard input is empty, never the terminal of the test.
TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv = {});
