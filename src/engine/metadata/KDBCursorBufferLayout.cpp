/*
 * Places the bookmark, the bookmark flag, the calculated-field area and the key header directly
 * behind a row's memory image, and reads and writes the key header at that offset. For example, S
 * = 30 gives a bookmark at 30, the flag at 36, calculated fields at 37 and a key buffer of 36.
 */
#include "engine/metadata/KDBCursorBufferLayout.h"

#include <cstring>

namespace {

// Header offsets count from FKeyOffset; the int32 count at offset 2 ends the 6-byte header.
constexpr int32_t ModifiedOffset = 0;
constexpr int32_t ExclusiveOffset = 1;
constexpr int32_t KeyFieldCountOffset = 2;

}  // namespace

TKDBRecordBufferLayout KDBRecordBufferLayout(const TKDBFieldDefs& fieldDefs) {
  // S is summed from the current data sizes, not taken from field offsets.
  const int32_t imageSize = fieldDefs.GetMemoryRecordBufferSize();
  TKDBRecordBufferLayout layout;
  layout.FFieldValuesOffset = fieldDefs.GetNullBitmapSize();
  layout.FBookmarkOffset = imageSize;
  layout.FBookmarkFlagOffset = imageSize + KDBBookmarkSize;
  layout.FCalculatedFieldsOffset = imageSize + KDBBookmarkSize + 1;
  layout.FRecordSize = layout.FCalculatedFieldsOffset;
  layout.FRecordBufferSize = layout.FCalculatedFieldsOffset;
  layout.FKeyOffset = imageSize;
  layout.FKeyBufferSize = imageSize + KDBKeyHeaderSize;
  return layout;
}

TKDBKeyHeader ReadKeyHeader(const TKDBRecordBufferLayout& layout, const uint8_t* keyBuffer) {
  const uint8_t* at = keyBuffer + layout.FKeyOffset;
  TKDBKeyHeader header;
  header.Modified = at[ModifiedOffset] != 0;
  header.Exclusive = at[ExclusiveOffset] != 0;
  // memcpy is used because the count sits at an unaligned offset; it is stored in host byte order.
  std::memcpy(&header.KeyFieldCount, at + KeyFieldCountOffset, sizeof header.KeyFieldCount);
  return header;
}

void WriteKeyHeader(const TKDBRecordBufferLayout& layout, const TKDBKeyHeader& header, uint8_t* keyBuffer) {
  uint8_t* at = keyBuffer + layout.FKeyOffset;
  at[ModifiedOffset] = header.Modified ? 1 : 0;
  at[ExclusiveOffset] = header.Exclusive ? 1 : 0;
  std::memcpy(at + KeyFieldCountOffset, &header.KeyFieldCount, sizeof header.KeyFieldCount);
}
