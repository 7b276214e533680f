#pragma once
// Conversion of a value image from one base type to another.
//
// Texts are read and written by the user's regional settings, except that a text read as a
// floating number always takes "." as its decimal separator, and that 8-bit texts (not CLOBs)
// are tried in the fixed ISO forms before the regional date and time forms (whose date numbers
// are parted by the regional date separator only, KDBRegionalDates.h). Errors:
//   30052 "Cannot cast from '%s' to '%s'"  the pair of types has no conversion
//   30051 "Cannot cast from '%s' to '%s'"  the value cannot be converted (any error inside)
//   30054 "Cannot copy data into new memory"  the result image cannot be allocated

#include <cstdint>
#include <string>

#include "engine/base/KDBTypes.h"

// Converts into Target, which receives the exact image (texts with their terminator, CLOBs
// without). Fixed-size results fit the string's own small buffer, so they allocate nothing.
void ConvertValueImage(const void* source, int32_t sourceSize, TKDBBaseFieldType sourceType,
                       TKDBBaseFieldType targetType, std::string& target);

// A new image of the target type from the engine's memory manager (the caller owns it and
// frees it with KDBMemoryManager().FreeMem), its size in TargetSize.
void* ConvertValueBuffer(const void* source, int32_t sourceSize, TKDBBaseFieldType sourceType,
                         TKDBBaseFieldType targetType, int32_t& targetSize);

// An image of exactly Size bytes copied into a new block of the memory manager (30054 when
// it cannot be allocated). A block has at least one byte, so an empty CLOB image gets one.
void* CopyValueImage(const void* image, int32_t size);
