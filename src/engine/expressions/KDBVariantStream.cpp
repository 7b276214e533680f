// The stored form of a typed value.

#include "engine/core/KDBException.h"
#include "engine/core/KDBMemoryManager.h"
#include "engine/expressions/KDBVariant.h"

namespace {

// Written after the type for a null value; LoadFromStream treats any nonzero flag as null.
constexpr uint8_t StoredNull = 0xFF;

// The position is taken before writing, so the message reports where the block began, not how far
// it got.
void WriteBlock(TKDBStream& stream, const void* buffer, int32_t count, int32_t errorCode) {
  const int64_t position = stream.Position();
  const int32_t written = stream.Write(buffer, count);
  if (written != count)
    throw EKDBException(errorCode, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                        {position, stream.Size(), count, written});
}

// Also used by the size check in LoadFromStream, which passes 0 bytes read because no image byte
// was read yet.
[[noreturn]] void RaiseReadError(const TKDBStream& stream, int64_t position, int32_t count, int32_t read,
                                 int32_t errorCode) {
  throw EKDBException(errorCode, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                      {position, stream.Size(), count, read});
}

void ReadBlock(TKDBStream& stream, void* buffer, int32_t count, int32_t errorCode) {
  const int64_t position = stream.Position();
  const int32_t read = stream.Read(buffer, count);
  if (read != count) RaiseReadError(stream, position, count, read, errorCode);
}

}  // namespace

// A null value stops after the type and flag bytes; otherwise the int32 size and that many image
// bytes follow, each field with its own code from 10179 to 10182.
void TKDBVariant::SaveToStream(TKDBStream& stream) const {
  const uint8_t type = FDataType;
  const uint8_t nullFlag = IsNull() ? StoredNull : 0;
  WriteBlock(stream, &type, 1, 10179);
  WriteBlock(stream, &nullFlag, 1, 10180);
  if (IsNull()) return;
  WriteBlock(stream, &FDataSize, sizeof FDataSize, 10181);
  WriteBlock(stream, FPData, FDataSize, 10182);
}

void TKDBVariant::LoadFromStream(TKDBStream& stream) {
  // Clearing first leaves the value null if any read below throws.
  Clear(bftUnknown);
  uint8_t type = 0;
  uint8_t nullFlag = 0;
  int32_t size = 0;
  ReadBlock(stream, &type, 1, 10183);
  FDataType = static_cast<TKDBBaseFieldType>(type);
  ReadBlock(stream, &nullFlag, 1, 10184);
  if (nullFlag != 0) return;
  ReadBlock(stream, &size, sizeof size, 10185);
  // A size the stream cannot hold is a damaged stream, not a request for memory.
  const int64_t position = stream.Position();
  // Example: a stored size of 2147483647 with no bytes left raises 10186 before any memory is
  // asked for.
  if (size < 0 || size > stream.Size() - position) RaiseReadError(stream, position, size, 0, 10186);
  // At least one byte is asked for, so a zero-size value still gets a block.
  void* image = KDBMemoryManager().GetMem(size > 0 ? size : 1);
  // The block is not yet owned by the value, so it is freed here before the error goes on.
  try {
    ReadBlock(stream, image, size, 10186);
  } catch (...) {
    KDBMemoryManager().FreeMem(image);
    throw;
  }
  // The fields are set only after the whole image was read.
  FPData = image;
  FDataSize = size;
  FIsNull = false;
}
