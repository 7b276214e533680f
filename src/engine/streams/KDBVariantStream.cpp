/*
 * Writes a typed value as its stored fields and reads it back. Each field goes through a helper
 * that checks the byte count and raises that field's own error code. Save writes the type and the
 * null flag, and for a non-NULL value also the little-endian size and the image. Load reads the
 * same fields in the same order. Error details give the position before the transfer, the stream
 * size, the block size and the bytes actually moved.
 */
#include "engine/streams/KDBVariantStream.h"

#include <vector>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"

namespace {

constexpr uint8_t StoredNull = 0xFF;

void WriteBlock(TKDBStream& stream, const void* buffer, int32_t count, const TKDBErrorCode& error) {
  const int64_t position = stream.Position();
  const int32_t written = stream.Write(buffer, count);
  if (written != count)
    throw EKDBException(error, {position, stream.Size(), count, written});
}

// Shared by ReadBlock and by the size check in LoadVariantFromStream, which reports the refused
// size as the block size and 0 as the bytes read.
[[noreturn]] void RaiseReadError(const TKDBStream& stream, int64_t position, int32_t count, int32_t read,
                                 const TKDBErrorCode& error) {
  throw EKDBException(error, {position, stream.Size(), count, read});
}

void ReadBlock(TKDBStream& stream, void* buffer, int32_t count, const TKDBErrorCode& error) {
  const int64_t position = stream.Position();
  const int32_t read = stream.Read(buffer, count);
  if (read != count) RaiseReadError(stream, position, count, read, error);
}

}  // namespace

void SaveVariantToStream(const TKDBVariant& value, TKDBStream& stream) {
  const uint8_t type = value.DataType();
  const uint8_t nullFlag = value.IsNull() ? StoredNull : 0;
  WriteBlock(stream, &type, 1, KDBErrWriteValueType);
  WriteBlock(stream, &nullFlag, 1, KDBErrWriteValueNullFlag);
  if (value.IsNull()) return;
  uint8_t size[4];
  KDBPutLE<int32_t>(size, value.DataSize());
  WriteBlock(stream, size, sizeof size, KDBErrWriteValueSize);
  WriteBlock(stream, value.Data(), value.DataSize(), KDBErrWriteValueImage);
}

void LoadVariantFromStream(TKDBVariant& value, TKDBStream& stream) {
  // Cleared first so that any error below leaves Value NULL rather than half loaded.
  value.Clear(bftUnknown);
  uint8_t type = 0;
  uint8_t nullFlag = 0;
  uint8_t sizeBytes[4];
  ReadBlock(stream, &type, 1, KDBErrReadValueType);
  const auto dataType = static_cast<TKDBBaseFieldType>(type);
  ReadBlock(stream, &nullFlag, 1, KDBErrReadValueNullFlag);
  // Any nonzero flag reads as NULL, though Save only writes 0xFF; the stored type is kept on the
  // NULL value.
  if (nullFlag != 0) {
    value.Clear(dataType);
    return;
  }
  ReadBlock(stream, sizeBytes, sizeof sizeBytes, KDBErrReadValueSize);
  const int32_t size = KDBGetLE<int32_t>(sizeBytes);
  // A size the stream cannot hold is a damaged stream, not a request for memory.
  const int64_t position = stream.Position();
  // Example: a stored size of 0x7FFFFFFF with nothing after it fails here at position 6, before
  // the vector below could try to allocate it.
  if (size < 0 || size > stream.Size() - position) RaiseReadError(stream, position, size, 0, KDBErrReadValueImage);
  std::vector<uint8_t> image(static_cast<size_t>(size));
  ReadBlock(stream, image.data(), size, KDBErrReadValueImage);
  value.SetData(image.data(), size, dataType, true);
}
