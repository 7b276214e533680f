#pragma once
// The header at the start of every page and the page types.
//
// TKDBDiskPageHeader (40 bytes):
//   0  4  Signature         "KDBP"
//   4  4  State             int32 version stamp, advanced by every write of the page;
//                           0x7FFFFFFF = removed or unreadable
//   8  2  PageType          uint16, TKDBPageType
//   10 4  NextPageNo        int32 next page of a chain, -1 = none
//   14 4  CRC32             0; in an enciphered page its check (KDBPageSeal.h): the page check
//                           CRC of the plain data area, or the first 4 bytes of its keyed check
//   18 1  CRCType           0
//   19 1  HashType          0
//   20 1  Cipherype         cipher the data area was enciphered with
//   21 1  MACType           which check an enciphered page carries: 0 the CRC, 1 the keyed check
//   22 4  ObjectID          int32 owner object, -1 = none
//   26 6  RecordID          page number int32 and item number uint16; initially (-1, 0)
//   32 8  Reserved          zero; in a page with the keyed check, its last 8 bytes

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/KDBErrorCodes.h"

inline constexpr uint16_t KDBDiskPageHeaderSize = 40;
inline constexpr size_t KDBPageStateOffset = 4;
inline constexpr size_t KDBPageCRCOffset = 14;
inline constexpr size_t KDBPageMACTypeOffset = 21;
inline constexpr size_t KDBPageReservedOffset = 32;
inline constexpr int32_t KDBPageStateRemoved = 0x7FFFFFFF;
// Written pages take the stamps 0 .. KDBPageStateLimit - 1 in a cycle.
inline constexpr int32_t KDBPageStateLimit = 0x7FFFFFFD;

enum TKDBPageType : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
};
// The pages an enciphered file keeps plain: the free-space maps and the pages of the
// direct-access files (session slots, table locks), which other processes read as they are, and
// pages that hold nothing. Every other page of an enciphered file must be enciphered.
constexpr bool KDBPageTypeStaysPlain(uint16_t pageType) {
  return pageType == ptUnknown || pageType == ptEmpty || pageType == ptEAM || pageType == ptPFS ||
         pageType == ptActiveSessionList || pageType == ptTableLocks;
}

// Asked of GetPage: a page of any type is accepted.
inline constexpr uint16_t KDBAnyPageType = 255;

struct TKDBDiskPageHeader {
  std::array<uint8_t, 4> Signature{'K', 'D', 'B', 'P'};
  int32_t State = 0;
  uint16_t PageType = ptUnknown;
  int32_t NextPageNo = -1;
  uint32_t CRC32 = 0;
  uint8_t CRCType = 0;
  uint8_t HashType = 0;
  uint8_t Cipherype = 0;
  uint8_t MACType = 0;
  int32_t ObjectID = -1;
  int32_t RecordPageNo = -1;
  uint16_t RecordPageItemNo = 0;
};

// Encodes into / decodes from the first 40 bytes of a page buffer; Reserved is written zero.
void KDBEncodePageHeader(const TKDBDiskPageHeader& header, uint8_t* page);
TKDBDiskPageHeader KDBDecodePageHeader(const uint8_t* page);

// The stamp a page gets when it is written once more: one higher, wrapping to 0 before the
// reserved values 0x7FFFFFFD..0x7FFFFFFF.
int32_t KDBNextPageState(int32_t state);

// The name of a page type; 30382 for a number above 12.
std::string PageTypeName(uint16_t pageType);
// Raises errorCode with "Wrong page type. Found '...', but expecting: '...'" when they differ.
void CheckPageType(uint16_t found, uint16_t expected, const TKDBErrorCode& wrongType);
