#include "platform/data/ExceptionReporter.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <iostream>

namespace {

// Constant-initialised, so a reporter registered by another library's static initialiser is
// never overwritten by this one's.
constinit std::atomic<TExceptionReporter> Reporter{nullptr};

// "program: message", as command-line programs write their errors.
void WriteToStandardError() {
  try {
    throw;
  } catch (const std::exception& error) {
    std::cerr << program_invocation_short_name << ": " << error.what() << '\n';
  } catch (...) {
    std::cerr << program_invocation_short_name << ": Unknown error\n";
  }
}

}  // namespace

TExceptionReporter SetExceptionReporter(TExceptionReporter reporter) { return Reporter.exchange(reporter); }

void ReportException() {
  const TExceptionReporter reporter = Reporter.load();
  if (reporter) reporter();
  else WriteToStandardError();
}
