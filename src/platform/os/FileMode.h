#pragma once
// How a file is opened: its access and share modes, and the lock bytes reserved to emulate the
// share modes.

#include <cstdint>
#include <limits>

enum TFileAccess : uint8_t {
  faRead,       // read only; the descriptor itself is read-only
  faReadWrite,
};

// Which other opens of the same file an open tolerates, in this process or another one.
enum TFileShare : uint8_t {
  fsExclusive,  // no other open at all
  fsDenyNone,   // any other open that tolerates this one
  fsDenyWrite,  // other opens for reading only
};

// Share modes live as Open File Description locks on the top bytes of the 64-bit offset range,
// far beyond any byte a file holds:
//   OSShareByte      shared by every open, exclusive for an fsExclusive faReadWrite open
//   OSWriterByte     shared by every faReadWrite open
//   OSDenyWriteByte  shared by every fsDenyWrite open
//   OSExclusiveByte  shared by every fsExclusive faRead open (a read-only descriptor cannot
//                    hold an exclusive lock, so the other opens look for this byte instead)
// Byte locks of the file's users must stay below OSFirstReservedLockOffset.
inline constexpr int64_t OSShareByte = std::numeric_limits<int64_t>::max();
inline constexpr int64_t OSWriterByte = OSShareByte - 1;
inline constexpr int64_t OSDenyWriteByte = OSShareByte - 2;
inline constexpr int64_t OSExclusiveByte = OSShareByte - 3;
inline constexpr int64_t OSFirstReservedLockOffset = OSShareByte - 15;
