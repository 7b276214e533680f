/*
 * Converts the three fixed areas at the start of a database file between their structs and their
 * stored byte arrays, field by field at fixed offsets. Multi-byte integers and the version double
 * are stored little-endian through the KDBPutLE/KDBGetLE helpers. Each area's encoder and decoder
 * mirror each other offset for offset, so a field moved in one must move in the other.
 * KDBNewDBHeader gives the starting values of a new file, which the page manager then encodes and
 * writes.
 */
#include "engine/disk/KDBDiskHeaders.h"

#include <algorithm>
#include <cstring>

#include "engine/base/KDBLittleEndian.h"
#include "engine/base/KDBVersion.h"

bool TKDBDBHeader::HasSignature() const { return std::memcmp(Signature.data(), KDBSignature, KDBSignatureSize) == 0; }

std::string TKDBDBHeader::SignatureText() const {
  // With no zero byte among the 16, find returns end() and all 16 bytes become the text.
  const auto end = std::find(Signature.begin(), Signature.end(), uint8_t{0});
  return std::string(Signature.begin(), end);
}

TKDBDBHeaderBytes KDBEncodeDBHeader(const TKDBDBHeader& header) {
  // Value-initialised, so every byte that no field is copied into stays zero.
  TKDBDBHeaderBytes bytes{};
  uint8_t* p = bytes.data();
  std::copy(header.Signature.begin(), header.Signature.end(), p);
  KDBPutLE(p + 16, header.HeaderSize);
  KDBPutLEDouble(p + 18, header.Version);
  KDBPutLE(p + 26, header.PageSize);
  KDBPutLE(p + 28, header.PageCountInExtent);
  KDBPutLE(p + 30, header.TotalPageCount);
  KDBPutLE(p + 34, header.LastUsedPageNo);
  KDBPutLE(p + 38, header.State);
  p[42] = header.WriteChangesState;
  p[43] = header.Encrypted;
  std::copy(header.Reserved.begin(), header.Reserved.end(), p + 44);
  return bytes;
}

TKDBDBHeader KDBDecodeDBHeader(const TKDBDBHeaderBytes& bytes) {
  const uint8_t* p = bytes.data();
  TKDBDBHeader header;
  std::copy(p, p + 16, header.Signature.begin());
  header.HeaderSize = KDBGetLE<int16_t>(p + 16);
  header.Version = KDBGetLEDouble(p + 18);
  header.PageSize = KDBGetLE<uint16_t>(p + 26);
  header.PageCountInExtent = KDBGetLE<uint16_t>(p + 28);
  header.TotalPageCount = KDBGetLE<int32_t>(p + 30);
  header.LastUsedPageNo = KDBGetLE<int32_t>(p + 34);
  header.State = KDBGetLE<int32_t>(p + 38);
  header.WriteChangesState = p[42];
  header.Encrypted = p[43];
  // Reserved is copied whole from 44 to 76, which is the full header size.
  std::copy(p + 44, p + 76, header.Reserved.begin());
  return header;
}

TKDBDBHeader KDBNewDBHeader(uint16_t pageSize, uint16_t pageCountInExtent) {
  TKDBDBHeader header;
  std::memcpy(header.Signature.data(), KDBSignature, KDBSignatureSize);
  header.HeaderSize = KDBDBHeaderSize;
  header.Version = KDBEngineVersion;
  header.PageSize = pageSize;
  header.PageCountInExtent = pageCountInExtent;
  header.TotalPageCount = 0;
  // -1 means no page is in use, so truncating a new file finds 0 - 1 - (-1) = 0 unused pages.
  header.LastUsedPageNo = -1;
  header.State = 0;
  header.WriteChangesState = KDBWriteChangesClean;
  header.Encrypted = 0;
  return header;
}

TKDBCryptoHeaderBytes KDBEncodeCryptoHeader(const TKDBCryptoHeader& header) {
  TKDBCryptoHeaderBytes bytes{};
  uint8_t* p = bytes.data();
  KDBPutLE(p, header.CryptoHeaderSize);
  p[2] = header.CryptoAlgorithm;
  p[3] = header.CryptoMode;
  std::copy(header.ControlBlock.begin(), header.ControlBlock.end(), p + 4);
  // ControlBlock fills bytes 4 to 259, so the CRC starts at 260 and the 16 Reserverd bytes end at
  // 280.
  KDBPutLE(p + 260, header.ControlBlockCRC);
  std::copy(header.Reserverd.begin(), header.Reserverd.end(), p + 264);
  return bytes;
}

TKDBCryptoHeader KDBDecodeCryptoHeader(const TKDBCryptoHeaderBytes& bytes) {
  const uint8_t* p = bytes.data();
  TKDBCryptoHeader header;
  header.CryptoHeaderSize = KDBGetLE<int16_t>(p);
  header.CryptoAlgorithm = p[2];
  header.CryptoMode = p[3];
  std::copy(p + 4, p + 260, header.ControlBlock.begin());
  header.ControlBlockCRC = KDBGetLE<uint32_t>(p + 260);
  std::copy(p + 264, p + 280, header.Reserverd.begin());
  return header;
}

TKDBLockedBytesBytes KDBEncodeLockedBytes(const TKDBLockedBytes& lockedBytes) {
  TKDBLockedBytesBytes bytes{};
  // Only the size is written; the three named lock bytes and the reserved ones stay zero, since
  // they are lock targets that hold no data.
  KDBPutLE(bytes.data(), lockedBytes.LockedByteSize);
  return bytes;
}
