#pragma once
// The commands of the kdb tool. Each command is one file that registers itself in the table
// returned by KdbCommands(); main() only dispatches.

#include <iosfwd>
#include <span>
#include <string_view>
#include <vector>

// Exit statuses shared by every command.
inline constexpr int KdbExitOk = 0;
inline constexpr int KdbExitFailure = 1;
inline constexpr int KdbExitUsage = 2;

struct TKdbCommand {
  std::string_view Name;
  std::string_view Synopsis;  // the arguments, as shown in the usage text
  std::string_view Summary;   // one line for the help text
  // args are the command's own arguments (after its name)
  int (*Run)(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
};

std::vector<TKdbCommand>& KdbCommands();

// Registers a command at start-up: `static const KdbCommandRegistration reg{{...}};`
struct KdbCommandRegistration {
  explicit KdbCommandRegistration(TKdbCommand command) { KdbCommands().push_back(command); }
};
