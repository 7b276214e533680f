#pragma once
// Bounded waiting for a non-blocking lock.

#include <cstdint>
#include <functional>

// The standard wait of the disk engine for its blocking locks: 4500 tries 20 ms apart, about
// 90 seconds.
inline constexpr int32_t KDBLockTries = 4500;
inline constexpr uint32_t KDBLockPauseMs = 20;

// Calls tryLock up to tries times, sleeping pauseMs milliseconds after each failure but the
// last; true as soon as one call succeeds.
bool RetryLock(int32_t tries, uint32_t pauseMs, const std::function<bool()>& tryLock);
