#include "engine/streams/KDBChecksum.h"

#include <zlib.h>

// The same table and update as zlib's CRC-32, which inverts the CRC before and after: inverting
// around it leaves the bare update, computed by zlib many bytes at a time.
uint32_t KDBPageCheckCRC(const void* data, size_t size, uint32_t crc) {
  if (size == 0) return crc;
  return ~static_cast<uint32_t>(crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(data), size));
}
