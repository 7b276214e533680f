/*
 * Starts the helper child for the share-mode tests. ChildArguments encodes the path, access and
 * share mode as argument strings, and TChildProcess hands them to TReportingChild. ChildOutcome
 * calls Finish on one child and returns the outcome it reported.
 */
#include "OSTestSupport.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> ChildArguments(const std::string& path, TFileAccess access, TFileShare share,
                                        const std::string& action, int64_t offset) {
  std::vector<std::string> arguments{OS_TEST_CHILD, path, access == faReadWrite ? "rw" : "r",
                                     share == fsExclusive ? "x" : share == fsDenyWrite ? "w" : "n"};
  // With an empty action no offset is passed either, so the child gets four arguments and only
  // opens the file.
  if (!action.empty()) {
    arguments.push_back(action);
    arguments.push_back(std::to_string(offset));
  }
  return arguments;
}

}  // namespace

TChildProcess::TChildProcess(const std::string& path, TFileAccess access, TFileShare share,
                             const std::string& action, int64_t offset)
    : TReportingChild(ChildArguments(path, access, share, action, offset)) {}

std::string ChildOutcome(const std::string& path, TFileAccess access, TFileShare share, const std::string& action,
                         int64_t offset) {
  TChildProcess child(path, access, share, action, offset);
  child.Finish();
  return child.Outcome();
}
