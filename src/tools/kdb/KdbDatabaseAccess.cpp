/*
 * Holds the helpers every kdb command shares: reporting a usage error, parsing a bounded number,
 * checking that a path is an existing file or a writable one, and opening a database file
 * read-only. KdbRunOnDatabaseFile joins them for commands whose only argument is FILE: it checks
 * the arguments and the file, opens a page manager on it and hands that to the command's action.
 */
#include "tools/kdb/KdbDatabaseAccess.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <ostream>

#include "engine/disk/KDBDiskPageManager.h"
#include "tools/kdb/KdbCommand.h"
#include "engine/api/KDBPasswordSource.h"

int KdbUsageError(std::ostream& err, std::string_view name, std::string_view synopsis, std::string_view message) {
  err << "kdb " << name << ": " << message << "\n"
      << "Usage: kdb " << name << " " << synopsis << "\n";
  // This is the value of KdbExitUsage.
  return 2;
}

std::optional<long> KdbParseNumber(std::string_view text, long min, long max) {
  long value = 0;
  // The whole text must be a number. For example, "4096" gives 4096, while "12k", " 12" and "+12"
  // are refused. A value too large for long, or outside min..max, also gives nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

bool KdbExistingFile(const std::string& path, std::string_view name, std::ostream& err) {
  std::error_code error;
  // If the status cannot be read, it counts as not existing and is reported as such.
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    err << "kdb " << name << ": '" << path << "' does not exist\n";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    err << "kdb " << name << ": '" << path << "' is not a file\n";
    return false;
  }
  return true;
}

bool KdbWritableFile(const std::string& path, std::string_view name, std::ostream& err) {
  if (access(path.c_str(), W_OK) != 0) {
    err << "kdb " << name << ": '" << path << "' cannot be written: " << std::strerror(errno) << "\n";
    return false;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // For a bare name such as "db.kdb" the parent is empty, so the current folder "." is checked.
  // Creating a file there needs both write and search permission.
  const std::string folderName = folder.empty() ? "." : folder.string();
  if (access(folderName.c_str(), W_OK | X_OK) != 0) {
    err << "kdb " << name << ": the folder '" << folderName << "' of '" << path
        << "' cannot be written (a change keeps its rollback journal there): " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

TKDBPassword KdbOpenForReading(TKDBDiskPageManager& pageManager, const std::string& path) {
  return KDBOpenWithPassword(path, [&](const TKDBPassword& password) {
    bool multiUser = true;
    bool repairNeeded = false;
    bool readOnly = true;
    // Opening is attempted with the password handed to the lambda.
    try {
      pageManager.OpenDatabase(path, password, multiUser, false, repairNeeded, readOnly);
    } catch (...) {
      // The exception is rethrown after closing, so KDBOpenWithPassword still sees the failure.
      pageManager.CloseDatabase();  // a file the page manager refused stays open in it until then
      throw;
    }
  });
}

int KdbRunOnDatabaseFile(std::span<const std::string_view> args, std::string_view name, std::string_view synopsis,
                         std::ostream& err,
                         const std::function<int(TKDBDiskPageManager& pageManager, const std::string& path)>& action) {
  // For example, "kdb check a b" and "kdb check -v" both get "exactly one FILE is expected".
  if (args.size() != 1 || args[0].starts_with("-"))
    return KdbUsageError(err, name, synopsis, args.empty() ? "FILE is missing" : "exactly one FILE is expected");
  const std::string path(args[0]);
  if (!KdbExistingFile(path, name, err)) return KdbExitFailure;
  // The mutex is declared before the page manager, so it is destroyed after it.
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect);
  KdbOpenForReading(pageManager, path);
  return action(pageManager, path);
}
