#pragma once
// What the kdb commands share when they work on a database file.

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class TKDBDiskPageManager;
struct TKDBPassword;

// Prints "kdb NAME: message" and the command's usage line to err; answers the usage exit status.
int KdbUsageError(std::ostream& err, std::string_view name, std::string_view synopsis, std::string_view message);

// The whole text as a number within [min, max]; nullopt when it is not one.
std::optional<long> KdbParseNumber(std::string_view text, long min, long max);

// Whether path names an existing regular file; prints why not to err.
bool KdbExistingFile(const std::string& path, std::string_view name, std::ostream& err);

// Whether the file and its folder (where the rollback journal of a change goes) can be written;
// prints which cannot and why to err.
bool KdbWritableFile(const std::string& path, std::string_view name, std::ostream& err);

// Opens an existing database file for reading only, sharing it with everyone, with the password
// of an enciphered file (engine/api/KDBPasswordSource.h); the engine's error when it is not a database. Answers
// the password it opened with.
TKDBPassword KdbOpenForReading(TKDBDiskPageManager& pageManager, const std::string& path);

// The body of a command that takes exactly one existing database FILE: checks the arguments
// (usage error otherwise), opens the file for reading and runs action on it.
int KdbRunOnDatabaseFile(std::span<const std::string_view> args, std::string_view name, std::string_view synopsis,
                         std::ostream& err,
                         const std::function<int(TKDBDiskPageManager& pageManager, const std::string& path)>& action);
