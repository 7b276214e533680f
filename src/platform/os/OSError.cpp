/*
 * Builds the errors of the operating-system layer, whose message is "Cannot <action>: <text>",
 * along with helpers that form those parts.
 */
#include "platform/os/OSError.h"

#include <cerrno>
#include <cstring>

EOSError::EOSError(const std::string& action, int errorCode)
    : EOSError(action, errorCode, OSErrorText(errorCode)) {}

EOSError::EOSError(const std::string& action, int errorCode, const std::string& errorText)
    : std::runtime_error("Cannot " + action + ": " + errorText),
      FAction(action),
      FErrorCode(errorCode),
      FErrorText(errorText) {}

EOSSharingViolation::EOSSharingViolation(const std::string& action)
    : EOSError(action, EBUSY, "Sharing violation: the file is open in a share mode that excludes this open") {}

std::string OSErrorText(int errorCode) {
  char buffer[256];
  // The GNU variant may return a static string without filling buffer, so its return value is
  // used, not buffer.
  return strerror_r(errorCode, buffer, sizeof buffer);  // the GNU variant: answers the text
}

std::string OSFileAction(std::string_view verb, std::string_view path) {
  std::string action(verb);
  action += " '";
  action += path;
  action += '\'';
  return action;
}
