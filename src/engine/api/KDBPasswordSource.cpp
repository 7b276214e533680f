/*
 * Gets the password that opens or creates an enciphered database file. The password comes from the
 * file named by --password-file, else from KDB_PASSWORD, else from the terminal. PasswordFromFile
 * is the state shared across calls: KDBUsePasswordFile must run before KDBGivenPassword or
 * KDBOpenWithPassword for the file to count. KDBOpenWithPassword first opens with the given
 * password, or an empty one. It prompts only when the engine answers the incorrect-password error
 * and nothing was given. KDBNewPassword takes a given password as it is; otherwise it asks twice
 * on the terminal and compares the two answers.
 */
#include "engine/api/KDBPasswordSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBDiskHeaders.h"
#include "platform/os/OSError.h"
#include "engine/api/KDBHiddenInput.h"

namespace {

// The content of the --password-file of this run, once it is read.
std::optional<std::string> PasswordFromFile;

// Whether the database file's header marks it enciphered (the file is open, so it is there).
bool FileIsEnciphered(const std::string& path) {
  // Zero-filled, so bytes past the end of a file shorter than the header stay zero rather than
  // undefined when decoded.
  TKDBDBHeaderBytes bytes{};
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return KDBDecodeDBHeader(bytes).Encrypted == KDBEncryptedFlag;
}

// Turns end of input at the prompt (nullopt) into an error, so callers always get a string.
std::string AskHidden(std::string_view prompt) {
  std::optional<std::string> line = KDBReadHiddenLine(prompt);
  if (!line) throw std::runtime_error("no password was entered");
  return std::move(*line);
}

}  // namespace

// Only the first "--password-file" and the value after it are erased. For example, {"a",
// "--password-file", "pw", "b"} leaves {"a", "b"} with path "pw". With the option last, path and
// args stay as they were. With the option twice, path holds the first value and the second pair
// stays in args when the problem is answered.
std::string KDBTakePasswordFileOption(std::vector<std::string_view>& args, std::optional<std::string>& path) {
  const auto option = std::find(args.begin(), args.end(), KDBPasswordFileOption);
  if (option == args.end()) return "";
  if (option + 1 == args.end()) return std::string(KDBPasswordFileOption) + " needs a value";
  path = std::string(*(option + 1));
  args.erase(option, option + 2);
  if (std::find(args.begin(), args.end(), KDBPasswordFileOption) != args.end())
    return std::string(KDBPasswordFileOption) + " may be given only once";
  return "";
}

// Uses open/read instead of a stream so failures carry errno. O_CLOEXEC keeps the descriptor out
// of programs this one starts. A directory opens but fails at read, and that error names the path
// too.
std::string KDBReadPasswordFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw EOSError(OSFileAction("read the password file", path), errno);
  std::string password;
  char buffer[256];
  ssize_t count = 0;
  while ((count = read(descriptor, buffer, sizeof buffer)) != 0) {
    // An interrupted read is retried and not treated as the end of the file; only a zero count
    // ends the loop.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // errno is saved before close, which may overwrite it.
      const int error = errno;
      close(descriptor);
      throw EOSError(OSFileAction("read the password file", path), error);
    }
    password.append(buffer, static_cast<size_t>(count));
  }
  close(descriptor);
  // "\r\n" is tested first, so "x\r\n" loses both characters instead of leaving "x\r". At most one
  // line end goes: "heslo\n\n" becomes "heslo\n".
  if (password.ends_with("\r\n")) password.resize(password.size() - 2);
  else if (password.ends_with('\n')) password.pop_back();
  return password;
}

// When reading throws, the assignment never happens and PasswordFromFile stays unset.
void KDBUsePasswordFile(const std::string& path) { PasswordFromFile = KDBReadPasswordFile(path); }

bool KDBPasswordFileGiven() { return PasswordFromFile.has_value(); }

// A variable that is set but empty gives "", which counts as a given password, unlike an unset
// one.
std::optional<std::string> KDBEnvironmentPassword(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> KDBGivenPassword() {
  // The file wins whenever it was read, even when its content is empty.
  return PasswordFromFile ? PasswordFromFile : KDBEnvironmentPassword("KDB_PASSWORD");
}

TKDBPassword KDBOpenWithPassword(const std::string& path, const std::function<void(const TKDBPassword&)>& open) {
  const std::optional<std::string> given = KDBGivenPassword();
  TKDBPassword password;
  password.Password = given.value_or("");
  // With nothing given, the first attempt uses the empty password, so a plain file opens without a
  // prompt.
  try {
    open(password);
    // A password given for a plain file protects nothing: say so rather than let it seem to.
    if (given && !given->empty() && !FileIsEnciphered(path))
      std::cerr << program_invocation_short_name << ": warning: '" << path << "' is not enciphered; the password given is not used\n";
    return password;
  } catch (const EKDBException& error) {
    // Any other engine error, or a wrong password that was given by file or environment, goes to
    // the caller unchanged, without a prompt.
    if (error.NativeError() != KDBErrIncorrectPassword.Code || given) throw;
    if (!KDBInputIsTerminal())
      throw std::runtime_error(std::string(error.what()) + "\n'" + path +
                               "' is enciphered: give its password in a file named by --password-file FILE "
                               "or in the environment variable KDB_PASSWORD");
  }
  // One prompt only: a wrong password typed here ends with the engine's error.
  password.Password = AskHidden("Password for " + path + ": ");
  // Errors of this second attempt, a wrong typed password included, reach the caller.
  open(password);
  return password;
}

std::string KDBNewPassword(const TKDBNewPasswordSource& source) {
  std::string password;
  // A given password skips the terminal entirely, and an empty one still meets the EmptyAllowed
  // check below.
  if (source.Given) {
    password = *source.Given;
  } else if (!KDBInputIsTerminal()) {
    throw std::runtime_error("no password given: " + std::string(source.HowToGive));
  } else {
    password = AskHidden(source.Prompt);
    // The second prompt's answer is compared with the first; a mismatch raises without asking
    // again.
    if (AskHidden("Repeat new password: ") != password) throw std::runtime_error("the passwords differ");
  }
  if (password.empty() && !source.EmptyAllowed) throw std::runtime_error("the password must not be empty");
  return password;
}
