#pragma once
// Sleeping and the millisecond tick counter of a steady clock (unaffected by changes of the
// wall-clock time).

#include <cstdint>

void OSSleep(uint32_t milliseconds);
// Milliseconds of the steady clock; wraps around after about 49.7 days.
uint32_t OSTickCount();
// The same count without the wrap: OSTickCount is its low 32 bits.
uint64_t OSTickCount64();
