#pragma once
// Where the receipt window keeps its files and what it takes for today's date. Both default to
// what the running program has (the data folder "database" beside the host executable, the
// system clock); the tests point them at a temporary folder and a fixed day.

#include <filesystem>
#include <functional>

#include "platform/locale/DateTime.h"

// The data folder: "database" in the host executable's folder unless set.
std::filesystem::path LhutnikDataFolder();
// An empty path restores the default.
void SetLhutnikDataFolder(const std::filesystem::path& folder);
// Works as the program does when started in Folder beside its data: Folder becomes the current
// directory (the catalog is ./database/EAN.dbpr) and Folder/database the data folder.
void WorkInLhutnikFolder(const std::filesystem::path& folder);

// Today at midnight.
TDateTime LhutnikToday();
// A null function restores the system clock.
void SetLhutnikToday(std::function<TDateTime()> today);
