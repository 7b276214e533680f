#pragma once
// Which file a handle or a name stands for, to notice a file deleted or replaced under its users.

#include <cstdint>

struct TOSFileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t LinkCount = 0;  // the names the file has; 0 once all of them were deleted

  // Whether both stand for the same file, whatever its names.
  bool SameFileAs(const TOSFileIdentity& other) const { return Device == other.Device && Inode == other.Inode; }
};
