#pragma once
// The fixed areas at the start of a database file and their stored form.
//
// Offsets are relative to the header offset H (0 for every file this engine creates):
//
//   H + 0     76 bytes   database header     TKDBDBHeader
//   H + 76    280 bytes  cipher header       TKDBCryptoHeader
//   H + 356   20 bytes   lock-byte area      TKDBLockedBytes
//   H + 376   4 bytes    last object ID      int32
//   H + 380   pages 0, 1, 2, ... of PageSize bytes each
//
// When a file is opened the later offsets are derived from the stored sizes of the areas before
// them, not assumed. All integers are little-endian.

#include <array>
#include <cstdint>
#include <string>

// TKDBDBHeader (76 bytes):
//   0  16  Signature          "KDBSTORAGEENGINE", no terminator
//   16 2   HeaderSize         int16, 76
//   18 8   Version            IEEE double
//   26 2   PageSize           uint16
//   28 2   PageCountInExtent  uint16
//   30 4   TotalPageCount     int32, pages in the file
//   34 4   LastUsedPageNo     int32, -1 when no page is in use
//   38 4   State              int32, advanced by every committed write
//   42 1   WriteChangesState  2 clean, 1 while a commit is being written
//   43 1   Encrypted          0 plain, 0xFF enciphered pages
//   44 32  Reserved           zero
inline constexpr int16_t KDBDBHeaderSize = 76;
inline constexpr int KDBSignatureSize = 16;
inline constexpr char KDBSignature[] = "KDBSTORAGEENGINE";
inline constexpr uint8_t KDBWriteChangesClean = 2;
inline constexpr uint8_t KDBWriteChangesWriting = 1;
inline constexpr uint8_t KDBEncryptedFlag = 0xFF;
// Files of an older version than this need a repair before use.
inline constexpr double KDBFirstRepairFreeVersion = 2.99;

using TKDBDBHeaderBytes = std::array<uint8_t, KDBDBHeaderSize>;

struct TKDBDBHeader {
  std::array<uint8_t, KDBSignatureSize> Signature{};
  int16_t HeaderSize = 0;
  double Version = 0;
  uint16_t PageSize = 0;
  uint16_t PageCountInExtent = 0;
  int32_t TotalPageCount = 0;
  int32_t LastUsedPageNo = -1;
  int32_t State = 0;
  uint8_t WriteChangesState = 0;
  uint8_t Encrypted = 0;
  std::array<uint8_t, 32> Reserved{};

  bool HasSignature() const;
  // The signature bytes as text, up to the first zero byte.
  std::string SignatureText() const;
};

TKDBDBHeaderBytes KDBEncodeDBHeader(const TKDBDBHeader& header);
TKDBDBHeader KDBDecodeDBHeader(const TKDBDBHeaderBytes& bytes);
// A header of a new file with the engine's signature and version; no pages, clean.
TKDBDBHeader KDBNewDBHeader(uint16_t pageSize, uint16_t pageCountInExtent);

// TKDBCryptoHeader (280 bytes):
//   0   2    CryptoHeaderSize  int16, 280
//   2   1    CryptoAlgorithm   cipher ordinal of an enciphered file, else 0
//   3   1    CryptoMode        0
//   4   256  ControlBlock      password check block, zero in a plain file
//   260 4    ControlBlockCRC   page check CRC of the plain control block, 0 in a plain file
//   264 16   Reserverd         zero
inline constexpr int16_t KDBCryptoHeaderSize = 280;

using TKDBCryptoHeaderBytes = std::array<uint8_t, KDBCryptoHeaderSize>;

struct TKDBCryptoHeader {
  int16_t CryptoHeaderSize = 0;
  uint8_t CryptoAlgorithm = 0;
  uint8_t CryptoMode = 0;
  std::array<uint8_t, 256> ControlBlock{};
  uint32_t ControlBlockCRC = 0;
  std::array<uint8_t, 16> Reserverd{};
};

TKDBCryptoHeaderBytes KDBEncodeCryptoHeader(const TKDBCryptoHeader& header);
TKDBCryptoHeader KDBDecodeCryptoHeader(const TKDBCryptoHeaderBytes& bytes);

// TKDBLockedBytes (20 bytes): LockedByteSize int16 (20) at 0, then FSMByte, TablesByte and
// DBHeaderByte at 2, 3 and 4, then 15 reserved bytes. The named bytes hold no data (0); they are
// the targets of the free-space, tables and header byte locks.
inline constexpr int16_t KDBLockedBytesSize = 20;
inline constexpr int64_t KDBFSMByteOffset = 2;
inline constexpr int64_t KDBTablesByteOffset = 3;
inline constexpr int64_t KDBDBHeaderByteOffset = 4;

using TKDBLockedBytesBytes = std::array<uint8_t, KDBLockedBytesSize>;

struct TKDBLockedBytes {
  int16_t LockedByteSize = 0;
};

TKDBLockedBytesBytes KDBEncodeLockedBytes(const TKDBLockedBytes& lockedBytes);

// The last object ID follows the lock-byte area; its first byte is the object-ID lock byte.
inline constexpr int64_t KDBLastObjectIDSize = 4;
