#pragma once
// The error the operating-system layer raises: the action that failed, the errno it failed
// with and that error's text.

#include <stdexcept>
#include <string>
#include <string_view>

class EOSError : public std::runtime_error {
 public:
  // Action names what was attempted and on which path, e.g. "open file '/data/a.dbpr'"; the
  // message is "Cannot <action>: <error text>". Without a text the system's text of errorCode
  // is used.
  EOSError(const std::string& action, int errorCode);
  EOSError(const std::string& action, int errorCode, const std::string& errorText);

  const std::string& Action() const { return FAction; }
  int ErrorCode() const { return FErrorCode; }
  const std::string& ErrorText() const { return FErrorText; }

 private:
  std::string FAction;
  int FErrorCode;
  std::string FErrorText;
};

// An open refused because another handle (of this or another process) has the file open in a
// share mode that excludes it, or because this open's share mode excludes an existing handle.
class EOSSharingViolation : public EOSError {
 public:
  explicit EOSSharingViolation(const std::string& action);
};

// The system's text of an errno value.
std::string OSErrorText(int errorCode);

// "<verb> '<path>'": the action text of an operation on one file.
std::string OSFileAction(std::string_view verb, std::string_view path);
