#pragma once
// The database-image fuzz target: the bytes of a database file are opened and read in every way
// the tools and the window read one. The receipt table is walked in every index and its filters
// and the expiry report run; every other table is walked in every index with every BLOB read;
// the checker goes over the whole file. A damaged image may only get the engine's errors;
// anything else escaping (another exception, a crash, a sanitizer report, a hang) is a finding.
//
// An enciphered image is opened with KImagePassword, the password of the enciphered seeds.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

inline constexpr std::string_view KImagePassword = "heslo-k-obrazum";

// Writes the image as a database file into a fresh folder under scratch, reads it, and removes
// the folder. Raises only what is a finding.
void FuzzDatabaseImage(std::span<const uint8_t> image, const std::filesystem::path& scratch);
