/*
 * Exposes one BLOB field of the dataset's active record as a stream: it hands the record's row to
 * the cursor, places the cursor on that record, takes the cursor's own BLOB stream and then puts
 * the cursor back where it was. Read, Write and Seek forward to that stream and return 0 when the
 * cursor gave none; SetSize then does nothing. Release hands the row over again so the cursor can
 * close the field, copies the row back while inserting or editing, and tells the dataset about a
 * write.
 */
#include "components/KDBBLOBStream.h"

#include <algorithm>
#include <limits>

#include "components/KDBDataSet.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalBLOBStream.h"
#include "engine/cursors/KDBLocalCursor.h"

namespace {

TKDBBLOBOpenMode EngineMode(TBlobStreamMode mode) {
  switch (mode) {
    case bmWrite: return bomWrite;
    case bmReadWrite: return bomReadWrite;
    default: return bomRead;
  }
}

// Clamps a 64-bit count to the engine's 32-bit one; 5,000,000,000 becomes 2147483647, so one Read
// or Write moves at most that many bytes.
int32_t ChunkOf(int64_t count) { return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max())); }

}  // namespace

TKDBBLOBStream::TKDBBLOBStream(TKDBDataSet& dataSet, TField& field, TBlobStreamMode mode)
    : FDataSet(dataSet), FField(&dataSet.FieldByName(field.FieldName())) {
  if (mode != bmRead && dataSet.IsReadOnly()) throw EKDBException(KDBErrBlobStreamReadOnly);
  if (!dataSet.FHandle) throw EKDBException(KDBErrBlobStreamNoCursor);
  const TDataSetState state = dataSet.State();
  // Reading works in any state; a writing mode needs a record being inserted or edited.
  if (mode != bmRead && state != dsInsert && state != dsEdit) throw EKDBException(KDBErrBlobStreamNotInEditMode);
  TKDBLocalCursor& cursor = *dataSet.FHandle;
  const TRecordBuffer record = dataSet.ActiveRecordBuffer();
  const int32_t fieldNo = FField->FieldNo() - 1;
  // Placing the cursor on the record moves it, so its position is saved and put back on both the
  // success path and the failure path.
  const TKDBCursor::TPosition position = cursor.SavePosition();
  try {
    if (record) {
      dataSet.CopyRowToCursor(record);
      // An inserted record has no record ID yet, so only other records move the cursor to the
      // buffer's ID.
      if (dataSet.GetBookmarkFlag(record) != bfInserted) dataSet.PlaceCursorOn(dataSet.BufferRecordID(record));
      FEngineStream = cursor.InternalCreateBlobStream(state == dsInsert, state == dsEdit, fieldNo, EngineMode(mode), true);
    } else {
      FEngineStream = cursor.InternalCreateBlobStream(true, false, fieldNo, EngineMode(mode), false);
    }
  } catch (...) {
    cursor.RestorePosition(position);
    throw;
  }
  cursor.RestorePosition(position);
  // Write mode empties the value and marks it modified, so even writing nothing clears the field
  // on release.
  if (FEngineStream && mode == bmWrite) {
    FEngineStream->SetSize(0);
    FEngineStream->FModified = true;
  }
}

// The cursor closes the field with the record's buffer as its row; a written value lands in the
// cursor's row and is copied back into the record.
TKDBBLOBStream::~TKDBBLOBStream() {
  if (!FEngineStream) return;
  // The flag is read before the pointer is dropped because the stream stays the cursor's and is
  // ended by closing the field.
  const bool modified = FEngineStream->FModified;
  FEngineStream = nullptr;
  // The inner handler lets the dataset report a failure; the outer one swallows whatever that
  // handler throws, so the destructor never throws.
  try {
    try {
      TKDBLocalCursor* cursor = FDataSet.FHandle.get();
      const TRecordBuffer record = FDataSet.ActiveRecordBuffer();
      if (cursor && record) {
        FDataSet.CopyRowToCursor(record);
        cursor->InternalCloseBLOB(FField->FieldNo() - 1);
        if (FDataSet.State() == dsInsert || FDataSet.State() == dsEdit) FDataSet.CopyRowFromCursor(record);
      }
      if (modified) FDataSet.FieldWritten(*FField);
    } catch (...) {
      FDataSet.InternalHandleException();
    }
  } catch (...) {  // a release cannot fail; the handler above had its chance to report it
  }
}

int64_t TKDBBLOBStream::Read(void* buffer, int64_t count) {
  return FEngineStream ? FEngineStream->Read(buffer, ChunkOf(count)) : 0;
}

int64_t TKDBBLOBStream::Write(const void* buffer, int64_t count) {
  return FEngineStream ? FEngineStream->Write(buffer, ChunkOf(count)) : 0;
}

int64_t TKDBBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
  return FEngineStream ? FEngineStream->Seek(offset, static_cast<TKDBSeekOrigin>(origin)) : 0;
}

void TKDBBLOBStream::SetSize(int64_t size) {
  if (!FEngineStream) return;
  const bool modified = FEngineStream->FModified;
  FEngineStream->SetSize(size);
  // A resize counts as a change only if the new size took: truncating a 10-byte value to 0 marks
  // it modified, while a size that did not take keeps the old flag.
  FEngineStream->FModified = modified || FEngineStream->GetSize() == size;
}

// A record the cursor cannot read gives no stream; the dataset is refreshed once then.
std::unique_ptr<TStream> TKDBDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (mode != bmRead && IsReadOnly()) throw EKDBException(KDBErrCreateBlobStreamReadOnly);
  auto stream = std::make_unique<TKDBBLOBStream>(*this, field, mode);
  // FRefreshingForBlob stops a Refresh that itself opens a BLOB stream from refreshing again; the
  // flag is cleared on both paths, and the stream is returned even without an engine stream.
  if (!stream->HasEngineStream() && !FRefreshingForBlob) {
    FRefreshingForBlob = true;
    try {
      Refresh();
    } catch (...) {
      FRefreshingForBlob = false;
      throw;
    }
    FRefreshingForBlob = false;
  }
  return stream;
}
