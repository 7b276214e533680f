// The in-memory dataset: filters, record numbers, bookmarks, Locate and Lookup, BLOB streams.

#include <algorithm>
#include <cstring>

#include "platform/data/MemoryDataSet.h"

// Turns the filter text into a predicate once, and each record check then reuses that predicate.
// Empty text clears the predicate, so FilterTextAccepts accepts everything. Non-empty text with no
// factory installed raises SNoFilterEvaluator with the text.
void TMemoryDataSet::ActivateFilters() {
  if (Filter().empty()) {
    FFilterPredicate = nullptr;
    return;
  }
  if (!FFilterFactory) DatabaseError(SNoFilterEvaluator, {Filter()});
  FFilterPredicate = FFilterFactory(*this, Filter(), FilterOptions());
}

bool TMemoryDataSet::FilterTextAccepts(TRecordBuffer buffer) {
  if (!FFilterPredicate) return true;
  // The predicate is run through WithFilterBuffer with the given record buffer. With no predicate,
  // every record passes.
  return WithFilterBuffer(buffer, [this] { return FFilterPredicate(*this); });
}

// Counts the accepted rows among the first endIndex rows. When filters are off, the result is
// endIndex and no row is loaded. Example: four rows with only row 1 accepted give CountAccepted(4)
// = 1 and CountAccepted(1) = 0. Each load overwrites TempBuffer.
int TMemoryDataSet::CountAccepted(int endIndex) {
  if (!FiltersActive()) return endIndex;
  int count = 0;
  for (int i = 0; i < endIndex; ++i)
    if (LoadAccepted(i, TempBuffer())) ++count;
  return count;
}

// With filters active, this loads every row, so it costs one filter check per row.
int TMemoryDataSet::GetRecordCount() { return CountAccepted(static_cast<int>(FRows.size())); }

int TMemoryDataSet::GetRecNo() {
  // Gives -1 while inserting, on an empty dataset, or when the active buffer matches no row.
  if (State() == dsInsert || IsEmpty()) return -1;
  const int index = IndexOfBuffer(ActiveBuffer());
  // The accepted rows before the active one, plus one. Example: active row index 3 with rows 1 and
  // 3 accepted gives CountAccepted(3) = 1, so RecNo is 2.
  return index < 0 ? -1 : CountAccepted(index) + 1;
}

// A number beyond the count means the last record.
void TMemoryDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  int target = -1;
  // Keeps the last accepted row and stops once value accepted rows have been seen. Example: four
  // accepted rows and value 99 end the loop at the last row, target 3. A value of 0 or less never
  // enters the loop.
  for (int i = 0, number = 0; i < static_cast<int>(FRows.size()) && number < value; ++i)
    if (LoadAccepted(i, TempBuffer())) target = i, ++number;
  // Nothing was found, so the method returns before any scroll event fires and the cursor stays
  // put.
  if (target < 0) return;
  if (BeforeScroll) BeforeScroll(*this);
  // The cursor is set before Resync, so Resync works from the new row.
  FCursor = target;
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
  // A bookmark holds the row's 64-bit id bytes. Any other length, or a closed dataset, makes it
  // invalid.
  if (!Active() || bookmark.size() != sizeof(int64_t)) return false;
  int64_t id;
  // memcpy reads the id without assuming the bookmark bytes are aligned.
  std::memcpy(&id, bookmark.data(), sizeof id);
  // The bookmark stays valid while a row with that id exists, even after other rows are deleted.
  return IndexOfId(id) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Bookmarks of another length, such as empty ones, are ordered by the base class.
  if (a.size() != sizeof(int64_t) || b.size() != sizeof(int64_t)) return TDataSet::CompareBookmarks(a, b);
  int64_t idA, idB;
  std::memcpy(&idA, a.data(), sizeof idA);
  std::memcpy(&idB, b.data(), sizeof idB);
  // Ordered by id, not by the rows' current position.
  return idA < idB ? -1 : idA > idB ? 1 : 0;
}

// The first row, within the filter, whose key fields match; it stays loaded in the spare
// buffer. The cursor does not move.
int TMemoryDataSet::LocateRecord(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  // Unknown field names raise an error here, and a count of values that differs from the count of
  // fields raises one in KeyValueList.
  const std::vector<TField*> fields = GetFieldList(keyFields);
  const TVariant::TArray values = KeyValueList(fields, keyValues);
  const TRecordBuffer buffer = TempBuffer();
  // Scans in row order and returns the row index in FRows, not a record number. Rows the filter
  // rejects are never matched.
  return WithFilterBuffer(buffer, [&] {
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i)
      if (LoadAccepted(i, buffer) && RecordMatches(fields, values, options)) return i;
    return -1;
  });
}

bool TMemoryDataSet::Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) {
  // BeforeScroll fires before the search. A failed or throwing search therefore fires it without
  // AfterScroll and leaves the cursor where it was.
  if (BeforeScroll) BeforeScroll(*this);
  const int index = LocateRecord(keyFields, keyValues, options);
  if (index < 0) return false;
  FCursor = index;
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
  return true;
}

TVariant TMemoryDataSet::Lookup(std::string_view keyFields, const TVariant& keyValues, std::string_view resultFields) {
  // Options 0 means an exact, case-sensitive match. The row found is left loaded in TempBuffer.
  if (LocateRecord(keyFields, keyValues, 0) < 0) return TVariant::Null();
  const std::vector<TField*> fields = GetFieldList(resultFields);
  // The temporary calc-fields state, with FCalcBuffer pointed at TempBuffer, lets FieldValues read
  // the found row without moving the cursor or firing scroll events.
  const TDataSetState savedState = SetTempState(dsCalcFields);
  const TRecordBuffer savedBuffer = FCalcBuffer;
  FCalcBuffer = TempBuffer();
  TVariant values;
  try {
    // One result field gives a single value, and several fields give an array.
    values = FieldValues(fields);
  } catch (...) {
    // Buffer and state are restored before rethrowing, in the same order as the normal path.
    FCalcBuffer = savedBuffer;
    RestoreState(savedState);
    throw;
  }
  FCalcBuffer = savedBuffer;
  RestoreState(savedState);
  return values;
}

// The contents of one BLOB of the record buffer the state chooses. A stream that changed them
// tells the field when it is released.
class TMemoryDataSet::TBlobStream : public TStringStream {
 public:
  TBlobStream(TMemoryDataSet& dataSet, TField& field, std::string& bytes, TBlobStreamMode mode)
      : TStringStream(bytes), FDataSet(dataSet), FField(field), FModified(mode == bmWrite) {
    if (mode == bmWrite) TStringStream::SetSize(0);
  }

  ~TBlobStream() override {
    // Only a stream that changed the bytes calls FieldWritten, once, when it is released.
    if (!FModified) return;
    try {
      try {
        FDataSet.FieldWritten(FField);
      } catch (...) {
        // A failure in FieldWritten goes to the dataset's handler. Anything escaping that handler
        // is swallowed, because a throwing destructor would end the program.
        FDataSet.InternalHandleException();
      }
    } catch (...) {  // a release cannot fail; the handler above had its chance to report it
    }
  }

  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t written = TStringStream::Write(buffer, count);
    // A zero-byte write does not mark a read-write stream as modified.
    FModified = FModified || written > 0;
    return written;
  }

  void SetSize(int64_t size) override {
    TStringStream::SetSize(size);
    // Any resize marks the stream as modified, even one to the current size.
    FModified = true;
  }

 private:
  TMemoryDataSet& FDataSet;
  TField& FField;
  bool FModified;
};

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  // Only data BLOB fields get a stream. Calculated or lookup BLOBs are refused.
  if (!field.IsBlob() || field.FieldKind() != fkData) DatabaseError(SNotBlobField, {field.DisplayName()});
  // Write and read-write modes need a modifiable dataset in edit or insert state. Read mode has no
  // such check.
  if (mode != bmRead) {
    if (!GetCanModify()) DatabaseError(SDataSetReadOnly);
    if (State() != dsEdit && State() != dsInsert) DatabaseError(SNotEditing);
  }
  const TRecordBuffer record = ActiveRecordBuffer();
  // With no active record buffer, the caller gets an empty standalone stream, and writes to it
  // reach no record.
  if (!record) return std::make_unique<TMemoryStream>();
  // BlobIndex picks the field's slot in the record's BLOB list. The string belongs to the record
  // buffer and must outlive the returned stream.
  std::string& bytes = BlobsOf(record)[static_cast<size_t>(SlotOf(field).BlobIndex)];
  return std::make_unique<TBlobStream>(*this, field, bytes, mode);
}
