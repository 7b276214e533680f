#pragma once
// Which data folder a lhutnik command works on: the first of these that applies.
//
//   1. LHUTNIK_DATA (the host program puts --data DIR there, so the command line wins); a
//      relative path is taken from the current directory
//   2. database/ beside the program, when that folder exists: a shop set up in the program's
//      own folder keeps working as it did
//   3. $XDG_DATA_HOME/lhutnik/database; ~/.local/share stands for XDG_DATA_HOME when it is
//      unset, empty or not absolute
//
// Several tills that share one folder on a network disk set LHUTNIK_DATA to it.

#include <filesystem>
#include <string>

// What the rule looks at, read from the process once for each question.
struct TDataFolderPlaces {
  std::string DataVariable;  // LHUTNIK_DATA; empty when unset
  std::filesystem::path ProgramFolder;
  std::string XdgDataHome;
  std::string Home;  // the user's home folder; empty when it cannot be told
};

TDataFolderPlaces CurrentDataFolderPlaces();

// Raises std::runtime_error when the rule ends at the XDG folder and no home folder is known.
std::filesystem::path ChooseDataFolder(const TDataFolderPlaces& places);

// Whether the rule ends at the user's own folder (its last step): only that folder may be made
// without being asked for, since a folder named by LHUTNIK_DATA may be a network disk that is
// not mounted.
bool DataFolderIsUsersOwn(const TDataFolderPlaces& places);

// The folder as the title bar shows it: the home folder written "~".
std::string FolderAsShown(const std::filesystem::path& folder, const std::string& home);
