#pragma once
// Reading and writing the items of the stored table metadata. Every item moves with an
// exact-count transfer that raises its own error code when fewer bytes move; integers are
// little-endian. Loading also refuses what no writer produces (a negative count, a length
// prefix that disagrees with the length byte), so a damaged metadata stream ends in an error
// instead of a wrong definition.

#include <cstdint>
#include <string>

#include "engine/base/KDBLittleEndian.h"

class TKDBStream;
class TKDBVariant;

// The native error codes of one stored item: on a short write and on a short read.
struct TKDBStreamItemCodes {
  int32_t Write;
  int32_t Read;
};

// Item codes. Every list count shares one pair; the rest are one pair per item.
inline constexpr TKDBStreamItemCodes KDBItemListCount{10158, 10159};
inline constexpr TKDBStreamItemCodes KDBItemNameLength{10600, 10601};
inline constexpr TKDBStreamItemCodes KDBItemName{10602, 10603};
inline constexpr TKDBStreamItemCodes KDBItemObjectID{10604, 10605};
inline constexpr TKDBStreamItemCodes KDBItemFieldBaseType{10606, 10607};
inline constexpr TKDBStreamItemCodes KDBItemFieldAdvancedType{10608, 10609};
inline constexpr TKDBStreamItemCodes KDBItemFieldSize{10610, 10611};
inline constexpr TKDBStreamItemCodes KDBItemBLOBCompressionAlgorithm{10612, 10613};
inline constexpr TKDBStreamItemCodes KDBItemBLOBCompressionMode{10614, 10615};
inline constexpr TKDBStreamItemCodes KDBItemBLOBBlockSize{10616, 10617};
inline constexpr TKDBStreamItemCodes KDBItemAutoincIncrement{10618, 10619};
inline constexpr TKDBStreamItemCodes KDBItemAutoincInitialValue{10620, 10621};
inline constexpr TKDBStreamItemCodes KDBItemAutoincMinValue{10622, 10623};
inline constexpr TKDBStreamItemCodes KDBItemAutoincMaxValue{10624, 10625};
inline constexpr TKDBStreamItemCodes KDBItemAutoincCycled{10626, 10627};
inline constexpr TKDBStreamItemCodes KDBItemIndexType{10630, 10631};
inline constexpr TKDBStreamItemCodes KDBItemIndexUnique{10632, 10633};
inline constexpr TKDBStreamItemCodes KDBItemIndexPrimary{10634, 10635};
inline constexpr TKDBStreamItemCodes KDBItemIndexColumnCount{10636, 10637};
inline constexpr TKDBStreamItemCodes KDBItemIndexRootPageNo{10638, 10639};
inline constexpr TKDBStreamItemCodes KDBItemIndexColumnNameLength{10640, 10641};
inline constexpr TKDBStreamItemCodes KDBItemIndexColumnName{10642, 10643};
inline constexpr TKDBStreamItemCodes KDBItemIndexColumnDescending{10644, 10645};
inline constexpr TKDBStreamItemCodes KDBItemIndexColumnCaseInsensitive{10646, 10647};
inline constexpr TKDBStreamItemCodes KDBItemIndexColumnMaxIndexedSize{10648, 10649};
inline constexpr TKDBStreamItemCodes KDBItemConstraintType{10650, 10651};
inline constexpr TKDBStreamItemCodes KDBItemTableSchemaObjectID{10652, 10653};
inline constexpr TKDBStreamItemCodes KDBItemTableObjectID{10654, 10655};
inline constexpr TKDBStreamItemCodes KDBItemColumnObjectID{10656, 10657};
inline constexpr TKDBStreamItemCodes KDBItemIndexObjectID{10658, 10659};
inline constexpr TKDBStreamItemCodes KDBItemTableSchemaNamePrefix{10660, 10661};
inline constexpr TKDBStreamItemCodes KDBItemTableSchemaName{10662, 10663};
inline constexpr TKDBStreamItemCodes KDBItemTableNamePrefix{10664, 10665};
inline constexpr TKDBStreamItemCodes KDBItemTableName{10666, 10667};
inline constexpr TKDBStreamItemCodes KDBItemColumnNamePrefix{10668, 10669};
inline constexpr TKDBStreamItemCodes KDBItemColumnName{10670, 10671};
inline constexpr TKDBStreamItemCodes KDBItemIndexNamePrefix{10672, 10673};
inline constexpr TKDBStreamItemCodes KDBItemIndexName{10674, 10675};
inline constexpr TKDBStreamItemCodes KDBItemKeyColumnCount{10676, 10677};
inline constexpr TKDBStreamItemCodes KDBItemKeyColumnObjectID{10678, 10679};
inline constexpr TKDBStreamItemCodes KDBItemKeyColumnNamePrefix{10680, 10681};
inline constexpr TKDBStreamItemCodes KDBItemKeyColumnName{10682, 10683};
inline constexpr TKDBStreamItemCodes KDBItemKeyTableSchemaNamePrefix{10684, 10685};
inline constexpr TKDBStreamItemCodes KDBItemKeyTableSchemaName{10686, 10687};
inline constexpr TKDBStreamItemCodes KDBItemKeyTableNamePrefix{10688, 10689};
inline constexpr TKDBStreamItemCodes KDBItemKeyTableName{10690, 10691};

// Exactly Count bytes or the item's error.
void KDBWriteItem(TKDBStream& stream, const void* buffer, int32_t count, int32_t errorCode);
void KDBReadItem(TKDBStream& stream, void* buffer, int32_t count, int32_t errorCode);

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

// A count of items each at least MinItemSize bytes long: refuses (CountErrorCode) a negative
// count or one the rest of the stream cannot hold.
int32_t KDBReadItemCount(TKDBStream& stream, const TKDBStreamItemCodes& codes, int32_t minItemSize,
                         int32_t countErrorCode);

// A typed value in its stored form (the variant's own codes), refused with 10708 when its type
// or its image size is one no value has.
void KDBReadStoredValue(TKDBStream& stream, TKDBVariant& value);
