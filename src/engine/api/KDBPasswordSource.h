#pragma once
// Where the command-line programs (kdb, lhutnik report, lhutnik --setup-data) get the passwords
// of enciphered database files. A password never comes from the command line itself, where
// other users of the machine can read it: it is the content of a file named by
// "--password-file FILE", else the value of the environment variable KDB_PASSWORD, else it is
// asked for on the terminal, and only once a file turns out to be enciphered. A password is never
// printed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/disk/KDBDiskPageManager.h"

inline constexpr std::string_view KDBPasswordFileOption = "--password-file";

// Takes "--password-file FILE" out of args, wherever it stands, into path. Answers the problem
// with the arguments, empty when there is none.
std::string KDBTakePasswordFileOption(std::vector<std::string_view>& args, std::optional<std::string>& path);

// The content of a password file without one line end at its end; EOSError when it cannot be
// read.
std::string KDBReadPasswordFile(const std::string& path);

// From now on the password of this run is the content of the file at path; EOSError when it
// cannot be read.
void KDBUsePasswordFile(const std::string& path);
bool KDBPasswordFileGiven();

// The value of an environment variable holding a password; nullopt when it is not set.
std::optional<std::string> KDBEnvironmentPassword(const char* name);

// The password given without asking: the password file, else KDB_PASSWORD; nullopt when neither.
std::optional<std::string> KDBGivenPassword();

// Runs open with the given password, or with none. When the file turns out enciphered (30445)
// and no password was given, asks for one on the terminal and runs open once more; without a
// terminal the error says how to give the password. open must leave nothing open when it raises.
// Answers the password that opened the file.
TKDBPassword KDBOpenWithPassword(const std::string& path, const std::function<void(const TKDBPassword&)>& open);

// How a new password is had, and what it may be.
struct TKDBNewPasswordSource {
  std::optional<std::string> Given;  // from a file or the environment; asked when there is none
  std::string_view Prompt;           // the first of the two prompts on the terminal
  std::string_view HowToGive;        // where it can be given, for the error without a terminal
  bool EmptyAllowed = false;
};

// The given password, else the one typed twice on the terminal. Raises when there is neither,
// when the two typed differ, and for an empty one unless that is allowed.
std::string KDBNewPassword(const TKDBNewPasswordSource& source);
