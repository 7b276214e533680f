// kdb passwd: gives a database file a new password, enciphers a plain file or makes an enciphered
// one plain. Every page is enciphered anew in place; whenever the work is stopped, the file opens
// with the old password or with the new one.

#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "engine/disk/KDBDatabasePassword.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "engine/api/KDBPasswordSource.h"
#include "tools/kdb/KdbProgressLine.h"

namespace {

constexpr std::string_view KName = "passwd";
constexpr std::string_view KSynopsis = "FILE [--new-password-file FILE]";

struct TPasswdArguments {
  std::string File;
  std::optional<std::string> NewPasswordFile;
};

// Parses the arguments; answers the problem, empty when there is none.
std::string ParseArguments(std::span<const std::string_view> args, TPasswdArguments& parsed) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--new-password-file") {
      if (++i == args.size()) return std::string(arg) + " needs a value";
      parsed.NewPasswordFile = std::string(args[i]);
    } else if (arg.starts_with("-")) {
      return "unknown option '" + std::string(arg) + "'";
    } else if (!parsed.File.empty()) {
      return "only one FILE may be given";
    } else {
      parsed.File = arg;
    }
  }
  return parsed.File.empty() ? "FILE is missing" : "";
}

// The password the file opens with, asked only when it is enciphered; none for a plain file.
std::optional<TKDBPassword> CurrentPassword(const std::string& path) {
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect);
  const TKDBPassword password = KdbOpenForReading(pageManager, path);
  const bool enciphered = pageManager.GetEncrypted();
  pageManager.CloseDatabase();
  if (!enciphered) return std::nullopt;
  return password;
}

TKDBPassword NewPassword(const TPasswdArguments& arguments) {
  TKDBPassword password;
  password.Password = KDBNewPassword(
      {.Given = arguments.NewPasswordFile ? KDBReadPasswordFile(*arguments.NewPasswordFile)
                                          : KDBEnvironmentPassword("KDB_NEW_PASSWORD"),
       .Prompt = "New password (none: the file is no longer enciphered): ",
       .HowToGive = "put the new one in a file named by --new-password-file FILE or in the environment variable "
                    "KDB_NEW_PASSWORD, or run kdb on a terminal",
       .EmptyAllowed = true});
  return password;
}

int Run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  TPasswdArguments arguments;
  if (const std::string problem = ParseArguments(args, arguments); !problem.empty())
    return KdbUsageError(err, KName, KSynopsis, problem);
  if (!KdbExistingFile(arguments.File, KName, err)) return KdbExitFailure;
  const std::optional<TKDBPassword> current = CurrentPassword(arguments.File);
  const TKDBPassword next = NewPassword(arguments);
  if (!current && next.Password.empty()) {
    out << arguments.File << " is not enciphered, and stays so without a new password\n";
    return KdbExitOk;
  }
  KdbWithProgressLine(err, "rewritten", TKdbProgressUnit::Pages, [&](const TKDBCopyProgress& progress) {
    KDBChangeDatabasePassword(arguments.File, current.value_or(TKDBPassword()), next, progress);
  });
  if (next.Password.empty()) out << arguments.File << " is no longer enciphered\n";
  else if (current) out << "Password of " << arguments.File << " changed\n";
  else out << arguments.File << " is now enciphered\n";
  return KdbExitOk;
}

const KdbCommandRegistration KRegistration{
    {KName, KSynopsis,
     "change the password of a database file: the new one from --new-password-file FILE, KDB_NEW_PASSWORD or "
     "typed twice; none makes the file plain",
     Run}};

}  // namespace
