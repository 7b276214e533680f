#pragma once
// The header of an internal file and the arithmetic of its page chain.
//
// An internal file is a chain of pages of one page type: the first page is its start page, each
// page's NextPageNo links to the next one, -1 ends the chain. The file header sits at the start
// of the first page's data area (10 bytes):
//
//   0  1  HeaderLength      always 10
//   1  4  Size              int32, stored size in bytes
//   5  4  UncompressedSize  int32, size before compression (transacted files only; equal to
//                           Size when not compressed)
//   9  1  Algorithm         TKDBCompressionAlgorithm of the stored bytes (transacted files only)
//
// File byte i lives at data-area offset (i + 10) mod D of chain page (i + 10) div D, where D is
// the page data size; a file of S bytes occupies ceil((S + 10) / D) pages.

#include <cstdint>

#include "engine/streams/KDBCompression.h"

inline constexpr int32_t KDBInternalFileHeaderSize = 10;

struct TKDBInternalFileHeader {
  uint8_t HeaderLength = KDBInternalFileHeaderSize;
  int32_t Size = 0;
  int32_t UncompressedSize = 0;
  uint8_t Algorithm = acaNone;
};

void KDBEncodeInternalFileHeader(const TKDBInternalFileHeader& header, uint8_t* data);
TKDBInternalFileHeader KDBDecodeInternalFileHeader(const uint8_t* data);

// Pages a file of size bytes occupies; 1 for a size of 0 or less.
int32_t KDBPagesForSize(int64_t size, int32_t pageDataSize);

