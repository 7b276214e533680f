#pragma once
// Test helper: a database file with tables in its table list, each with its three internal
// files (metadata compressed with zlib at level 1, most-updated data, lock bytes).

#include <cstdint>
#include <string>
#include <vector>

void KDBCreateTestDatabase(const std::string& path, uint16_t pageSize, int32_t maxConnections,
                           const std::vector<std::string>& tables);
