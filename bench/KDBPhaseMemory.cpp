/*
 * Takes memory figures from the kernel's per-process status text. The constructor trims the heap,
 * resets the peak and keeps VmRSS as the start. PeakBytes reads VmHWM anew on each call.
 */
#include "KDBPhaseMemory.h"

#include <malloc.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// A "Vm...:  1234 kB" line of /proc/self/status, in bytes.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = key + ":";
  // Values are in kB: "VmRSS:  1234 kB" gives 1263616, with stoll skipping the blanks and stopping
  // at " kB".
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  throw std::runtime_error("no " + key + " in /proc/self/status");
}

void ResetPeak() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  if (!clearRefs.flush()) throw std::runtime_error("cannot reset the peak resident set");
}

}  // namespace

TPhaseMemory::TPhaseMemory() {
  malloc_trim(0);
  ResetPeak();
  FStartBytes = StatusBytes("VmRSS");
}

int64_t TPhaseMemory::PeakBytes() const { return StatusBytes("VmHWM"); }
