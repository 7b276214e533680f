#pragma once
// The page check CRC: the reflected CRC-32 of polynomial 0xEDB88320, updated byte by byte as
// crc = (crc >> 8) xor table[(crc xor byte) and 0xFF], starting from 0 and without a final
// inversion. It guards pages, the password check block and the blocks of compressed BLOB
// streams. It is not the zlib CRC-32 ("abc" gives 0xCA6598D0 here).

#include <cstddef>
#include <cstdint>

// The CRC of size bytes at data, continued from crc (0 for a fresh computation, or the result
// over the bytes before). An empty buffer leaves crc unchanged.
uint32_t KDBPageCheckCRC(const void* data, size_t size, uint32_t crc = 0);
