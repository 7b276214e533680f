#pragma once
// A BLOB field of a cursor's row as a stream: reads and seeks pass to the value's stream;
// writes and size changes too, unless the stream was opened for reading only. Closing the
// field (the cursor's InternalCloseBLOB) stores a written value in the row.

#include <cstdint>
#include <memory>

#include "engine/cursors/KDBCursor.h"
#include "engine/tables/KDBBlobFieldStream.h"

class TKDBLocalBLOBStream : public TKDBStream {
 public:
  TKDBLocalBLOBStream(TKDBCursor& cursor, int32_t fieldNo, TKDBBLOBOpenMode openMode,
                      std::unique_ptr<TKDBBlobFieldStream> value)
      : FOpenMode(openMode), FTemporaryStream(std::move(value)), FFieldNo(fieldNo), FCursor(&cursor) {}

  int64_t GetSize() const override { return FTemporaryStream->GetSize(); }
  // 10116 for a stream opened for reading.
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override { return FTemporaryStream->Read(buffer, count); }
  // 10115 for a stream opened for reading.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TKDBSeekOrigin origin) override { return FTemporaryStream->Seek(offset, origin); }

  bool OpenedForWriting() const { return FOpenMode != bomRead; }
  TKDBBlobFieldStream& Value() { return *FTemporaryStream; }

  TKDBBLOBOpenMode FOpenMode;
  std::unique_ptr<TKDBBlobFieldStream> FTemporaryStream;
  int32_t FFieldNo;  // physical field number
  TKDBCursor* FCursor;
  bool FModified = false;
};
