/*
 * KdbProgressLine builds a callback that rewrites one terminal line with "\r" at each call.
 * KdbWithProgressLine hands it to the work only when standard error is a terminal, then erases the
 * line on success or ends it with a newline before rethrowing on failure.
 */
#include "tools/kdb/KdbProgressLine.h"

#include <unistd.h>

#include <ostream>
#include <string>

namespace {

// One MiB is 1048576 bytes.
constexpr int64_t KMiB = 1 << 20;

}  // namespace

TKDBCopyProgress KdbProgressLine(std::ostream& err, std::string_view done, TKdbProgressUnit unit) {
  // err is captured by reference and must outlive the callback, while done is copied.
  return [&err, done = std::string(done), unit](int64_t count, int64_t total) {
    // A total of zero or less shows 100 %; 120 of 285 shows 42 %, since 12000 / 285 rounds down.
    // Byte counts are divided down to whole MiB.
    err << "\r" << (total > 0 ? count * 100 / total : 100) << " % " << done << " (";
    if (unit == TKdbProgressUnit::Bytes) err << count / KMiB << " of " << total / KMiB << " MiB)";
    else err << count << " of " << total << " pages)";
    err << std::flush;
  };
}

void KdbWithProgressLine(std::ostream& err, std::string_view done, TKdbProgressUnit unit,
                         const std::function<void(const TKDBCopyProgress& progress)>& work) {
  if (isatty(STDERR_FILENO) == 0) {
    // When standard error is not a terminal, the work gets an empty progress callback.
    work(nullptr);
    return;
  }
  try {
    work(KdbProgressLine(err, done, unit));
    // "\r\033[K" returns to the start of the line and erases it.
    err << "\r\033[K" << std::flush;
  } catch (...) {
    err << "\n";
    throw;
  }
}
