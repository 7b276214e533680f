/*
 * Writing and resizing a BLOB stream: both refuse a stream opened for reading, mark it modified
 * and pass on to the value's stream.
 */
#include "engine/cursors/KDBLocalBLOBStream.h"

#include "engine/base/KDBException.h"

void TKDBLocalBLOBStream::SetSize(int64_t newSize) {
  if (FOpenMode == bomRead) throw EKDBException(KDBErrSetSizeReadOnlyBLOBStream);
  FModified = true;
  FTemporaryStream->SetSize(newSize);
}

int32_t TKDBLocalBLOBStream::Write(const void* buffer, int32_t count) {
  if (FOpenMode == bomRead) throw EKDBException(KDBErrWriteReadOnlyBLOBStream);
  // A zero or negative count leaves FModified as it was, while SetSize marks the stream even when
  // the size does not change.
  if (count > 0) FModified = true;
  return FTemporaryStream->Write(buffer, count);
}
