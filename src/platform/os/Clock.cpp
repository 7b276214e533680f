/*
 * Sleeps and reads milliseconds from std::chrono::steady_clock, whose epoch is unspecified, so
 * only differences between tick counts mean anything.
 */
#include "platform/os/Clock.h"

#include <chrono>
#include <thread>

void OSSleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The cast keeps the low 32 bits.
uint32_t OSTickCount() { return static_cast<uint32_t>(OSTickCount64()); }

uint64_t OSTickCount64() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}
