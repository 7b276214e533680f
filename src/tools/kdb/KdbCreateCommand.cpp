// kdb create: a new, empty database file with its system files.

#include <filesystem>
#include <ostream>
#include <string>

#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBFileSystem.h"
#include "engine/disk/KDBRollbackJournal.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "engine/api/KDBPasswordSource.h"

namespace {

constexpr std::string_view KName = "create";
constexpr std::string_view KSynopsis =
    "FILE [--password] [--page-size N] [--extent-pages N] [--max-connections N] [--force]";

// The defaults come from the engine's constants; each numeric option below can overwrite them.
struct TCreateOptions {
  std::string File;
  long PageSize = KDBDefaultPageSize;
  long ExtentPages = KDBDefaultPageCountInExtent;
  long MaxConnections = KDBDefaultMaxConnections;
  bool Force = false;
  bool Enciphered = false;
};

// The member pointer lets a single loop parse every numeric option into its own field of
// TCreateOptions.
struct TNumberOption {
  std::string_view Name;
  long TCreateOptions::*Field;
  long Min;
  long Max;
};

// These ranges keep each value within the uint16_t and int32_t it is cast to when the file is
// created.
constexpr TNumberOption KNumberOptions[] = {
    {"--page-size", &TCreateOptions::PageSize, 512, 65535},
    {"--extent-pages", &TCreateOptions::ExtentPages, 1, 65535},
    {"--max-connections", &TCreateOptions::MaxConnections, 1, 100000},
};

// Parses the arguments into options; answers the problem, empty when there is none.
std::string ParseArguments(std::span<const std::string_view> args, TCreateOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--force") {
      options.Force = true;
      continue;
    }
    if (arg == "--password") {
      options.Enciphered = true;
      continue;
    }
    const TNumberOption* option = nullptr;
    // The names differ, so at most one candidate matches.
    for (const auto& candidate : KNumberOptions)
      if (arg == candidate.Name) option = &candidate;
    if (option) {
      // The value is taken from the next argument. For example, "--page-size 1024" sets PageSize
      // to 1024; "--page-size 100" is refused as outside 512 to 65535; and "--page-size" given
      // last is refused because it has no value.
      if (++i == args.size()) return std::string(arg) + " needs a value";
      const auto value = KdbParseNumber(args[i], option->Min, option->Max);
      if (!value)
        return std::string(arg) + " must be a whole number from " + std::to_string(option->Min) + " to " +
               std::to_string(option->Max) + ", not '" + std::string(args[i]) + "'";
      // If an option is repeated, its last value wins.
      options.*(option->Field) = *value;
    } else if (arg.starts_with("-")) {
      return "unknown option '" + std::string(arg) + "'";
    } else if (!options.File.empty()) {
      // A second argument that does not start with '-' is refused rather than silently replacing
      // FILE.
      return "only one FILE may be given";
    } else {
      options.File = arg;
    }
  }
  if (options.File.empty()) return "FILE is missing";
  // Without --password the file would be plain, which is not what giving a password means.
  if (KDBPasswordFileGiven() && !options.Enciphered) return "--password-file needs --password to encipher the file";
  return "";
}

// The password of the new file: given, or typed twice on the terminal; never empty.
TKDBPassword NewPassword() {
  // Asked for only when --password was given, so a plain file never prompts.
  TKDBPassword password;
  password.Password = KDBNewPassword({.Given = KDBGivenPassword(),
                                      .Prompt = "New password: ",
                                      .HowToGive = "put it in a file named by --password-file FILE or in the "
                                                   "environment variable KDB_PASSWORD, or run kdb on a terminal"});
  return password;
}

int Run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  TCreateOptions options;
  if (const std::string problem = ParseArguments(args, options); !problem.empty())
    return KdbUsageError(err, KName, KSynopsis, problem);
  // With an error code, a path whose status cannot be read counts as not existing, instead of
  // throwing.
  std::error_code ignored;
  if (std::filesystem::exists(options.File, ignored) && !options.Force) {
    err << "kdb create: '" << options.File << "' already exists; use --force to replace it\n";
    return KdbExitFailure;
  }
  // A journal left by a writer that died belongs to the file it was writing; a new file under
  // that name would get its old bytes played into it by the next opener.
  if (const std::string journal = TKDBRollbackJournal::FileNameFor(KDBOSFileSystem().CanonicalPath(options.File));
      std::filesystem::exists(std::filesystem::symlink_status(journal, ignored))) {
    err << "kdb create: '" << journal << "' lies there: the rollback journal of a database file that was left "
        << "in the middle of a change. Move it away (or put back the file it belongs to and open that first), "
        << "then create the file again\n";
    return KdbExitFailure;
  }
  // A default-constructed password gives a plain file.
  const TKDBPassword password = options.Enciphered ? NewPassword() : TKDBPassword();
  // The values have already been range-checked, so these casts leave them unchanged.
  TKDBDiskDatabaseFiles::CreateDatabase(options.File, password, static_cast<uint16_t>(options.PageSize),
                                        static_cast<uint16_t>(options.ExtentPages),
                                        static_cast<int32_t>(options.MaxConnections));
  out << "Created " << options.File << (options.Enciphered ? " (enciphered)" : "") << ": page size "
      << options.PageSize << ", " << options.ExtentPages << " pages per extent, at most " << options.MaxConnections
      << " connections.\n";
  return KdbExitOk;
}

const KdbCommandRegistration KRegistration{
    {KName, KSynopsis,
     "create a new empty database file (page size 4096, 8 pages per extent, 500 connections); --password "
     "enciphers it",
     Run}};

}  // namespace
