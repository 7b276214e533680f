#pragma once
// Test helpers of this folder: a scratch folder and a second process holding a file.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ReportingChild.h"
#include "TestFolder.h"
#include "platform/os/FileMode.h"

// The helper program os_test_child, started with the file, modes and optional action; it reports
// one outcome line and keeps the file open until Finish or Kill.
class TChildProcess : public TReportingChild {
 public:
  TChildProcess(const std::string& path, TFileAccess access, TFileShare share, const std::string& action = {},
                int64_t offset = 0);

  const std::string& Outcome() const { return Report(); }
};

// Starts a child, takes its outcome and lets it end.
std::string ChildOutcome(const std::string& path, TFileAccess access, TFileShare share,
                         const std::string& action = {}, int64_t offset = 0);
