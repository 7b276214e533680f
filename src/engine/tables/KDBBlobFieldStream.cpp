/*
 * Opens one BLOB field of a row as a byte stream. The field's block size and compression become a
 * descriptor. The value is then either created empty, or loaded from the row through the BLOB
 * manager into the stored-bytes stream before a compressed stream is opened over it. Reads, seeks
 * and sizes pass through; SetSize and writes that store bytes mark the stream modified.
 */
#include "engine/tables/KDBBlobFieldStream.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/tables/KDBDiskBlobManager.h"

namespace {

// A BLOB field's value begins at the start of its own stream.
TKDBBLOBDescriptor DescriptorOf(const TKDBFieldDef& field) {
  // Checked before any open, so even a stream opened for writing is refused with 20149.
  if (field.FBLOBBlockSize == 0) throw EKDBException(KDBErrBlobStreamBlockSizeZero);
  TKDBBLOBDescriptor descriptor;
  descriptor.BlockSize = field.FBLOBBlockSize;
  descriptor.CompressionAlgorithm = static_cast<TKDBCompressionAlgorithm>(field.FBLOBCompressionAlgorithm);
  descriptor.CompressionMode = field.FBLOBCompressionMode;
  return descriptor;
}

}  // namespace

std::unique_ptr<TKDBBlobFieldStream> TKDBBlobFieldStream::Open(TKDBDiskBlobManager& blobs, int32_t sessionID,
                                                               uint8_t* recordBuffer, int32_t fieldNo,
                                                               bool toInsert, bool forRead) {
  const TKDBBLOBDescriptor descriptor = DescriptorOf(blobs.BlobField(fieldNo));
  // Built with new because the constructor is private to the class.
  std::unique_ptr<TKDBBlobFieldStream> stream(new TKDBBlobFieldStream(blobs.ValuesInMemoryOnly()));
  if (toInsert || !forRead || !recordBuffer || IsNullBit(fieldNo, recordBuffer)) {
    stream->OpenValue(descriptor, true);
    return stream;
  }
  try {
    stream->OpenRowValue(blobs, sessionID, recordBuffer, fieldNo, descriptor);
  } catch (...) {
    blobs.ClearBlobInRecordBuffer(recordBuffer, fieldNo, true);
    throw;
  }
  return stream;
}

void TKDBBlobFieldStream::OpenRowValue(TKDBDiskBlobManager& blobs, int32_t sessionID, uint8_t* recordBuffer,
                                       int32_t fieldNo, TKDBBLOBDescriptor descriptor) {
  blobs.CopyBlobFromRecordBufferToStream(sessionID, recordBuffer, FStoredBytes, descriptor, fieldNo);
  if (descriptor.UncompressedSize < 0) throw EKDBException(KDBErrInvalidBlobFieldSize);
  OpenValue(descriptor, false);
}

void TKDBBlobFieldStream::OpenValue(const TKDBBLOBDescriptor& descriptor, bool toCreate) {
  FValue = std::make_unique<TKDBCompressedBLOBStream>(FStoredBytes, false, toCreate, descriptor);
  FBlockSize = FValue->BlockSize();
}

void TKDBBlobFieldStream::SetSize(int64_t newSize) {
  FValue->SetSize(newSize);
  FModified = true;
}

int32_t TKDBBlobFieldStream::Write(const void* buffer, int32_t count) {
  const int32_t written = FValue->Write(buffer, count);
  // A write that stores nothing leaves the value unmodified.
  if (written > 0) FModified = true;
  return written;
}
