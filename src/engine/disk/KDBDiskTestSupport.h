#pragma once
// Test helpers of the disk engine: a scratch folder and raw access to the bytes of a file.

#include <cstdint>
#include <string>
#include <vector>

#include "KDBRaised.h"
#include "TestFolder.h"
#include "engine/disk/KDBDiskHeaders.h"

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Overwrites bytes of an existing file in place.
void PatchFileBytes(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes);
int64_t FileSizeOf(const std::string& path);
// The database header at the start of the file.
TKDBDBHeader FileDBHeader(const std::string& path);
