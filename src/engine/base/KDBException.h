#pragma once
// The engine's two exception classes.
//
// EKDBException: every failure inside the engine, raised with an entry of the error table
// (KDBErrorCodes.h) and the arguments of its text; the message is the formatted text followed by
// " - Native error: " and the code in five digits.
//
// EKDBEngineError: the row-level outcome (-1 to -13) of an insert, edit, post, cancel or delete,
// raised by the dataset layer as "Kestrel Engine Error # <code> <text>".

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <span>
#include <string>

#include "engine/base/KDBErrorCodes.h"
#include "engine/base/KDBFormat.h"
#include "platform/data/DBError.h"

class EKDBException : public std::runtime_error {
 public:
  explicit EKDBException(const TKDBErrorCode& error, std::initializer_list<TKDBFormatArg> args = {});
  EKDBException(const TKDBErrorCode& error, std::span<const TKDBFormatArg> args);

  int32_t NativeError() const { return FNativeError; }

 private:
  int32_t FNativeError;
};

// Text of a row-level engine error code; empty for a code without a fixed text.
std::string KDBEngineErrorText(int32_t errorCode);

class EKDBEngineError : public EDatabaseError {
 public:
  // ErrMessage is kept only for code -8 (a failed check reports its own message).
  EKDBEngineError(int32_t errorCode, const std::string& errMessage = {});

  int32_t ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMessage() const { return FErrorMessage; }

 private:
  EKDBEngineError(int32_t errorCode, std::string text, int);
  int32_t FErrorCode;
  std::string FErrorMessage;
};
