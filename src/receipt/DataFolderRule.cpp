/*
 * Reads the environment and the user's account into a TDataFolderPlaces and applies the three-step
 * rule to it. The rule functions take the places as an argument rather than reading the process,
 * so they can be fed made-up folders, as the tests do.
 */
#include "receipt/DataFolderRule.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/os/Paths.h"

namespace {

// An unset variable and one set to empty both give "", so callers cannot tell them apart.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// HOME, or the home folder of the user's account when HOME is not set.
std::string HomeFolder() {
  if (std::string home = Variable("HOME"); !home.empty()) return home;
  // getpwuid_r writes the entry's strings into this buffer, so pw_dir points into it. Returning it
  // copies it into a std::string before the buffer goes.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A failed lookup, no entry or no home folder gives "". This becomes an error only when the rule
  // reaches a step that needs the home folder.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return "";
  return found->pw_dir;
}

std::filesystem::path XdgDataFolder(const TDataFolderPlaces& places) {
  const std::filesystem::path xdg = places.XdgDataHome;
  // An empty or relative XDG_DATA_HOME such as "data" fails is_absolute and falls back to
  // ~/.local/share.
  if (xdg.is_absolute()) return xdg / "lhutnik" / "database";
  if (places.Home.empty())
    throw std::runtime_error("cannot tell the home folder for the data folder: set HOME, or LHUTNIK_DATA to the data folder");
  return std::filesystem::path(places.Home) / ".local" / "share" / "lhutnik" / "database";
}

}  // namespace

TDataFolderPlaces CurrentDataFolderPlaces() {
  return {Variable("LHUTNIK_DATA"), HostExecutableFolder(), Variable("XDG_DATA_HOME"), HomeFolder()};
}

bool DataFolderIsUsersOwn(const TDataFolderPlaces& places) {
  std::error_code error;
  // With the error_code overload, a folder that cannot be inspected counts as absent instead of
  // throwing. A plain file named database also counts as absent.
  return places.DataVariable.empty() && !std::filesystem::is_directory(places.ProgramFolder / "database", error);
}

std::filesystem::path ChooseDataFolder(const TDataFolderPlaces& places) {
  // absolute resolves the path against the current directory, and lexically_normal drops "." and
  // ".." without touching the disk: "/srv/lhutnik/./data/../data/" becomes "/srv/lhutnik/data/".
  if (!places.DataVariable.empty()) return std::filesystem::absolute(places.DataVariable).lexically_normal();
  if (!DataFolderIsUsersOwn(places)) return places.ProgramFolder / "database";
  return XdgDataFolder(places);
}

std::string FolderAsShown(const std::filesystem::path& folder, const std::string& home) {
  if (home.empty() || home == "/") return folder.string();
  const std::filesystem::path relative = folder.lexically_relative(std::filesystem::path(home).lexically_normal());
  // With home /home/eva, the folder /home/evalina/data comes out as ../evalina/data. Its first
  // part is "..", so the folder is shown in full. A plain string-prefix test would have taken it
  // for the home folder.
  if (relative.empty() || *relative.begin() == "..") return folder.string();
  // The home folder itself comes out as ".", which is shown as "~".
  return relative == "." ? "~" : "~/" + relative.string();
}
