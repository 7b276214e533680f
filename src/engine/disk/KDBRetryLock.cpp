/*
 * Polls a non-blocking lock a bounded number of times; a tries value of zero or less never calls
 * it.
 */
#include "engine/disk/KDBRetryLock.h"

#include "platform/os/Clock.h"

bool RetryLock(int32_t tries, uint32_t pauseMs, const std::function<bool()>& tryLock) {
  for (int32_t attempt = 1; attempt <= tries; ++attempt) {
    if (tryLock()) return true;
    if (attempt < tries) OSSleep(pauseMs);
  }
  return false;
}
