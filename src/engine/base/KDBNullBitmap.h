#pragma once
// The null bitmap at the start of every row image: field i (0-based, in definition order) owns
// bit i (KDBBits.h). A set bit means NULL.

#include <cstdint>

#include "engine/base/KDBBits.h"

constexpr int32_t KDBNullBitmapSize(int32_t fieldCount) { return fieldCount / 8 + (fieldCount % 8 > 0 ? 1 : 0); }

inline bool IsNullBit(int32_t fieldNo, const uint8_t* recordBuffer) { return KDBTestBit(recordBuffer, fieldNo); }

inline void SetNullBit(bool isNull, int32_t fieldNo, uint8_t* recordBuffer) { KDBPutBit(recordBuffer, fieldNo, isNull); }
