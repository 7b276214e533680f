#pragma once
// Running kdb as a person does, for the command-line tests (KDB_TOOL_PATH names the program).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RunProcess.h"
#include "engine/disk/KDBDiskTestSupport.h"

// extraEnv: "NAME=value" added to the environment.
inline TProcessResult Kdb(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
  return RunProcess(KDB_TOOL_PATH, args, extraEnv);
}

// The same, ended after 20 seconds: a hang shows as exit status 124.
inline TProcessResult KdbWithTimeout(const std::vector<std::string>& args) {
  std::vector<std::string> all{"20", KDB_TOOL_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess("/usr/bin/timeout", all);
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each damaged copy (a description and its bytes) written to victim in turn: kdb info and kdb
// check end with exit 0 or 1 and words for it, never a crash, a sanitizer report or a hang.
inline void ExpectCommandsSurviveDamage(const std::string& victim,
                                        const std::vector<std::pair<std::string, std::vector<uint8_t>>>& damaged) {
  for (const auto& [damage, bytes] : damaged) {
    WriteFileBytes(victim, bytes);
    for (const std::string command : {"info", "check"}) {
      SCOPED_TRACE(damage + ", kdb " + command);
      const TProcessResult r = KdbWithTimeout({command, victim});
      ASSERT_TRUE(r.ExitCode == 0 || r.ExitCode == 1) << r.ExitCode << "\n" << r.Out << r.Err;
      EXPECT_FALSE(Contains(r.Err, "Sanitizer") || Contains(r.Err, "runtime error")) << r.Err;
      if (r.ExitCode == 1) {
        EXPECT_FALSE(r.Err.empty() && !Contains(r.Out, "Problem: ")) << r.Out;
      }
    }
  }
}
