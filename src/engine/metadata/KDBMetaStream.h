#pragma once
// Reading and writing the items of the stored table metadata. Every item moves with an
// exact-count transfer that raises its own error code when fewer bytes move; integers are
// little-endian. Loading also refuses what no writer produces (a negative count, a length
// prefix that disagrees with the length byte), so a damaged metadata stream ends in an error
// instead of a wrong definition.

#include <cstdint>
#include <string>

#include "engine/base/KDBErrorCodes.h"
#include "engine/base/KDBLittleEndian.h"

class TKDBStream;
class TKDBVariant;

// The errors of one stored item: on a short write and on a short read.
struct TKDBStreamItemCodes {
  TKDBErrorCode Write;
  TKDBErrorCode Read;
};

// The pair of each stored item, named after it: KDBItem<Item> holds KDBErrWrite<Item> and
// KDBErrRead<Item>. Every list count shares one pair; the rest are one pair per item.
#define KDB_STREAM_ITEM(item) \
  inline constexpr TKDBStreamItemCodes KDBItem##item{KDBErrWrite##item, KDBErrRead##item};
KDB_STREAM_ITEM(ListCount)
KDB_STREAM_ITEM(NameLength)
KDB_STREAM_ITEM(Name)
KDB_STREAM_ITEM(ObjectID)
KDB_STREAM_ITEM(FieldBaseType)
KDB_STREAM_ITEM(FieldAdvancedType)
KDB_STREAM_ITEM(FieldSize)
KDB_STREAM_ITEM(BLOBCompressionAlgorithm)
KDB_STREAM_ITEM(BLOBCompressionMode)
KDB_STREAM_ITEM(BLOBBlockSize)
KDB_STREAM_ITEM(AutoincIncrement)
KDB_STREAM_ITEM(AutoincInitialValue)
KDB_STREAM_ITEM(AutoincMinValue)
KDB_STREAM_ITEM(AutoincMaxValue)
KDB_STREAM_ITEM(AutoincCycled)
KDB_STREAM_ITEM(IndexType)
KDB_STREAM_ITEM(IndexUnique)
KDB_STREAM_ITEM(IndexPrimary)
KDB_STREAM_ITEM(IndexColumnCount)
KDB_STREAM_ITEM(IndexRootPageNo)
KDB_STREAM_ITEM(IndexColumnNameLength)
KDB_STREAM_ITEM(IndexColumnName)
KDB_STREAM_ITEM(IndexColumnDescending)
KDB_STREAM_ITEM(IndexColumnCaseInsensitive)
KDB_STREAM_ITEM(IndexColumnMaxIndexedSize)
KDB_STREAM_ITEM(ConstraintType)
KDB_STREAM_ITEM(TableSchemaObjectID)
KDB_STREAM_ITEM(TableObjectID)
KDB_STREAM_ITEM(ColumnObjectID)
KDB_STREAM_ITEM(IndexObjectID)
KDB_STREAM_ITEM(TableSchemaNamePrefix)
KDB_STREAM_ITEM(TableSchemaName)
KDB_STREAM_ITEM(TableNamePrefix)
KDB_STREAM_ITEM(TableName)
KDB_STREAM_ITEM(ColumnNamePrefix)
KDB_STREAM_ITEM(ColumnName)
KDB_STREAM_ITEM(IndexNamePrefix)
KDB_STREAM_ITEM(IndexName)
KDB_STREAM_ITEM(KeyColumnCount)
KDB_STREAM_ITEM(KeyColumnObjectID)
KDB_STREAM_ITEM(KeyColumnNamePrefix)
KDB_STREAM_ITEM(KeyColumnName)
KDB_STREAM_ITEM(KeyTableSchemaNamePrefix)
KDB_STREAM_ITEM(KeyTableSchemaName)
KDB_STREAM_ITEM(KeyTableNamePrefix)
KDB_STREAM_ITEM(KeyTableName)
#undef KDB_STREAM_ITEM

// Exactly Count bytes or the item's error.
void KDBWriteItem(TKDBStream& stream, const void* buffer, int32_t count, const TKDBErrorCode& error);
void KDBReadItem(TKDBStream& stream, void* buffer, int32_t count, const TKDBErrorCode& error);

template <typename T>
void KDBWriteLEItem(TKDBStream& stream, T value, const TKDBStreamItemCodes& codes) {
  uint8_t bytes[sizeof(T)];
  KDBPutLE(bytes, value);
  KDBWriteItem(stream, bytes, sizeof(T), codes.Write);
}

template <typename T>
T KDBReadLEItem(TKDBStream& stream, const TKDBStreamItemCodes& codes) {
  uint8_t bytes[sizeof(T)];
  KDBReadItem(stream, bytes, sizeof(T), codes.Read);
  return KDBGetLE<T>(bytes);
}

inline void KDBWriteBoolItem(TKDBStream& stream, bool value, const TKDBStreamItemCodes& codes) {
  KDBWriteLEItem<uint8_t>(stream, value ? 1 : 0, codes);
}
inline bool KDBReadBoolItem(TKDBStream& stream, const TKDBStreamItemCodes& codes) {
  return KDBReadLEItem<uint8_t>(stream, codes) != 0;
}

// A short string: its length byte, then its bytes. Raises 10700 for a name of more than 255
// bytes rather than storing a cut name.
void KDBWriteShortString(TKDBStream& stream, const std::string& text, const TKDBStreamItemCodes& lengthCodes,
                         const TKDBStreamItemCodes& textCodes);
std::string KDBReadShortString(TKDBStream& stream, const TKDBStreamItemCodes& lengthCodes,
                               const TKDBStreamItemCodes& textCodes);

// A short string framed by its own size: a prefix (1 byte or an int32) holding L + 1, then the
// length byte L and the L bytes. With a 1-byte prefix a name of 255 bytes does not fit (its
// L + 1 is 256) and is refused with 10700.
enum class TKDBPrefixSize { Byte, Int32 };
void KDBWritePrefixedShortString(TKDBStream& stream, const std::string& text, TKDBPrefixSize prefixSize,
                                 const TKDBStreamItemCodes& prefixCodes, const TKDBStreamItemCodes& textCodes);
std::string KDBReadPrefixedShortString(TKDBStream& stream, TKDBPrefixSize prefixSize,
                                       const TKDBStreamItemCodes& prefixCodes, const TKDBStreamItemCodes& textCodes);

// A count of items each at least MinItemSize bytes long: refuses (CountError) a negative count
// or one the rest of the stream cannot hold.
int32_t KDBReadItemCount(TKDBStream& stream, const TKDBStreamItemCodes& codes, int32_t minItemSize,
                         const TKDBErrorCode& countError);

// A typed value in its stored form (the variant's own codes), refused with 10708 when its type
// or its image size is one no value has.
void KDBReadStoredValue(TKDBStream& stream, TKDBVariant& value);
