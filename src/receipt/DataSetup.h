#pragma once
// Setting up the receipt window's data folder on a machine: the folder, both database files
// with their tables and the subcategory list, each made only when it is missing. Nothing that
// is there is ever changed, except that sample rows may go into tables that are empty.

#include <filesystem>
#include <iosfwd>

// The subcategories a new list starts with.
inline constexpr const char* KDefaultSubcategories[] = {"Mléčné výrobky", "Pečivo", "Uzeniny"};

// A database file that is there and enciphered is opened with the password of the password
// source (engine/api/KDBPasswordSource.h); without the right one the engine's error is raised.
// Makes what is missing in DataFolder: the folder itself (and those above it), "zboží.dbpr", "EAN.dbpr" and
// "podkat.prf"; with Samples it also puts the sample rows into the tables that are empty.
// Writes a line to Out for everything it made or left as it was, and a line to Err for a file
// that is there but cannot serve (no database, or a table missing); answers false when there
// was one. Raises, with the path in its message, when something cannot be made.
bool SetUpLhutnikData(const std::filesystem::path& dataFolder, bool samples, std::ostream& out, std::ostream& err);
