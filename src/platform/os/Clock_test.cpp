#include "platform/os/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, SleepWaitsAtLeastTheTimeOnTheTickCounter) {
  const uint64_t before = OSTickCount64();
  OSSleep(30);
  EXPECT_GE(OSTickCount64() - before, 30u);
}

TEST(Clock, TheShortCountIsTheLowHalfOfTheLongOne) {
  const uint64_t before = OSTickCount64();
  const uint32_t tick = OSTickCount();
  const uint64_t after = OSTickCount64();
  // Unsigned arithmetic keeps this right across the 32-bit wrap.
  EXPECT_LE(tick - static_cast<uint32_t>(before), after - before);
}

}  // namespace
