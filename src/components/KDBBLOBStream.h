#pragma once
// A BLOB field of a dataset's record as a stream: a thin stream over the cursor's BLOB stream
// for that field of that record, which the cursor opens and closes. Releasing the stream closes
// the cursor's one (a written value goes into the record) and, when something was written, tells
// the field.

#include <cstdint>

#include "platform/data/Stream.h"

class TField;
class TKDBDataSet;
class TKDBLocalBLOBStream;

class TKDBBLOBStream : public TStream {
 public:
  // 10106 for a writing mode on a read-only dataset, 10108 without a cursor, 10111 for a
  // writing mode outside the insert and edit states.
  TKDBBLOBStream(TKDBDataSet& dataSet, TField& field, TBlobStreamMode mode);
  ~TKDBBLOBStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

  // Whether the cursor gave a stream (a record that cannot be read gives none).
  bool HasEngineStream() const { return FEngineStream != nullptr; }

 private:
  TKDBDataSet& FDataSet;
  TField* FField;
  TKDBLocalBLOBStream* FEngineStream = nullptr;  // owned by the cursor until the field is closed
};
