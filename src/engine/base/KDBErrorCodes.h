#pragma once
// The engine's error codes: every NativeError an EKDBException carries, with its message text.
//
// Numbers and texts are part of the engine's interface (callers and tests compare both), so
// neither ever changes; a new failure gets a new number. An entry is one code with one meaning:
// steps that share a text still have a code each, and the few codes raised with two texts are
// listed in KDBErrorCodes_test.cpp. Texts are format texts (KDBFormat.h) and are raised by name:
//   throw EKDBException(KDBErrCannotRetrieveRecord);
//
// The table is an X-macro list, X(name, code, text), so that the test can walk every entry;
// groups follow the layers bottom up, each in code order.

#include <cstdint>
#include <string_view>

struct TKDBErrorCode {
  int32_t Code;
  std::string_view Text;
};

// clang-format off
#define KDB_ERROR_CODES(X) \
  /* Memory manager */ \
  X(KDBErrFreeInvalidPointer, 30001, "Invalid pointer") \
  X(KDBErrReallocInvalidPointer, 30002, "Invalid pointer") \
  X(KDBErrMemoryLimitExceeded, 30004, "Memory limit exceeded (Limit = %d bytes)") \
  X(KDBErrBufferSizeInvalidPointer, 30005, "Invalid pointer") \
  X(KDBErrReallocMem, 30014, "ReallocMem error: %s") \
  X(KDBErrGetMem, 30015, "GetMem error: %s") \
  X(KDBErrMemoryOverrun, 30137, "Memory overrun detected") \
  X(KDBErrFreeMem, 30138, "FreeAndNillMem error: %s") \
  X(KDBErrCannotAllocate, 30286, "Cannot allocate %d bytes") \
  X(KDBErrUnknownGetMemMethod, 30340, "Unknown GetMem method type: %d") \
  /* Field types */ \
  X(KDBErrNoDataSizeForType, 30050, "Unknown DataType: '%s'") \
  X(KDBErrUnknownPlatformFieldType, 30289, "Unknown DataType: '%s'") \
  /* Typed values: conversions, comparisons, arithmetic */ \
  X(KDBErrBufferSizeExceeded, 20056, "Buffer size exceeded") \
  X(KDBErrValueIsNull, 30016, "Value is Null") \
  X(KDBErrIncompatibleCompareTypes, 30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'") \
  X(KDBErrNoCompareForType, 30047, "Unknown DataType: '%s'") \
  X(KDBErrCastFailed, 30051, "Cannot cast from '%s' to '%s'") \
  X(KDBErrNoCast, 30052, "Cannot cast from '%s' to '%s'") \
  X(KDBErrCannotCopyData, 30054, "Cannot copy data into new memory") \
  X(KDBErrUnsupportedVariantType, 30113, "Unsupported Variant Type %s") \
  X(KDBErrNoVariantForType, 30114, "Unsupported Variant Type %s") \
  X(KDBErrCannotInvert, 30123, "Cannot invert value with not numeric type '%s'") \
  X(KDBErrNotNumericAdd, 30124, "Not numeric argument in numeric operator '%s'") \
  X(KDBErrNotNumericSub, 30125, "Not numeric argument in numeric operator '%s'") \
  X(KDBErrNotNumericMul, 30126, "Not numeric argument in numeric operator '%s'") \
  X(KDBErrNotNumericDiv, 30127, "Not numeric argument in numeric operator '%s'") \
  X(KDBErrDivision, 30128, "Division error: %s") \
  X(KDBErrCompareNullImage, 30140, "Value is Null")
// clang-format on

#define KDB_DEFINE_ERROR_CODE(name, code, text) inline constexpr TKDBErrorCode name{code, text};
KDB_ERROR_CODES(KDB_DEFINE_ERROR_CODE)
#undef KDB_DEFINE_ERROR_CODE
