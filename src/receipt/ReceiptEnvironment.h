#pragma once
// Where the receipt window keeps its files and what it takes for today's date. Both default to
// what the running program has (the data folder of DataFolderRule.h, the system clock); the
// tests point them at a temporary folder and a fixed day.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/locale/DateTime.h"

// The data folder: the one DataFolderRule.h chooses unless set.
std::filesystem::path LhutnikDataFolder();
// The data folder as the window's title bar shows it.
std::string LhutnikDataFolderAsShown();
// An empty path restores the default.
void SetLhutnikDataFolder(const std::filesystem::path& folder);
// Works as the program does when started in Folder beside its data: Folder becomes the current
// directory and Folder/database the data folder.
void WorkInLhutnikFolder(const std::filesystem::path& folder);

// Today at midnight.
TDateTime LhutnikToday();
// A null function restores the system clock.
void SetLhutnikToday(std::function<TDateTime()> today);
