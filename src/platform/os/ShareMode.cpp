#include "platform/os/ShareMode.h"

#include "platform/os/ByteLock.h"

namespace {

// Holds a shared lock on ownByte, then answers whether no other description holds excludingByte.
bool ClaimAndCheck(int handle, int64_t ownByte, int64_t excludingByte, const std::string& path) {
  return OFDTryShared(handle, ownByte, path) && !OFDLockedByOther(handle, excludingByte, 1, path);
}

// The share byte, and for a read-only exclusive open the exclusive byte.
bool TakeShareByte(int handle, bool writable, TFileShare share, const std::string& path) {
  if (share == fsExclusive && writable) return OFDTryExclusive(handle, true, OSShareByte, 1, path);
  if (!OFDTryShared(handle, OSShareByte, path)) return false;
  if (share == fsExclusive) return ClaimAndCheck(handle, OSExclusiveByte, OSShareByte, path);
  return !OFDLockedByOther(handle, OSExclusiveByte, 1, path);
}

}  // namespace

bool OFDApplyShareMode(int handle, TFileAccess access, TFileShare share, const std::string& path) {
  const bool writable = access == faReadWrite;
  if (!TakeShareByte(handle, writable, share, path)) return false;
  if (writable && !ClaimAndCheck(handle, OSWriterByte, OSDenyWriteByte, path)) return false;
  if (share == fsDenyWrite && !ClaimAndCheck(handle, OSDenyWriteByte, OSWriterByte, path)) return false;
  return true;
}
