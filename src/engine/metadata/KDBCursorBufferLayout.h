#pragma once
// The buffers a cursor hands to the dataset layer, laid out around a row's memory image of
// S bytes:
//
//   record buffer                          key buffer
//   0      S   memory image                0   S   memory image
//   S      6   bookmark (record ID)        S   1   modified flag
//   S + 6  1   bookmark flag               S+1 1   exclusive flag
//   S + 7  ..  calculated/lookup fields    S+2 4   number of key fields set (int32)
//
// The dataset layer appends its calculated-field area when it allocates a record buffer.

#include <cstdint>

#include "engine/metadata/KDBFieldDef.h"

// Where a buffered row stands; the values are the data-access framework's bookmark flags.
enum TKDBBookmarkFlag : uint8_t {
  bkfCurrent = 0,
  bkfBOF = 1,
  bkfEOF = 2,
  bkfInserted = 3,
};

inline constexpr int32_t KDBBookmarkSize = 6;
inline constexpr int32_t KDBKeyHeaderSize = 6;

struct TKDBRecordBufferLayout {
  int32_t FFieldValuesOffset = 0;       // the first field's slot: the null bitmap size
  int32_t FBookmarkOffset = 0;          // S
  int32_t FBookmarkFlagOffset = 0;      // S + 6
  int32_t FCalculatedFieldsOffset = 0;  // S + 7
  int32_t FRecordSize = 0;              // S + 7
  int32_t FRecordBufferSize = 0;        // S + 7
  int32_t FKeyOffset = 0;               // S
  int32_t FKeyBufferSize = 0;           // S + 6
};

TKDBRecordBufferLayout KDBRecordBufferLayout(const TKDBFieldDefs& fieldDefs);

// The header behind the memory image of a key buffer.
struct TKDBKeyHeader {
  bool Modified = false;
  bool Exclusive = false;
  int32_t KeyFieldCount = 0;
};

TKDBKeyHeader ReadKeyHeader(const TKDBRecordBufferLayout& layout, const uint8_t* keyBuffer);
void WriteKeyHeader(const TKDBRecordBufferLayout& layout, const TKDBKeyHeader& header, uint8_t* keyBuffer);
