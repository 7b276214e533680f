#include "tools/kdb/KdbProgressLine.h"

#include <ostream>
#include <string>

namespace {

constexpr int64_t KMiB = 1 << 20;

}  // namespace

TKDBCopyProgress KdbProgressLine(std::ostream& err, std::string_view done) {
  return [&err, done = std::string(done)](int64_t bytes, int64_t total) {
    err << "\r" << (total > 0 ? bytes * 100 / total : 100) << " % " << done << " (" << bytes / KMiB << " of "
        << total / KMiB << " MiB)" << std::flush;
  };
}
