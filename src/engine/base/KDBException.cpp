/*
 * Builds the messages of the engine's two exceptions. EKDBException formats the error-table
 * entry's text with its arguments and appends the native code. EKDBEngineError joins a row-level
 * code's fixed text with the cause the engine reported. KDBEngineErrorText looks codes -1 to -13
 * up in a table indexed by -code - 1.
 */
#include "engine/base/KDBException.h"

#include <array>
#include <cstdio>

namespace {

std::string WithNativeError(std::string message, int32_t nativeError) {
  char code[32];
  // %05d pads the code to five digits, so 42 gives "00042"; a value wider than five digits is
  // written in full.
  std::snprintf(code, sizeof code, "%05d", nativeError);
  return message + " - Native error: " + code;
}

}  // namespace

EKDBException::EKDBException(const TKDBErrorCode& error, std::initializer_list<TKDBFormatArg> args)
    : EKDBException(error, std::span<const TKDBFormatArg>(args.begin(), args.size())) {}

EKDBException::EKDBException(const TKDBErrorCode& error, std::span<const TKDBFormatArg> args)
    : std::runtime_error(WithNativeError(KDBFormatMessage(error.Text, args), error.Code)), FNativeError(error.Code) {}

std::string KDBEngineErrorText(int32_t errorCode) {
  static constexpr std::array<const char*, 13> texts = {
      "Error adding record",
      "Error updating record",
      "Error deleting record",
      "Error updating record - record was modified by other process",
      "Error deleting record - record was modified by other process",
      "Error updating record - record was deleted by other process",
      "Error deleting record - record was deleted by other process",
      "",  // -8 carries the message of the check that failed
      "Cannot update record in temporary mode",
      "Cannot delete record in temporary mode",
      "Cannot cancel operation in temporary mode",
      "Record is locked",
      "Table is locked",
  };
  // Code -1 maps to index 0 and -13 to index 12; 0, positive codes and codes below -13 have no
  // fixed text.
  if (errorCode >= -13 && errorCode <= -1) return texts[static_cast<size_t>(-errorCode - 1)];
  return {};
}

// The fixed text of the outcome, followed by its cause when the engine gave one (the disk's
// message, say): a refusal says why. -8 is the failed check's own message.
static std::string OutcomeText(int32_t errorCode, const std::string& cause) {
  const std::string fixed = errorCode == -8 ? "" : KDBEngineErrorText(errorCode);
  // When only one of the two is non-empty, that one is returned alone; both empty gives an empty
  // text. Example: -1 with "No space left on device" gives "Error adding record: No space left on
  // device".
  if (fixed.empty() || cause.empty()) return fixed.empty() ? cause : fixed;
  return fixed + ": " + cause;
}

EKDBEngineError::EKDBEngineError(int32_t errorCode, const std::string& errMessage)
    : EKDBEngineError(errorCode, OutcomeText(errorCode, errMessage), 0) {}

// The unnamed int parameter only tells this overload apart from the public one. Text arrives
// already composed, so FErrorMessage holds the joined text, not the raw cause.
EKDBEngineError::EKDBEngineError(int32_t errorCode, std::string text, int)
    : EDatabaseError("Kestrel Engine Error # " + std::to_string(errorCode) + " " + text),
      FErrorCode(errorCode),
      FErrorMessage(std::move(text)) {}
