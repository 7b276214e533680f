/*
 * Provides the byte-level transfers that metadata loading and saving build on. KDBWriteItem and
 * KDBReadItem move an exact byte count; on a shortfall they raise the given error with the start
 * position, the stream size, and the requested and moved counts. The short-string, prefixed-string
 * and count readers add checks on lengths and counts on top of these. KDBReadStoredValue loads a
 * variant and refuses images whose type or size does not fit.
 */
#include "engine/metadata/KDBMetaStream.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBTypes.h"
#include "engine/base/KDBVariant.h"
#include "engine/streams/KDBStream.h"
#include "engine/streams/KDBVariantStream.h"

namespace {

constexpr int32_t MaxShortStringLength = 255;

void CheckStorable(const std::string& text, size_t maxLength) {
  // The length is checked in bytes before anything is written, so a name that is too long leaves
  // no part of its item in the stream.
  if (text.size() > maxLength)
    throw EKDBException(KDBErrNameTooLongToStore, {text, text.size(), maxLength});
}

// The bytes of a short string whose length is already known.
std::string ReadText(TKDBStream& stream, int32_t length, const TKDBErrorCode& error) {
  // A length of zero yields an empty string, and KDBReadItem then skips the stream call.
  std::string text(static_cast<size_t>(length), '\0');
  KDBReadItem(stream, text.data(), length, error);
  return text;
}

// An image no value of the type has would be read past its end by the value's getters.
bool IsValidStoredImage(const TKDBVariant& value) {
  // Checks run in order: the type code must be in range; NULL is accepted for any in-range type;
  // unknown and BFILE images are refused; a fixed-size type must match its size exactly. A
  // variable-size type (fixed size 0) accepts any size.
  if (value.DataType() >= KDBBaseFieldTypeCount) return false;
  if (value.IsNull()) return true;
  if (value.DataType() == bftUnknown || value.DataType() == bftBFile) return false;
  const int32_t fixedSize = FixedBaseFieldDataSize(value.DataType());
  return fixedSize == 0 || value.DataSize() == fixedSize;
}

}  // namespace

void KDBWriteItem(TKDBStream& stream, const void* buffer, int32_t count, const TKDBErrorCode& error) {
  // The position is captured before the transfer, so the error names where the item starts rather
  // than where the stream stopped.
  const int64_t position = stream.Position();
  // A zero count never calls the stream and counts as a full transfer.
  const int32_t written = count > 0 ? stream.Write(buffer, count) : 0;
  if (written != count)
    throw EKDBException(error, {position, stream.Size(), count, written});
}

void KDBReadItem(TKDBStream& stream, void* buffer, int32_t count, const TKDBErrorCode& error) {
  const int64_t position = stream.Position();
  const int32_t read = count > 0 ? stream.Read(buffer, count) : 0;
  if (read != count)
    throw EKDBException(error, {position, stream.Size(), count, read});
}

void KDBWriteShortString(TKDBStream& stream, const std::string& text, const TKDBStreamItemCodes& lengthCodes,
                         const TKDBStreamItemCodes& textCodes) {
  CheckStorable(text, MaxShortStringLength);
  // The cast cannot truncate, because CheckStorable has already limited the size to 255.
  KDBWriteLEItem<uint8_t>(stream, static_cast<uint8_t>(text.size()), lengthCodes);
  KDBWriteItem(stream, text.data(), static_cast<int32_t>(text.size()), textCodes.Write);
}

std::string KDBReadShortString(TKDBStream& stream, const TKDBStreamItemCodes& lengthCodes,
                               const TKDBStreamItemCodes& textCodes) {
  const uint8_t length = KDBReadLEItem<uint8_t>(stream, lengthCodes);
  return ReadText(stream, length, textCodes.Read);
}

void KDBWritePrefixedShortString(TKDBStream& stream, const std::string& text, TKDBPrefixSize prefixSize,
                                 const TKDBStreamItemCodes& prefixCodes, const TKDBStreamItemCodes& textCodes) {
  // A 1-byte prefix holds L + 1, so L can be at most 254. With an int32 prefix the length byte
  // still caps L at 255. For example, "ABC" is written as prefix 4, then 03 'A' 'B' 'C'.
  CheckStorable(text, prefixSize == TKDBPrefixSize::Byte ? MaxShortStringLength - 1 : MaxShortStringLength);
  const int32_t framedSize = static_cast<int32_t>(text.size()) + 1;
  if (prefixSize == TKDBPrefixSize::Byte)
    KDBWriteLEItem<uint8_t>(stream, static_cast<uint8_t>(framedSize), prefixCodes);
  else
    KDBWriteLEItem<int32_t>(stream, framedSize, prefixCodes);
  std::string framed(1, static_cast<char>(text.size()));
  framed += text;
  KDBWriteItem(stream, framed.data(), framedSize, textCodes.Write);
}

std::string KDBReadPrefixedShortString(TKDBStream& stream, TKDBPrefixSize prefixSize,
                                       const TKDBStreamItemCodes& prefixCodes, const TKDBStreamItemCodes& textCodes) {
  const int32_t framedSize = prefixSize == TKDBPrefixSize::Byte ? KDBReadLEItem<uint8_t>(stream, prefixCodes)
                                                                : KDBReadLEItem<int32_t>(stream, prefixCodes);
  // The prefix is bounded before any buffer is sized from it. Because the prefix is at least 1,
  // framed[0] always exists.
  if (framedSize < 1 || framedSize > MaxShortStringLength + 1)
    throw EKDBException(KDBErrInvalidNamePrefix, {framedSize});
  const std::string framed = ReadText(stream, framedSize, textCodes.Read);
  const auto length = static_cast<uint8_t>(framed[0]);
  // For example, a prefix of 4 followed by a length byte of 5 raises, instead of returning a
  // string whose two lengths disagree.
  if (length + 1 != framedSize)
    throw EKDBException(KDBErrNamePrefixMismatch, {framedSize, length});
  return framed.substr(1);
}

int32_t KDBReadItemCount(TKDBStream& stream, const TKDBStreamItemCodes& codes, int32_t minItemSize,
                         const TKDBErrorCode& countError) {
  const int32_t count = KDBReadLEItem<int32_t>(stream, codes);
  const int64_t rest = stream.Size() - stream.Position();
  // The product is formed in 64 bits, so a count near the int32 maximum cannot overflow the
  // comparison. Position minus 4 reports the offset of the count that was just read.
  if (count < 0 || static_cast<int64_t>(count) * minItemSize > rest)
    throw EKDBException(countError, {count, stream.Position() - 4});
  return count;
}

void KDBReadStoredValue(TKDBStream& stream, TKDBVariant& value) {
  LoadVariantFromStream(value, stream);
  if (!IsValidStoredImage(value)) {
    const int32_t type = value.DataType();
    const int32_t size = value.IsNull() ? 0 : value.DataSize();
    // The variant is reset before the throw, so the caller is never left holding the refused
    // image.
    value.Clear(bftUnknown);
    throw EKDBException(KDBErrInvalidStoredValue, {type, size});
  }
}
