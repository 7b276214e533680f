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
  X(KDBErrCompareNullImage, 30140, "Value is Null") \
  /* Streams and files of streams */ \
  X(KDBErrCannotCreateFileStream, 10104, "Cannot create file. FileName = %s") \
  X(KDBErrCannotOpenFileStream, 10105, "Cannot open file. FileName = %s, Mode = %d") \
  X(KDBErrSaveStreamRead, 10146, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrSaveStreamWrite, 10147, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrLoadStreamRead, 10148, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrLoadStreamWrite, 10149, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrSaveStreamBlockSizeZero, 10418, "Stream block size = 0 is not allowed") \
  X(KDBErrLoadStreamBlockSizeZero, 10419, "Stream block size = 0 is not allowed") \
  /* Compressed BLOB streams */ \
  X(KDBErrSeekBlockListStart, 10080, "Cannot set stream position to %d. Position = %d, Size = %d") \
  X(KDBErrUncompressedValueTruncated, 10081, "Stream size = %d too small. Should be at least = %d") \
  X(KDBErrBlockHeaderTruncated, 10082, "Stream size = %d too small. Should be at least = %d") \
  X(KDBErrSeekNextBlockHeader, 10083, "Cannot set stream position to %d. Position = %d, Size = %d") \
  X(KDBErrCompressBlock, 10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d") \
  X(KDBErrReadBlockData, 10086, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrDecompressBlock, 10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d") \
  X(KDBErrBlockLengthMismatch, 10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d") \
  X(KDBErrBlockChecksumMismatch, 10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d") \
  X(KDBErrBlockMissing, 10090, "Cannot read from stream. ReadSize = %d") \
  X(KDBErrSeekGapEnd, 10091, "Cannot set stream position to %d. Position = %d, Size = %d") \
  X(KDBErrGapSizeMismatch, 10092, "Invalid stream size = %d. Should be = %d") \
  X(KDBErrShrinkSizeMismatch, 10093, "Invalid stream size = %d. Should be = %d") \
  X(KDBErrSeekShrinkEnd, 10094, "Cannot set stream position to %d. Position = %d, Size = %d") \
  X(KDBErrWriteShrunkBlockHeader, 10095, "Error writing to stream") \
  X(KDBErrWriteShrunkBlockData, 10096, "Error writing to stream") \
  X(KDBErrWriteExtension, 10097, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrInvalidExtensionSize, 10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d") \
  X(KDBErrSeekStoredBlock, 10099, "Cannot set stream position to %d. Position = %d, Size = %d") \
  X(KDBErrWriteBlockHeader, 10100, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrWriteBlockData, 10101, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrSeekAppendPosition, 10102, "Cannot set stream position to %d. Position = %d, Size = %d") \
  X(KDBErrSeekValueStart, 10103, "Cannot set stream position to %d. Position = %d, Size = %d") \
  /* Stored form of a typed value, one code per field */ \
  X(KDBErrWriteValueType, 10179, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrWriteValueNullFlag, 10180, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrWriteValueSize, 10181, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrWriteValueImage, 10182, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadValueType, 10183, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrReadValueNullFlag, 10184, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrReadValueSize, 10185, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrReadValueImage, 10186, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d")
// clang-format on

#define KDB_DEFINE_ERROR_CODE(name, code, text) inline constexpr TKDBErrorCode name{code, text};
KDB_ERROR_CODES(KDB_DEFINE_ERROR_CODE)
#undef KDB_DEFINE_ERROR_CODE
