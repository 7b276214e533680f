#pragma once
// A helper program started by a test: it reports one line on standard output, then waits for
// its standard input to close (Finish) or to be killed (Kill). Multi-process tests use it to
// hold a file, a lock or a connection in a real second process.

#include <string>
#include <utility>
#include <vector>

#include "ConversingChild.h"

class TReportingChild {
 public:
  // arguments[0] is the program.
  explicit TReportingChild(std::vector<std::string> arguments) : FChild(std::move(arguments)) {
    FReport = FChild.Answer(30000);
    FChild.StopListening();
  }

  // The one line the child reported; "" when it ended first.
  const std::string& Report() const { return FReport; }
  // Lets the child end; answers its exit status.
  int Finish() { return FChild.Finish(); }
  // Ends the child with SIGKILL and waits for it.
  void Kill() { FChild.Kill(); }

 private:
  TConversingChild FChild;
  std::string FReport;
};
