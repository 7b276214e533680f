#pragma once
// A few deliveries and catalog products for trying the window out, put into the tables of the
// data folder when they are empty. Used by the demonstration run only (LHUTNIK_SAMPLE_DATA=1).

#include <filesystem>

void SeedSampleData(const std::filesystem::path& receiptFile, const std::filesystem::path& catalogFile);
