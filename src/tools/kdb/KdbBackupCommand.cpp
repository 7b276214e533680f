// kdb backup: a copy of a database file, taken while other programs keep working on it. The copy
// holds every change committed before it, whole, and nothing of a change being written; it
// appears under its name only once it is complete and on the disk.

#include <filesystem>
#include <ostream>

#include "engine/disk/KDBDatabaseCopy.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "tools/kdb/KdbPendingFile.h"
#include "tools/kdb/KdbProgressLine.h"
#include "tools/kdb/KdbTableAccess.h"

namespace {

constexpr std::string_view KName = "backup";
constexpr std::string_view KSynopsis = "FILE COPY [--force]";

struct TBackupArguments {
  std::string File;
  std::string Copy;
  bool Force = false;
};

// Parses the arguments; answers the problem, empty when there is none.
std::string ParseArguments(std::span<const std::string_view> args, TBackupArguments& parsed) {
  for (const std::string_view arg : args) {
    if (arg == "--force")
      parsed.Force = true;
    else if (arg.starts_with("-"))
      return "unknown option '" + std::string(arg) + "'";
    else if (parsed.File.empty())
      parsed.File = arg;
    else if (parsed.Copy.empty())
      parsed.Copy = arg;
    else
      return "unexpected argument '" + std::string(arg) + "'";
  }
  if (parsed.File.empty()) return "FILE is missing";
  return parsed.Copy.empty() ? "COPY is missing" : "";
}

// Why COPY may not be written; empty when it may.
std::string CopyRefusal(const TBackupArguments& arguments) {
  std::error_code ignored;
  const auto status = std::filesystem::status(arguments.Copy, ignored);
  if (!std::filesystem::exists(status)) return "";
  const std::string quoted = "'" + arguments.Copy + "'";
  if (std::filesystem::is_directory(status)) return quoted + " is a folder";
  if (std::filesystem::equivalent(arguments.File, arguments.Copy, ignored))
    return quoted + " is the database file itself";
  return arguments.Force ? "" : quoted + " already exists; use --force to replace it";
}

// Copies the database into the pending file and moves it into place; answers the bytes copied.
int64_t WriteCopy(TKDBDiskPageManager& pageManager, TKdbPendingFile& copy, bool replace, std::ostream& err) {
  int64_t bytes = 0;
  KdbWithProgressLine(err, "copied", TKdbProgressUnit::Bytes, [&](const TKDBCopyProgress& progress) {
    bytes = KDBCopyDatabaseFile(pageManager, copy.File(), progress);
    if (progress) err << "\rwriting the copy to the disk...\033[K" << std::flush;
    copy.MoveIntoPlace(replace);
  });
  return bytes;
}

int Run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  TBackupArguments arguments;
  if (const std::string problem = ParseArguments(args, arguments); !problem.empty())
    return KdbUsageError(err, KName, KSynopsis, problem);
  if (!KdbExistingFile(arguments.File, KName, err)) return KdbExitFailure;
  if (const std::string refusal = CopyRefusal(arguments); !refusal.empty()) {
    err << "kdb " << KName << ": " << refusal << "\n";
    return KdbExitFailure;
  }
  // Opened as every other program opens it: a change a writer left half done is put back first.
  const std::unique_ptr<TKDBConnection> database = KDBConnectWithGivenPassword(arguments.File, {});
  TKdbPendingFile copy(arguments.Copy, std::filesystem::status(arguments.File).permissions());
  const int64_t bytes = WriteCopy(database->Session().DatabaseData().Files().PageManager(), copy, arguments.Force, err);
  out << "Copied " << arguments.File << " to " << arguments.Copy << ": " << bytes << " bytes\n";
  return KdbExitOk;
}

const KdbCommandRegistration KRegistration{
    {KName, KSynopsis, "write a consistent copy of a database file while other programs work on it", Run}};

}  // namespace
