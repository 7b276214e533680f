/*
 * Each entry is expanded through whatever macro is passed to KDB_ERROR_CODES.
 * KDB_DEFINE_ERROR_CODE turns every entry into a named constant TKDBErrorCode holding its number
 * and text. The defining macro is removed after use, while KDB_ERROR_CODES stays defined, so other
 * code can walk the same list with its own X. Callers use the constants: they pass one to
 * EKDBException, or compare its Code with an exception's NativeError(), as KDBOpenWithPassword
 * does with KDBErrIncorrectPassword.
 */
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

// One entry: the NativeError and the format text of its message.
struct TKDBErrorCode {
  // The number compared with EKDBException::NativeError().
  int32_t Code;
  // Views a string literal from the list, which has static storage, so the view stays valid for
  // the whole run. Its %d and %s placeholders are filled when the message is formatted.
  std::string_view Text;
};

// Each entry is X(name, code, text) with no separator between entries, so the macro passed as X
// must expand to something complete on its own, such as a declaration or an item carrying its own
// comma.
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
  X(KDBErrReadValueImage, 10186, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  /* Record buffers and field values */ \
  X(KDBErrInvalidFieldNoOnGetData, 10000, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrNilRecordBufferOnGetData, 10001, "Nil pointer occured") \
  X(KDBErrFieldOutsideLayout, 10002, "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d") \
  X(KDBErrNilRecordBufferOnSetData, 10003, "Nil pointer occured") \
  X(KDBErrInvalidFieldNoOnSetData, 10004, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrInvalidVisibleFieldNoOnGetData, 10005, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrInvalidVisibleFieldNoOnSetData, 10006, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrInvalidVisibleFieldNoOnGetValue, 10317, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrInvalidFieldNoOnGetValue, 20191, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrInvalidFieldNoOnSetValue, 20192, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrInvalidVisibleFieldNoOnSetValue, 20193, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  /* Field, index and constraint definitions */ \
  X(KDBErrFindIndexOrderCountMismatch, 10276, "Error - different list lengths. L1 = %d, L2 = %d") \
  X(KDBErrFindIndexCaseCountMismatch, 10277, "Error - different list lengths. L1 = %d, L2 = %d") \
  X(KDBErrIndexOrderCountMismatch, 10278, "Error - different list lengths. L1 = %d, L2 = %d") \
  X(KDBErrIndexCaseCountMismatch, 10279, "Error - different list lengths. L1 = %d, L2 = %d") \
  X(KDBErrFindIndexNilFieldNames, 10389, "Nil pointer occured") \
  X(KDBErrFindIndexNilOrders, 10390, "Nil pointer occured") \
  X(KDBErrFindIndexNilCaseList, 10391, "Nil pointer occured") \
  X(KDBErrDuplicateDefinitionName, 10424, "Duplicate field name %s") \
  X(KDBErrDuplicateIndexName, 10426, "Duplicate index name %s") \
  X(KDBErrDuplicateConstraintName, 10427, "Duplicate constraint name %s") \
  X(KDBErrUnsupportedDeclaredType, 30007, "Unsupported data type '%s'") \
  X(KDBErrUnsupportedPhysicalType, 30008, "Unsupported data type '%s'") \
  X(KDBErrConstraintFieldNotFound, 30027, "Field '%s' not found") \
  X(KDBErrNoConstraintOfSourceType, 30035, "Not implemented yet") \
  X(KDBErrLinkConstraintNotImplemented, 30037, "Not implemented yet") \
  X(KDBErrAutoNameConstraintNotImplemented, 30038, "Not implemented yet") \
  X(KDBErrDiskTableConstraintNotImplemented, 30040, "Not implemented yet") \
  X(KDBErrMemoryTableConstraintNotImplemented, 30058, "Not implemented yet") \
  X(KDBErrPrimaryKeyIndexNotFound, 30325, "Index '%s' not found") \
  X(KDBErrUniqueIndexNotFound, 30326, "Index '%s' not found") \
  X(KDBErrPrimaryKeyFieldNotFound, 30331, "Field '%s' not found") \
  X(KDBErrUniqueFieldNotFound, 30332, "Field '%s' not found") \
  X(KDBErrMethodNotOverridden, 30339, "The method '%s' not overrided in class '%s'") \
  /* Stored table metadata: one code per item and direction, then what loading refuses */ \
  X(KDBErrWriteListCount, 10158, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadListCount, 10159, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteNameLength, 10600, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadNameLength, 10601, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteName, 10602, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadName, 10603, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteObjectID, 10604, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadObjectID, 10605, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteFieldBaseType, 10606, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadFieldBaseType, 10607, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteFieldAdvancedType, 10608, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadFieldAdvancedType, 10609, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteFieldSize, 10610, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadFieldSize, 10611, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteBLOBCompressionAlgorithm, 10612, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadBLOBCompressionAlgorithm, 10613, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteBLOBCompressionMode, 10614, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadBLOBCompressionMode, 10615, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteBLOBBlockSize, 10616, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadBLOBBlockSize, 10617, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteAutoincIncrement, 10618, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadAutoincIncrement, 10619, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteAutoincInitialValue, 10620, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadAutoincInitialValue, 10621, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteAutoincMinValue, 10622, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadAutoincMinValue, 10623, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteAutoincMaxValue, 10624, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadAutoincMaxValue, 10625, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteAutoincCycled, 10626, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadAutoincCycled, 10627, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexType, 10630, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexType, 10631, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexUnique, 10632, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexUnique, 10633, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexPrimary, 10634, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexPrimary, 10635, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexColumnCount, 10636, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexColumnCount, 10637, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexRootPageNo, 10638, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexRootPageNo, 10639, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexColumnNameLength, 10640, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexColumnNameLength, 10641, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexColumnName, 10642, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexColumnName, 10643, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexColumnDescending, 10644, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexColumnDescending, 10645, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexColumnCaseInsensitive, 10646, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexColumnCaseInsensitive, 10647, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexColumnMaxIndexedSize, 10648, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexColumnMaxIndexedSize, 10649, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteConstraintType, 10650, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadConstraintType, 10651, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteTableSchemaObjectID, 10652, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadTableSchemaObjectID, 10653, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteTableObjectID, 10654, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadTableObjectID, 10655, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteColumnObjectID, 10656, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadColumnObjectID, 10657, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexObjectID, 10658, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexObjectID, 10659, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteTableSchemaNamePrefix, 10660, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadTableSchemaNamePrefix, 10661, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteTableSchemaName, 10662, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadTableSchemaName, 10663, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteTableNamePrefix, 10664, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadTableNamePrefix, 10665, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteTableName, 10666, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadTableName, 10667, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteColumnNamePrefix, 10668, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadColumnNamePrefix, 10669, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteColumnName, 10670, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadColumnName, 10671, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexNamePrefix, 10672, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexNamePrefix, 10673, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteIndexName, 10674, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadIndexName, 10675, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyColumnCount, 10676, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyColumnCount, 10677, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyColumnObjectID, 10678, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyColumnObjectID, 10679, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyColumnNamePrefix, 10680, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyColumnNamePrefix, 10681, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyColumnName, 10682, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyColumnName, 10683, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyTableSchemaNamePrefix, 10684, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyTableSchemaNamePrefix, 10685, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyTableSchemaName, 10686, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyTableSchemaName, 10687, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyTableNamePrefix, 10688, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyTableNamePrefix, 10689, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrWriteKeyTableName, 10690, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d") \
  X(KDBErrReadKeyTableName, 10691, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d") \
  X(KDBErrNameTooLongToStore, 10700, "Name '%s' is too long to store: %d bytes, at most %d") \
  X(KDBErrInvalidListCount, 10701, "Invalid count %d in table metadata at position %d") \
  X(KDBErrInvalidIndexColumnCount, 10702, "Invalid column count %d of index '%s' in table metadata") \
  X(KDBErrInvalidKeyColumnCount, 10703, "Invalid count %d in table metadata at position %d") \
  X(KDBErrInvalidNamePrefix, 10704, "Invalid name length in table metadata: prefix %d") \
  X(KDBErrNamePrefixMismatch, 10705, "Invalid name length in table metadata: prefix %d, length byte %d") \
  X(KDBErrUnknownStoredFieldType, 10706, "Unknown field type %d of field '%s' in table metadata") \
  X(KDBErrUnknownStoredDeclaredType, 10707, "Unknown declared type %d of field '%s' in table metadata") \
  X(KDBErrInvalidStoredValue, 10708, "Invalid stored value in table metadata: type %d, size %d") \
  X(KDBErrUnknownStoredIndexType, 10709, "Unknown index type %d of index '%s' in table metadata") \
  X(KDBErrInvalidStoredFieldSize, 10710, "Invalid size %d of field '%s' in table metadata") \
  X(KDBErrUnknownStoredConstraintType, 30316, "Unknown Constraint Type: '%d'") \
  /* Lexer */ \
  X(KDBErrMissingCloseParen, 30059, "Missing symbol ')' at line %d, column %d") \
  X(KDBErrUnexpectedCloseParen, 30060, "Unexpected symbol ')' found at line %d, column %d") \
  X(KDBErrUnterminatedString, 30061, "Unterminated string at line %d, column %d") \
  X(KDBErrInvalidNumericSymbol, 30062, "Invalid numeric symbol '%s' at line %d, column %d") \
  X(KDBErrParameterValueNotFound, 30358, "Value for parameter '%s' not found") \
  /* Expression parser */ \
  X(KDBErrNumericFunctionOpenParen, 20261, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrNumericFunctionArgument, 20262, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrNumericFunctionCloseParen, 20263, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrPowerOpenParen, 20264, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrPowerBaseArgument, 20265, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrPowerCloseParen, 20266, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrPowerComma, 20267, "comma (\",\") expected but not found at line %d, column %d") \
  X(KDBErrPowerExponentArgument, 20268, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrCoalesceOpenParen, 20275, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrCoalesceArgumentsMissing, 20276, "COALESCE arguments are missing at line %d, column %d") \
  X(KDBErrExtractOpenParen, 20277, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrExtractPartNotAWord, 20278, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrUnknownExtractPart, 20279, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrExtractFrom, 20280, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrExtractArgument, 20281, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrExtractCloseParen, 20282, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrDateStringExpected, 20283, "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d") \
  X(KDBErrInvalidDateLiteral, 20284, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrTimeStringExpected, 20285, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d") \
  X(KDBErrInvalidTimeLiteral, 20286, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrTimestampStringExpected, 20287, "Timestamp string expected \"YYYY-MM-DD HH:MM:SS\", but found \"%s\" at line %d, column %d") \
  X(KDBErrInvalidTimestampLiteral, 20288, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrInvalidEscapeLength, 20294, "Invalid escape character length (should be a single character) at line %d, column %d") \
  X(KDBErrBooleanExpressionExpected, 30066, "Boolean expression expected, but '%s' found at line %d, column %d") \
  X(KDBErrIsTruthValueExpected, 30067, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrBooleanExpectedAfterAnd, 30069, "Boolean expression expected, but '%s' found at line %d, column %d") \
  X(KDBErrBooleanExpectedAfterOr, 30070, "Boolean expression expected, but '%s' found at line %d, column %d") \
  X(KDBErrCountAllCloseParen, 30073, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrAggregateOpenParen, 30074, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrAggregateCloseParen, 30075, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrCastCloseParen, 30076, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrCannotCastToType, 30077, "Cannot convert an expression to specified type: '%s'") \
  X(KDBErrPosOpenParen, 30078, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrPosNeedleArgument, 30079, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrPosSeparator, 30080, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrPosHaystackArgument, 30081, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrPosCloseParen, 30082, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrLengthOpenParen, 30083, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrLengthCloseParen, 30084, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrLengthArgument, 30085, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrLastAutoincOpenParen, 30086, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrLastAutoincCloseParen, 30089, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrTextFunctionOpenParen, 30090, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrTextFunctionCloseParen, 30091, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrTextFunctionArgument, 30092, "String argument expected for function '%s', but '%s' found at line %d, column %d") \
  X(KDBErrToStringOpenParen, 30093, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrToStringArgument, 30094, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrToStringComma, 30095, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrToStringFormatExpected, 30096, "Const DateFormat string expected, but '%s' found at line %d, column %d") \
  X(KDBErrToStringCloseParen, 30097, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrSubstringOpenParen, 30098, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrSubstringTextArgument, 30099, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrSubstringSeparator, 30100, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrSubstringNumberArgument, 30101, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrAggregateArgument, 30102, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrSubstringCloseOrLength, 30103, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrSubstringCloseParen, 30104, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrToDateOpenParen, 30105, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrToDateCloseParen, 30106, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrToDateArgument, 30107, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrToDateComma, 30108, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrToDateFormatExpected, 30109, "Const DateFormat string expected, but '%s' found at line %d, column %d") \
  X(KDBErrLocateCountMismatch, 30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)") \
  X(KDBErrUnexpectedEndOfBoolean, 30118, "Unexpected end of SQL command found at line %d, column %d") \
  X(KDBErrBlankCommand, 30119, "Blank SQL command") \
  X(KDBErrUnexpectedEndOfValue, 30136, "Unexpected end of SQL command found at line %d, column %d") \
  X(KDBErrNodeNotAField, 30198, "Node is not a field") \
  X(KDBErrLastAutoincComma, 30334, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrCastLengthCloseParen, 30465, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrCaseInputExpected, 30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d") \
  X(KDBErrSimpleCaseWhen, 30468, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrCaseWhenValueExpected, 30469, "When Expression for CASE function expected, but '%s' found at line %d, column %d") \
  X(KDBErrSimpleCaseThen, 30470, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrSimpleCaseElseExpected, 30471, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d") \
  X(KDBErrSimpleCaseEnd, 30472, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrCaseConditionExpected, 30474, "Search Condition for CASE function expected, but '%s' found at line %d, column %d") \
  X(KDBErrSearchedCaseThen, 30475, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrSearchedCaseValueExpected, 30476, "When Expression for CASE function expected, but '%s' found at line %d, column %d") \
  X(KDBErrSearchedCaseElseExpected, 30477, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d") \
  X(KDBErrSearchedCaseEnd, 30478, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrMimeToBinOpenParen, 30479, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrMimeToBinArgument, 30480, "String argument expected for function '%s', but '%s' found at line %d, column %d") \
  X(KDBErrMimeToBinCloseParen, 30481, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrRoundOpenParen, 30502, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrRoundValueArgument, 30503, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrRoundDigitsArgument, 30504, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrRoundModeArgument, 30505, "Argument expected for function '%s' at line %d, column %d") \
  X(KDBErrRoundCloseParen, 30506, "Token '%s' expected, but '%s' found at line %d, column %d") \
  X(KDBErrSubqueryInExpression, 30600, "Subqueries are not supported in this expression (line %d, column %d)") \
  X(KDBErrInListValueExpected, 30604, "Value expression expected in the IN list, but '%s' found at line %d, column %d") \
  X(KDBErrCoalesceValueExpected, 30605, "Value expression expected as a COALESCE argument, but '%s' found at line %d, column %d") \
  X(KDBErrNestedTooDeeply, 30607, "Expression nested too deeply at line %d, column %d") \
  X(KDBErrFilterTrailingText, 30770, "End of filter expected, but '%s' found at line %d, column %d") \
  /* Expression evaluation */ \
  X(KDBErrNoExpressionTree, 30110, "Value is Null") \
  X(KDBErrFieldNotFound, 30115, "Field '%s' not found") \
  X(KDBErrUnknownBooleanOperator, 30116, "Unknown operator: '%s'") \
  X(KDBErrUnknownComparisonOperator, 30117, "Unknown operator: '%s'") \
  X(KDBErrLikeNotString, 30120, "Not string argument in function '%s'") \
  X(KDBErrUnknownArithmeticOperator, 30121, "Unknown operator: '%s'") \
  X(KDBErrAmPmExpected, 30129, "AM/PM word expected, but '%s' found") \
  X(KDBErrUnknownDateOperator, 30130, "Unknown operator: '%s'") \
  X(KDBErrUnknownStringOperator, 30131, "Unknown operator: '%s'") \
  X(KDBErrNoRowForField, 30196, "Dataset and AO not assigned") \
  X(KDBErrCannotDetermineType, 30283, "Cannot determine expression type") \
  X(KDBErrFieldTypeUnknown, 30284, "Cannot determine expression type") \
  X(KDBErrUnknownSystemOperator, 30338, "Unknown operator: '%s'") \
  X(KDBErrSubqueryNotEvaluated, 30600, "Subqueries are not supported in this expression") \
  X(KDBErrLastAutoincNeedsTable, 30601, "LASTAUTOINC needs the table '%s' open in a database") \
  X(KDBErrAggregateNeedsRows, 30602, "Aggregate function '%s' needs the rows of an SQL statement") \
  X(KDBErrRowImageFieldNotFound, 30603, "Field '%s' not found") \
  X(KDBErrDateConversion, 30606, "Date conversion error: %s") \
  X(KDBErrResultOutOfIntegerRange, 30608, "Result of function '%s' is out of the integer range") \
  /* Scan conditions */ \
  X(KDBErrInvalidScanCondition, 10388, "Invalid scan condition - indexID = %d, count = %d") \
  X(KDBErrInvalidScanConditionNo, 10413, "Invalid item number - ItemNo = %d, ItemCount = %d") \
  X(KDBErrScanConditionMissing, 10414, "Nil pointer occured") \
  X(KDBErrKeyFieldWithoutCursor, 20054, "Pointer is nil") \
  X(KDBErrKeyFieldOrValueMissing, 20055, "Pointer is nil") \
  X(KDBErrKeyIndexWithoutColumns, 20057, "Invalid index for search") \
  X(KDBErrNullKeyFieldWithoutCursor, 20254, "Pointer is nil") \
  X(KDBErrNullKeyIndexWithoutColumns, 20255, "Invalid index for search") \
  /* Database file */ \
  X(KDBErrCannotCreateDatabaseFile, 30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s") \
  X(KDBErrCannotDeleteDatabaseFile, 30362, "Cannot delete file: '%s' Error code: %d. ErrorMessage: %s") \
  X(KDBErrCannotOpenDatabaseFile, 30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s") \
  X(KDBErrCannotCloseDatabaseFile, 30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s") \
  X(KDBErrUnknownAccessMode, 30366, "Unknown Access mode: '%d'") \
  X(KDBErrUnknownShareMode, 30367, "Unknown Share mode: '%d'") \
  X(KDBErrCannotTruncateFile, 30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrCannotGetFileSize, 30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrNegativeFilePosition, 30372, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d") \
  X(KDBErrBlankFileName, 30374, "Cannot create file with blank FileName") \
  X(KDBErrFileClosed, 30376, "Cannot perform this operation (%s) on a closed file") \
  X(KDBErrFileOpened, 30377, "Cannot perform this operation (%s) on a opened file") \
  X(KDBErrCannotRenameFile, 30378, "Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrCannotFlushFile, 30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrDatabaseFileReplaced, 30720, "Database file '%s' was deleted or replaced by another file") \
  X(KDBErrCannotCheckFileIdentity, 30721, "Cannot check whether file '%s' is still the database file. ErrorCode:%d. ErrorMessage: %s") \
  /* Copy of an open database file */ \
  X(KDBErrDatabaseLockedOnCopy, 30780, "Database is locked") \
  X(KDBErrObjectIDLockedOnCopy, 30781, "Cannot copy the database. File area is Locked.") \
  X(KDBErrReadForCopy, 30782, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrWriteCopy, 30783, "Cannot write the copy of database '%s': %s") \
  /* Enciphered database files: the cipher, its key, changing the password */ \
  X(KDBErrPageCipherUnavailable, 30800, "Cannot read page %d - it is enciphered with cipher %d, which is not available") \
  X(KDBErrDeriveDatabaseKey, 30801, "Cannot derive the key of the database: %s") \
  X(KDBErrRandomBytes, 30802, "Cannot get random bytes: %s") \
  X(KDBErrPageCipher, 30803, "The page cipher failed: %s") \
  X(KDBErrPasswordChangeReadOnly, 30804, "Cannot change the password of database '%s' - the file is read-only") \
  X(KDBErrPasswordChangeCipherUnavailable, 30805, "Cannot change the password of database '%s' - cipher %d is not available") \
  X(KDBErrDatabaseLockedOnPasswordChange, 30806, "Database is locked") \
  X(KDBErrPasswordChangeReadPage, 30807, "Error reading database file page. Page No: %d") \
  /* Page manager of a database file: its fixed areas, header lock and direct page access */ \
  X(KDBErrReadDBHeaderNotOpened, 10459, "Error - database file is not opened.") \
  X(KDBErrWriteDBHeaderNotOpened, 10460, "Error - database file is not opened.") \
  X(KDBErrDatabaseInUseOnCreate, 10461, "Error - database file %s is in use.") \
  X(KDBErrDatabaseInUseOnOpen, 10462, "Error - database file %s is in use.") \
  X(KDBErrWriteDBHeader, 10462, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrReadDBHeader, 10464, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrWritePage, 10469, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrInvalidSignature, 10470, "Invalid file format. Found signature: '%s', expected: '%s'") \
  X(KDBErrNegativePageNo, 10471, "Invalid PageNo = %d") \
  X(KDBErrReadPageRegion, 10474, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrWritePageRegion, 10475, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrReadPageRegionOffset, 10476, "Error - invalid page offset = %d, page size = %d") \
  X(KDBErrWritePageRegionOffset, 10477, "Error - invalid page offset = %d, page size = %d") \
  X(KDBErrReadPageState, 20197, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrWritePageState, 20198, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrDatabaseLockedOnCommit, 20213, "Database is locked") \
  X(KDBErrDatabaseLockedOnOpen, 20230, "Database is locked") \
  X(KDBErrInvalidDatabaseFormat, 20237, "Invalid database format") \
  X(KDBErrNextObjectIDNotOpened, 30399, "Error - database file is not opened.") \
  X(KDBErrReadLastObjectID, 30400, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrNextObjectIDLocked, 30401, "Cannot get NextObjectID. File area is Locked.") \
  X(KDBErrWriteLastObjectID, 30404, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrReadCryptoHeaderNotOpened, 30436, "Error - database file is not opened.") \
  X(KDBErrWriteCryptoHeaderNotOpened, 30437, "Error - database file is not opened.") \
  X(KDBErrWriteCryptoHeader, 30438, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrReadCryptoHeader, 30439, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrReadLockedBytesNotOpened, 30441, "Error - database file is not opened.") \
  X(KDBErrReadLockedBytes, 30442, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrWriteLockedBytesNotOpened, 30443, "Error - database file is not opened.") \
  X(KDBErrWriteLockedBytes, 30444, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrDecryptPage, 30446, "Decrypt page error. Check CRC failed. PageNo: %d") \
  X(KDBErrCreateCipherUnavailable, 30447, "Cannot create database '%s' - cipher %d is not available") \
  X(KDBErrOpenCipherUnavailable, 30448, "Cannot open database '%s' - cipher %d is not available") \
  X(KDBErrInvalidPageGeometry, 30449, "Invalid page size %d or pages per extent %d") \
  X(KDBErrInitObjectIDLocked, 30450, "Cannot init ObjectID. File area is Locked.") \
  X(KDBErrInitLastObjectID, 30453, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrDatabaseLockedOnTruncate, 30454, "Database is locked") \
  X(KDBErrFreeSpaceNotOpened, 30455, "Error - database file is not opened.") \
  /* Rollback journal */ \
  X(KDBErrCannotWriteJournal, 30730, "Cannot write the rollback journal '%s': %s") \
  X(KDBErrCannotReadJournal, 30731, "Cannot read the rollback journal '%s': %s") \
  X(KDBErrJournalNeedsWriter, 30732, "Database '%s' was left in the middle of a change. Open it once with write access to put it back in order") \
  X(KDBErrCannotRemoveJournal, 30733, "Cannot remove the rollback journal '%s': %s") \
  X(KDBErrReadBeforeImage, 30734, "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrRestoreBeforeImage, 30735, "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, ErrorCode:%d. ErrorMessage: %s") \
  X(KDBErrCannotSetJournalAside, 30736, "Cannot set aside the rollback journal '%s', which does not belong to the database file as it is now: %s") \
  X(KDBErrDamagedIndexPage, 30738, "Index page %d of the database file is damaged: %s") \
  X(KDBErrDamagedBlobPage, 30739, "BLOB page %d of the database file is damaged: %s") \
  X(KDBErrDamagedRecordPage, 30744, "Record page %d of the database file is damaged: the record page index of table %d lists it, but %s") \
  X(KDBErrIndexEntryWithoutRow, 30745, "An index entry names record (page %d, slot %d), which holds no row: the index or that record page is damaged") \
  X(KDBErrPlainPageInEncipheredFile, 30746, "Page %d of the enciphered database file is stored plain: it was put into the file from elsewhere, and is not read") \
  X(KDBErrRecordPageIndexBeyondFile, 30748, "The record page index of table %d lists page %d, which the database file does not have (it has %d pages): the index is damaged") \
  X(KDBErrDamagedInternalFileHeader, 30747, "Page %d of the database file is damaged: the internal file that begins there claims %d bytes stored and %d bytes in all") \
  X(KDBErrDatabaseFileHasLinks, 30737, "Cannot open database '%s' - the file has %d names (hard links); a change interrupted under one name would not be found under the others. Give it one name") \
  /* Pages and the page cache */ \
  X(KDBErrNilPageBuffer, 20038, "Invalid page buffer. Buffer is Nil") \
  X(KDBErrPageBufferShrink, 20039, "Invalid page modification") \
  X(KDBErrNoPageAllocated, 20064, "Invalid page number") \
  X(KDBErrCommitPageNotDirty, 20085, "Invalid page") \
  X(KDBErrCommitPageInUse, 20086, "Cannot write used page") \
  X(KDBErrCancelPageNotDirty, 20087, "Invalid index page") \
  X(KDBErrCancelPageInUse, 20088, "Cannot remove used page") \
  X(KDBErrPageUsedByOtherSession, 20090, "Page is used by other session") \
  X(KDBErrUncommittedPages, 20097, "Cannot free non-commited pages") \
  X(KDBErrSessionPagesNotReleased, 20152, "Some session pages not released") \
  X(KDBErrUnexpectedPageType, 20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d") \
  X(KDBErrSortedPageListEmpty, 20165, "TSortedPageList.Delete - no elements in array!") \
  X(KDBErrSortedPageNotFound, 20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d") \
  X(KDBErrLRUPageNotFound, 20167, "Page not found") \
  X(KDBErrInvalidSessionID, 20186, "Invalid Session ID") \
  X(KDBErrCannotReadPage, 20299, "Error reading database file page. Page No: %d, type %d") \
  X(KDBErrUnknownPageType, 30382, "Unknown Page Type: (%d)") \
  /* Free-space maps */ \
  X(KDBErrDatabaseLockedOnAllocate, 20231, "Database is locked") \
  X(KDBErrDatabaseLockedOnRelease, 20232, "Database is locked") \
  X(KDBErrSearchMapPageType, 30423, "Wrong page type. Found '%s', but expecting: '%s'") \
  X(KDBErrSetPFSBitPageType, 30424, "Wrong page type. Found '%s', but expecting: '%s'") \
  X(KDBErrPageAlreadyUsed, 30425, "Page: %d already used") \
  X(KDBErrPageAlreadyFree, 30427, "Page: %d already free") \
  X(KDBErrUpdateEAMPageType, 30428, "Wrong page type. Found '%s', but expecting: '%s'") \
  X(KDBErrPFSUsagePageType, 30430, "Wrong page type. Found '%s', but expecting: '%s'") \
  X(KDBErrSetPFSBitOutOfRange, 30430, "Page: %d cannot be addressed. TotalPageCount=%d") \
  X(KDBErrUpdateEAMOutOfRange, 30431, "Page: %d cannot be addressed. TotalPageCount=%d") \
  X(KDBErrFindLastUsedPageType, 30432, "Wrong page type. Found '%s', but expecting: '%s'") \
  X(KDBErrDeleteMapPage, 30434, "Cannot delete PFS or EAM page. PageNo=%d") \
  /* Internal files */ \
  X(KDBErrInternalFileChainPageType, 20155, "Invalid PageType found: %d but expecting: %d") \
  X(KDBErrDirectFileClosed, 20156, "Cannot perform this operation (%s) on closed internal file") \
  X(KDBErrDirectFileExists, 20157, "Cannot create Internal file. File already exists. StartPageNo=%d") \
  X(KDBErrWriteAfterEndOfFile, 20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d") \
  X(KDBErrSeekBeyondFileSize, 20159, "Seek position bigger then file size. FileSize=%d. Position=%d") \
  X(KDBErrTableFileCompression, 20187, "Table file compression error") \
  X(KDBErrTableFileDecompression, 20189, "Table file decompression error. Possible table corruption") \
  X(KDBErrTableFilePageMissing, 20300, "Error getting %d-th table file page. Probably database is corrupted and needs repair.") \
  X(KDBErrInitHeaderOfClosedFile, 20301, "Invalid page number") \
  X(KDBErrTransactedFileExists, 30383, "Cannot create Internal file. File already exists. StartPageNo=%d") \
  X(KDBErrReadBeyondInternalFile, 30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d") \
  X(KDBErrInternalFileShortRead, 30388, "Cannot Read internal file. Expected bytes=%d. Obtained bytes=%d") \
  X(KDBErrTransactedFileClosed, 30389, "Cannot perform this operation (%s) on closed internal file") \
  X(KDBErrInternalFileChainLoop, 30710, "Internal file chain starting at page %d returns to page %d. Probably database is corrupted and needs repair.") \
  X(KDBErrInvalidInternalFileSize, 30711, "Invalid internal file size %d at page %d. Probably database is corrupted and needs repair.") \
  /* System directory, table list and the database's files */ \
  X(KDBErrAddTableNoTableList, 20129, "Pointer is nil") \
  X(KDBErrRemoveTableNoTableList, 20130, "Pointer is nil") \
  X(KDBErrRenameTableNoTableList, 20131, "Pointer is nil") \
  X(KDBErrMixedUserModes, 20235, "Cannot open database in multi-user and signle-user mode at the same time") \
  X(KDBErrSystemDirectoryPage, 30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.") \
  X(KDBErrTableListOpened, 30393, "Table list file already opened.") \
  X(KDBErrCreateTableExists, 30395, "Cannot create table. Table '%s' already exists") \
  X(KDBErrOpenTableNotExists, 30396, "Table '%s' not exists.") \
  X(KDBErrRenameTableNotExists, 30397, "Table '%s' not exists.") \
  X(KDBErrRemoveTableNotExists, 30405, "Table '%s' not exists.") \
  X(KDBErrNoDirectoryEntry, 30712, "System directory has no entry for file type %d. Probably database is corrupted and needs repair.") \
  X(KDBErrTableNameTooLong, 30713, "Table name '%s' is longer than 255 bytes") \
  X(KDBErrRenameTableExists, 30714, "Cannot rename table. Table '%s' already exists") \
  X(KDBErrInvalidMaxConnections, 30715, "Invalid maximum number of connections %d") \
  X(KDBErrFindTableNoTableList, 30716, "Pointer is nil") \
  X(KDBErrTablesListNoTableList, 30717, "Pointer is nil") \
  /* Sessions file and table locks */ \
  X(KDBErrLockTableNotOpened, 10483, "Nil pointer occured") \
  X(KDBErrUnlockTableNotOpened, 10489, "Nil pointer occured") \
  X(KDBErrTableLockedByOthersNotOpened, 10490, "Nil pointer occured") \
  X(KDBErrTableLockAllowedNotOpened, 10491, "Nil pointer occured") \
  X(KDBErrLockRecordNotOpened, 10492, "Nil pointer occured") \
  X(KDBErrUnlockRecordNotOpened, 10493, "Nil pointer occured") \
  X(KDBErrRecordLockedByOthersNotOpened, 10494, "Nil pointer occured") \
  X(KDBErrUnlockSessionsOnConnect, 20093, "Cannot unlock sessions file") \
  X(KDBErrNoFreeSessionSlot, 20094, "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode") \
  X(KDBErrCannotDisconnectSession, 20095, "Cannot disconnect session") \
  X(KDBErrUnlockSessionsOnDisconnect, 20096, "Cannot unlock sessions file") \
  X(KDBErrNoTableLockByte, 20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections") \
  X(KDBErrUnlockSessionsOnSingleUserConnect, 20240, "Cannot unlock sessions file") \
  X(KDBErrUnlockSessionsOnSingleUserDisconnect, 20241, "Cannot unlock sessions file") \
  X(KDBErrUnlockSessionsOnCount, 30484, "Cannot unlock sessions file") \
  /* B-tree pages, keys and trees */ \
  X(KDBErrInsertNodeEntryInLeaf, 20020, "Internal index error") \
  X(KDBErrDeleteNodeEntryInLeaf, 20024, "Internal index error") \
  X(KDBErrIndexPageEmpty, 20025, "Index error: page is empty") \
  X(KDBErrLeafEntriesOutOfOrder, 20028, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrNodeKeysOutOfOrder, 20029, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrChildLastKeyAboveSeparator, 20030, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrChildFirstKeyBelowSeparator, 20031, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrChildPageRepeated, 20032, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrBrokenLeftSibling, 20033, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrBrokenRightSibling, 20034, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrIndexFieldNotFound, 20043, "Cannot find index field '%s'") \
  X(KDBErrKeyRefWithoutTable, 20044, "Pointer is nil") \
  X(KDBErrKeyRefWithoutFieldDefs, 20045, "Pointer is nil") \
  X(KDBErrKeyPathDepthMismatch, 20051, "Invalid index key path") \
  X(KDBErrKeyPathPageMismatch, 20052, "Invalid index key path") \
  X(KDBErrCannotRetrieveRecordForIndex, 20170, "Cannot retrieve record for index") \
  X(KDBErrEqualKeysAcrossChildren, 20194, "Index integrity error. PageNo=%d EntryNo=%d") \
  X(KDBErrTreeTooDeep, 20253, "Index error: tree is deeper than %d levels") \
  X(KDBErrCannotIndexBlob, 20295, "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please use CAST(blob_field, string) function to convert BLOB field to a string expression before indexing.") \
  /* Record indexes, record and BLOB page indexes */ \
  X(KDBErrIndexEntryToDeleteNotFound, 20027, "Index error: cannot delete entry. Entry not found") \
  X(KDBErrCurrentModeInIndex, 20053, "Invalid 'get record' mode for index: grmCurrent") \
  X(KDBErrRecNoFromEmptyIndex, 20074, "Cannot retrieve record from empty index") \
  X(KDBErrIndexRecNoTooLarge, 20075, "Cannot set RecNo greater than RecordCount") \
  X(KDBErrSearchRestartedAfterStart, 20078, "Index error: invalid params") \
  X(KDBErrNextRecordPageNotListed, 20104, "Invalid page number") \
  X(KDBErrPriorRecordPageNotListed, 20105, "Invalid page number") \
  X(KDBErrPageIndexPageFull, 20106, "Cannot add data item to page. Page is full") \
  X(KDBErrPageIndexNotCreated, 20110, "Invalid page number") \
  X(KDBErrPageIndexPageNotListed, 20111, "Invalid page number") \
  X(KDBErrPageIndexPageEmpty, 20112, "Index error: page is empty") \
  X(KDBErrPageIndexRecNoTooLarge, 20113, "Cannot set RecNo greater than RecordCount") \
  X(KDBErrRecNoPageNotListed, 20114, "Invalid page number") \
  X(KDBErrFindPageWithoutPageIndex, 20115, "Index error: invalid page number") \
  X(KDBErrAddToPageWithoutPageIndex, 20116, "Index error: invalid page number") \
  X(KDBErrDeleteFromPageWithoutPageIndex, 20117, "Index error: invalid page number") \
  X(KDBErrWalkPageIndex, 20118, "Index error: invalid page number") \
  X(KDBErrDropIndexWithoutRoot, 20119, "Invalid page number") \
  X(KDBErrEmptyIndexWithoutRoot, 20120, "Invalid page number") \
  X(KDBErrFindPageFromWithoutPageIndex, 20121, "Index error: invalid page number") \
  X(KDBErrNavigateIndexWithoutRoot, 20123, "Invalid page number") \
  X(KDBErrIndexPositionWithoutRoot, 20124, "Invalid page number") \
  X(KDBErrRangeCountWithoutRoot, 20125, "Invalid page number") \
  X(KDBErrCanInsertWithoutRoot, 20126, "Invalid page number") \
  X(KDBErrInsertIntoIndexWithoutRoot, 20127, "Invalid page number") \
  X(KDBErrIndexEntryToUpdateNotFound, 20250, "Index error: cannot delete entry. Entry not found") \
  X(KDBErrRecordPageIndexCount, 20292, "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, MostUpdated.RecordCount=%d") \
  X(KDBErrClosestRowWithoutRoot, 20293, "Invalid page number") \
  X(KDBErrFindRecordWithoutRoot, 20710, "Invalid page number") \
  X(KDBErrFindRecordNoSibling, 20711, "Index error: invalid page number") \
  X(KDBErrDistinctWithoutRoot, 20712, "Invalid page number") \
  X(KDBErrDistinctNoSibling, 20713, "Index error: invalid page number") \
  X(KDBErrRecordIDByPositionWithoutRoot, 20714, "Invalid page number") \
  X(KDBErrIndexPositionNotInIndex, 20715, "Index position names no entry of the index: level %d, entry %d") \
  X(KDBErrSearchDirectionChanged, 20716, "Index error: invalid params") \
  /* Tables: record pages, BLOB pages, the record and field managers */ \
  X(KDBErrTableWithoutFields, 10131, "Error creating table - no fields were specified") \
  X(KDBErrRenameOpenTable, 10150, "Cannot rename table '%s'. Table is open by another dataset") \
  X(KDBErrIndexIDNotFound, 10324, "Cannot find index by ID = %d") \
  X(KDBErrReadBitOutOfRange, 10394, "Invalid bit no = %d, number of bits = %d") \
  X(KDBErrWriteBitOutOfRange, 10395, "Invalid bit no = %d, number of bits = %d") \
  X(KDBErrBlobBlockSizeZero, 10421, "BLOB block size should be > 0 for field %s") \
  X(KDBErrBitmapWithoutTable, 10425, "Nil pointer occured") \
  X(KDBErrBitPositionOutOfRange, 10428, "Invalid bit no = %d, number of bits = %d") \
  X(KDBErrBitNoOutOfRange, 10429, "Invalid bit no = %d, number of bits = %d") \
  X(KDBErrRepairLargeTable, 10512, "Cannot repair page index for large table. Table name: \"%s\"") \
  X(KDBErrInvalidStoredBitmap, 10711, "Invalid stored bitmap: %d bits, %d of them set") \
  X(KDBErrIndexPositionBeyondBitmap, 10712, "Index position number %d is too large for a bitmap") \
  X(KDBErrDeleteOpenTable, 20017, "Cannot delete table '%s'. Table is open by another dataset") \
  X(KDBErrIndexNotFound, 20018, "Index not found") \
  X(KDBErrCreateTableWithoutFields, 20128, "Error creating table - no fields were specified") \
  X(KDBErrInsertWithoutRecordManager, 20135, "Nil pointer occured") \
  X(KDBErrInsertWithoutRow, 20136, "Nil pointer occured") \
  X(KDBErrDeleteWithoutRecordManager, 20137, "Nil pointer occured") \
  X(KDBErrUpdateWithoutRecordManager, 20138, "Nil pointer occured") \
  X(KDBErrUpdateWithoutRow, 20139, "Nil pointer occured") \
  X(KDBErrInvalidRecordsOnPage, 20140, "Invalid number of records on page") \
  X(KDBErrRecordPageFull, 20141, "Cannot add record to page. Page is full") \
  X(KDBErrNoFirstRecordOnPage, 20143, "Record not found. PageNo=%d, PageRecordCount=%d") \
  X(KDBErrNoLastRecordOnPage, 20144, "Record not found") \
  X(KDBErrRecordUnreadable, 20145, "Record not found") \
  X(KDBErrRecNoNotOnPage, 20146, "Record not found") \
  X(KDBErrBlobStreamBlockSizeZero, 20149, "Stream block size = 0 is not allowed") \
  X(KDBErrBlobCacheNotReleased, 20150, "Blob cache not released") \
  X(KDBErrAutoincMaxExceeded, 20160, "Autoinc max value exceeded for field '%s'") \
  X(KDBErrAutoincTypeRangeExceeded, 20161, "Autoinc value of field '%s' would leave the range of its type (%d to %d)") \
  X(KDBErrCannotReadBlob, 20162, "Cannot read BLOB field value") \
  X(KDBErrInvalidTableHeaderData, 20164, "Invalid table header data") \
  X(KDBErrBlobItemNotFound, 20171, "Cannot find blob field") \
  X(KDBErrInvalidBlobItemNo, 20172, "Invalid blob field ID") \
  X(KDBErrRecordTooLarge, 20174, "Cannot create table. Record is too large to fit in current database page. Please increase page size of database file or decrease record size") \
  X(KDBErrMostUpdatedWithoutTableList, 20176, "Pointer is nil") \
  X(KDBErrTableOpenByAnotherUser, 20208, "Cannot access table '%s' in exclusive mode. Table is open by another user") \
  X(KDBErrTableLocked, 20209, "Cannot open table '%s'. Table is locked") \
  X(KDBErrDatabaseTablesLocked, 20210, "Database tables are locked") \
  X(KDBErrCannotUnlockDatabaseTables, 20211, "Cannot unlock database tables") \
  X(KDBErrTableLockedOnSetRecNo, 20216, "Table is locked") \
  X(KDBErrTableLockedOnGetRecNo, 20217, "Table is locked") \
  X(KDBErrTableLockedOnRecordCount, 20218, "Table is locked") \
  X(KDBErrTableOpenByOtherCursors, 20242, "Cannot access table '%s' in exclusive mode. Table is open by another cursors") \
  X(KDBErrTableLockedForConsistentRead, 20243, "Cannot read table '%s'. Another program keeps it locked for a change") \
  X(KDBErrRowsInViewInIndexOrder, 20244, "The rows of a view are given by physical record number: set no index on the cursor") \
  X(KDBErrTableLockedOnRowsInView, 20245, "Table is locked") \
  X(KDBErrInvalidBlobFieldSize, 20248, "Invalid blob field size") \
  X(KDBErrBlobPageFull, 20290, "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, SizeInBlobPageIndex=%d") \
  X(KDBErrCannotReadDirectBlob, 20291, "Cannot read BLOB field value") \
  X(KDBErrNoSequenceLastValue, 30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first") \
  X(KDBErrRenameMissingField, 30343, "Field '%s' not found") \
  X(KDBErrRenameToExistingField, 30344, "Cannot rename field '%s'. Field '%s' already exists") \
  X(KDBErrAutoincFieldNotFound, 30402, "Field #%d not found") \
  X(KDBErrAutoincCounterNotFound, 30403, "Field #%d not found") \
  /* Table and record locks */ \
  X(KDBErrTableLocksStillExist, 20201, "Some table locks still exist") \
  X(KDBErrTableLockNotFound, 20202, "Cannot remove table lock. Lock not found") \
  X(KDBErrCannotSetTableLock, 20203, "Cannot set table lock") \
  X(KDBErrCannotUnlockTable, 20204, "Cannot unlock table") \
  X(KDBErrCannotLockRecord, 20205, "Cannot lock record") \
  X(KDBErrCannotUnlockRecord, 20206, "Cannot unlock record") \
  X(KDBErrCommitTableLocksFailed, 20233, "Cannot commit changes. Locks of modified tables failed") \
  X(KDBErrCommitTableLocksNotReleased, 20234, "Some table locks still exist") \
  X(KDBErrLocksOfClosedTable, 30740, "Cannot close table locks file. Some table locks still exist. LocksFilePageNo=%d") \
  X(KDBErrInvalidLockSessionID, 30741, "Invalid session ID: %d. Maximum number of sessions: %d") \
  X(KDBErrCannotPassTableLock, 30742, "Cannot set table lock") \
  X(KDBErrCannotPassRecordLock, 30743, "Cannot lock record") \
  /* Sessions and database data */ \
  X(KDBErrDatabaseAlreadyOpen, 20092, "Cannot create database. Database is already open") \
  X(KDBErrNotInTransaction, 20229, "Database is not within a transaction. Cannot perform operation") \
  X(KDBErrInvalidDatabasePassword, 20298, "Database password is invalid.") \
  X(KDBErrInMemoryDatabaseNotServed, 30750, "Database '%s' is not served: in-memory and temporary databases are not available") \
  X(KDBErrSecondSingleUserSession, 30751, "Cannot connect to database '%s': another session of this program has it open in single-user mode") \
  /* Cursors: tables, moves and searches, editing, constraints, BLOB streams */ \
  X(KDBErrCursorTableNotFound, 10028, "Table not found, table name = %s") \
  X(KDBErrDeleteTableNoTableData, 10027, "Table not found, table name = %s") \
  X(KDBErrEmptyTableNoTableData, 10073, "Table not found, table name = %s") \
  X(KDBErrBlobStreamFieldNumber, 10110, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrBlobFieldAlreadyOpened, 10115, "BLOB field already opened. FieldNo = %d, FieldName = %s") \
  X(KDBErrWriteReadOnlyBLOBStream, 10115, "Cannot write to read only stream") \
  X(KDBErrSetSizeReadOnlyBLOBStream, 10116, "Cannot write to read only stream") \
  X(KDBErrCloseBlobFieldNumber, 10118, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrRenameTableNoTableData, 10151, "Table not found, table name = %s") \
  X(KDBErrProjectionListLengths, 10321, "Error - different list lengths. L1 = %d, L2 = %d") \
  X(KDBErrProjectionWithoutFields, 10322, "No fields were specified while setting projection") \
  X(KDBErrProjectionFieldNotFound, 10323, "Cannot find field %s") \
  X(KDBErrCannotPositionRecordInIndex, 10386, "Cannot find record position in index %d, RecordID = %d %d") \
  X(KDBErrCopyFieldSourceNumber, 10501, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrCopyFieldDestinationNumber, 10502, "Invalid field number - FieldNo = %d, FieldCount = %d") \
  X(KDBErrDeleteIndexNotFound, 20021, "Cannot delete index '%s'. Index not found") \
  X(KDBErrAddIndexExists, 20022, "Cannot create index '%s'. Index already exists") \
  X(KDBErrDeleteTableNotFound, 20132, "Table '%s' not found") \
  X(KDBErrEmptyTableNotFound, 20133, "Table '%s' not found") \
  X(KDBErrRenameTableNotFound, 20134, "Table '%s' not found") \
  X(KDBErrCreateTableWithoutTableData, 20151, "Pointer is nil") \
  X(KDBErrTableLockedOnLocate, 20214, "Table is locked") \
  X(KDBErrTableLockedOnFindKey, 20215, "Table is locked") \
  X(KDBErrLockTableWithoutTable, 20221, "Pointer is nil") \
  X(KDBErrUnlockTableWithoutTable, 20222, "Pointer is nil") \
  X(KDBErrNoIndexForKeySearch, 20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields.") \
  X(KDBErrNotNullFieldNotFound, 30024, "Field #%d not found") \
  X(KDBErrNotNullViolated, 30026, "Constraint '%s' violated. Value in field '%s' cannot be null") \
  X(KDBErrCheckFieldNotFound, 30028, "Field #%d not found") \
  X(KDBErrCheckBelowMinimum, 30029, "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'") \
  X(KDBErrCheckAboveMaximum, 30030, "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'") \
  X(KDBErrConstraintNotImplemented, 30036, "Not implemented yet") \
  X(KDBErrPKDuplicate, 30319, "Primary Key constraint '%s' violated. Duplicate found.") \
  X(KDBErrUniqueDuplicate, 30320, "Constraint unique '%s' violated. Duplicate found.") \
  X(KDBErrPKFieldNotFound, 30329, "Field #%d not found") \
  X(KDBErrPKNull, 30330, "Constraint '%s' violated. Value in field '%s' cannot be null") \
  X(KDBErrRenameFieldNotFound, 30345, "Field '%s' not found") \
  X(KDBErrRenameFieldExists, 30346, "Cannot rename field '%s'. Field '%s' already exists") \
  X(KDBErrRenameCursorTableExists, 30451, "Table %s already exists") \
  X(KDBErrRenameTableIntoItself, 30452, "Cannot rename table '%s' into itself") \
  X(KDBErrCursorNotOpen, 30760, "Table '%s' is not open") \
  X(KDBErrCursorWithoutTable, 30761, "Cursor has no open table") \
  /* Database and dataset components */ \
  X(KDBErrDatasetNotInEditMode, 10007, "Dataset not in edit or insert mode") \
  X(KDBErrCannotRetrieveRecord, 10026, "Cannot retrieve record") \
  X(KDBErrPostDatasetNotOpened, 10029, "Dataset is not opened") \
  X(KDBErrPostNotInEditMode, 10030, "Dataset is not in insert or edit mode") \
  X(KDBErrPostReadOnly, 10032, "Dataset is in read only mode") \
  X(KDBErrDeleteDatasetNotOpened, 10068, "Dataset is not opened") \
  X(KDBErrDeleteReadOnly, 10069, "Dataset is in read only mode") \
  X(KDBErrAddRecordDatasetNotOpened, 10075, "Dataset is not opened") \
  X(KDBErrAddRecordNotInInsertMode, 10076, "Dataset is not in insert or edit mode") \
  X(KDBErrAddRecordReadOnly, 10077, "Dataset is in read only mode") \
  X(KDBErrLocateOnClosedDataset, 10271, "Cannot perform LOCATE on a closed dataset") \
  X(KDBErrInvalidSessionName, 20002, "Invalid session name '%s'") \
  X(KDBErrCreateTableHandle, 20001, "Error creating table handle") \
  X(KDBErrEngineNotInitialized, 20007, "Database Engine is not initialized") \
  X(KDBErrFieldNotInIndex, 20019, "Field %s is not in the current index") \
  X(KDBErrCurrentIndexNotFound, 10325, "Cannot find index %s") \
  X(KDBErrCreateBlobStreamReadOnly, 10107, "Dataset is in read only mode") \
  X(KDBErrBlobStreamReadOnly, 10106, "Dataset is in read only mode") \
  X(KDBErrBlobStreamNoCursor, 10108, "Nil pointer occured") \
  X(KDBErrBlobStreamNotInEditMode, 10111, "Dataset not in edit or insert mode") \
  X(KDBErrFindRecordNoCursor, 10268, "Nil pointer occured") \
  X(KDBErrRepairOnOpenFailed, 20238, \
    "Cannot convert database to the new format. Please contact the support of the program that uses this " \
    "database and send it the database file.") \
  X(KDBErrIncorrectPassword, 30445, "Cannot open database - incorrect password")

// inline lets every translation unit that includes the header share one object per name. constexpr
// makes Code and Text usable in constant expressions.
#define KDB_DEFINE_ERROR_CODE(name, code, text) inline constexpr TKDBErrorCode name{code, text};
// Defines one constant per entry of the list, named by the entry's first argument.
KDB_ERROR_CODES(KDB_DEFINE_ERROR_CODE)
#undef KDB_DEFINE_ERROR_CODE
