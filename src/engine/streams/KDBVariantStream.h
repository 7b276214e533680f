#pragma once
// The stored form of a typed value, as table metadata keeps defaults and check bounds:
// type (1 byte), null flag (1 byte, 0xFF = NULL and nothing follows), then the image size
// (int32, little-endian) and the image. Short writes raise 10179..10182 and short reads
// 10183..10186, one code per field.

#include "engine/base/KDBVariant.h"
#include "engine/streams/KDBStream.h"

void SaveVariantToStream(const TKDBVariant& value, TKDBStream& stream);
// Clears Value to bftUnknown first, then reads the fields in the same order into a copy of
// its own. A stored size the stream cannot hold is refused with 10186 before anything is
// allocated.
void LoadVariantFromStream(TKDBVariant& value, TKDBStream& stream);
