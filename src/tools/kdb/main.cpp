// kdb: the command-line tool over the database engine.

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/KDBVersion.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"
#include "engine/api/KDBPasswordSource.h"

// A function-local static is built on first use. Registrations made during other files' static
// initialization therefore find the vector ready, whatever order the files are initialized in.
std::vector<TKdbCommand>& KdbCommands() {
  static std::vector<TKdbCommand> commands;
  return commands;
}

namespace {

void PrintHelp(std::ostream& out) {
  out << "Usage: kdb COMMAND [ARGUMENTS]\n"
         "       kdb --help | --version\n"
         "\n"
         "Looks into and maintains the goods-receipt tracker's database files.\n";
  // Help sorts a copy, so the registry's own order is left untouched.
  auto commands = KdbCommands();
  std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  if (!commands.empty()) {
    out << "\nCommands:\n";
    for (const auto& c : commands) {
      out << "  " << c.Name << " " << c.Synopsis << "\n      " << c.Summary << "\n";
    }
  }
  out << "\nOptions:\n"
         "  -h, --help     show this help and exit\n"
         "  --version      show the engine version and exit\n"
         "\nEnciphered files: every command, kdb create --password too, takes the password from the\n"
         "file named by --password-file FILE (anywhere among the command's arguments), else from the\n"
         "environment variable KDB_PASSWORD, else asks for it on the terminal. A password is never\n"
         "given on the command line itself, where others can read it.\n"
         "\nExit status: 0 success, 1 failure, 2 bad command line.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program's own name, is dropped.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // With no arguments at all, help goes to the standard error and the exit status is the usage
  // one.
  if (args.empty()) {
    PrintHelp(std::cerr);
    return KdbExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(std::cout);
    return KdbExitOk;
  }
  if (args[0] == "--version") {
    std::cout << KDBEngineVersionText << "\n";
    return KdbExitOk;
  }
  // The first command whose name matches runs; if none matches, the loop falls through to the
  // unknown-command message.
  for (const auto& command : KdbCommands()) {
    if (command.Name == args[0]) {
      std::vector<std::string_view> commandArgs(args.begin() + 1, args.end());
      std::optional<std::string> passwordFile;
      // --password-file is taken out of the arguments wherever it stands, before the command sees
      // them. A problem with it is a usage error.
      if (const std::string problem = KDBTakePasswordFileOption(commandArgs, passwordFile); !problem.empty())
        return KdbUsageError(std::cerr, command.Name, command.Synopsis, problem);
      // Any std::exception raised by the password file or by the command becomes "kdb NAME:
      // message" with the failure status. Other exception types are not caught here.
      try {
        if (passwordFile) KDBUsePasswordFile(*passwordFile);
        return command.Run(commandArgs, std::cout, std::cerr);
      } catch (const std::exception& e) {
        std::cerr << "kdb " << command.Name << ": " << e.what() << "\n";
        return KdbExitFailure;
      }
    }
  }
  std::cerr << "kdb: unknown command '" << args[0] << "'\n\n";
  PrintHelp(std::cerr);
  return KdbExitUsage;
}
