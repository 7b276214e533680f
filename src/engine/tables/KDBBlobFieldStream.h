#pragma once
// The value of one BLOB field of a row as a plain byte stream, the way a cursor reads and writes
// it: a compressed BLOB stream with the field's compression algorithm, mode and block size over
// a temporary stream that holds the value's stored bytes. The stream owns both.
//
// Writing marks the stream modified (Write of at least one byte, SetSize); the BLOB manager's
// CopyBlobFromStreamToRecordBuffer takes a modified value back into the row.

#include <cstdint>
#include <memory>

#include "engine/streams/KDBCompressedBLOBStream.h"
#include "engine/streams/KDBTemporaryStream.h"

class TKDBDiskBlobManager;

class TKDBBlobFieldStream : public TKDBStream {
 public:
  // The stream of field FieldNo of the row in RecordBuffer (nil: there is no current row); 20149
  // when the field's block size is 0. It starts empty when inserting, when not for reading,
  // without a row or when the field is NULL; otherwise it holds the row's value (20248 for a
  // negative size). When the value cannot be opened, the field's cache is dropped before the
  // error goes on.
  static std::unique_ptr<TKDBBlobFieldStream> Open(TKDBDiskBlobManager& blobs, int32_t sessionID,
                                                   uint8_t* recordBuffer, int32_t fieldNo, bool toInsert,
                                                   bool forRead);

  int64_t GetSize() const override { return FValue->GetSize(); }
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override { return FValue->Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TKDBSeekOrigin origin) override { return FValue->Seek(offset, origin); }

  // The compressed stream with the value's descriptor, and the stored bytes beneath it.
  const TKDBCompressedBLOBStream& Value() const { return *FValue; }
  TKDBStream& StoredBytes() { return FStoredBytes; }

 private:
  explicit TKDBBlobFieldStream(bool inMemoryOnly) : FStoredBytes(inMemoryOnly) {}
  // Opens the row's value once its stored bytes are loaded through the manager.
  void OpenRowValue(TKDBDiskBlobManager& blobs, int32_t sessionID, uint8_t* recordBuffer, int32_t fieldNo,
                    TKDBBLOBDescriptor descriptor);
  void OpenValue(const TKDBBLOBDescriptor& descriptor, bool toCreate);

  TKDBTemporaryStream FStoredBytes;
  std::unique_ptr<TKDBCompressedBLOBStream> FValue;
};
