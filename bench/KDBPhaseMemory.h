#pragma once
// The memory one phase of a benchmark takes: the process's resident set when the phase starts
// and its peak during the phase. Starting a phase hands freed heap memory back to the system
// and resets the kernel's peak mark (/proc/self/clear_refs, "5"), so that the peak is this
// phase's own and not that of an earlier one.

#include <cstdint>

class TPhaseMemory {
 public:
  // Starts the phase.
  TPhaseMemory();
  int64_t StartBytes() const { return FStartBytes; }
  // The highest resident set since the phase started.
  int64_t PeakBytes() const;

 private:
  int64_t FStartBytes;
};
