// Filters and searches: the filter text and OnFilterRecord handed to the cursor, Locate and
// Lookup through the cursor's search.

#include <cstring>

#include "components/KDBDataSet.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"

// ---- filters ------------------------------------------------------------------------------------

// The cursor asks the handler about each row it tests, through a record buffer holding the row
// (made once; only the row part changes from row to row).
bool TKDBDataSet::FilterRecordCallback(const uint8_t* recordBuffer) {
  if (FFilterRecordBuffer.size() != static_cast<size_t>(FRecordBufferSize))
    FFilterRecordBuffer.assign(static_cast<size_t>(FRecordBufferSize), 0);
  std::memcpy(FFilterRecordBuffer.data(), recordBuffer, static_cast<size_t>(RowSize()));
  return FilterRecordAccepted(FFilterRecordBuffer.data());
}

void TKDBDataSet::ActivateFilters() {
  TKDBLocalCursor& cursor = Cursor();
  if (Filter().empty()) cursor.DeactivateFilters();
  else cursor.ActivateFilters(Filter(), (FilterOptions() & foCaseInsensitive) != 0,
                              (FilterOptions() & foNoPartialCompare) == 0);
  if (OnFilterRecord())
    cursor.SetFilterRecord([this](const uint8_t* recordBuffer, TKDBPageItemID) { return FilterRecordCallback(recordBuffer); });
  else
    cursor.SetFilterRecord(nullptr);
}

void TKDBDataSet::DeactivateFilters() {
  TKDBLocalCursor& cursor = Cursor();
  cursor.DeactivateFilters();
  cursor.SetFilterRecord(nullptr);
}

// The handler is asked about every row again.
void TKDBDataSet::InternalRefresh() {
  if (FHandle && Filtered() && OnFilterRecord()) FHandle->DisableRecordBitmap();
}

// ---- Locate and Lookup --------------------------------------------------------------------------

bool TKDBDataSet::LocateRecord(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) {
  if (!FHandle) throw EKDBException(KDBErrLocateOnClosedDataset);
  CheckBrowseMode();
  CursorPosChanged();
  // In the filter state, so that OnFilterRecord and field reads see the row under test.
  return WithFilterBuffer(TempBuffer(), [&] {
    return FHandle->Locate(std::string(keyFields), keyValues, (options & loCaseInsensitive) != 0,
                           (options & loPartialKey) != 0);
  });
}

// Not found: nothing moves.
bool TKDBDataSet::Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) {
  if (BeforeScroll) BeforeScroll(*this);
  if (!LocateRecord(keyFields, keyValues, options)) return false;
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
  return true;
}

// The found row's values are read in the calculation state from the spare buffer; the dataset
// does not move.
TVariant TKDBDataSet::Lookup(std::string_view keyFields, const TVariant& keyValues, std::string_view resultFields) {
  if (!LocateRecord(keyFields, keyValues, 0)) return TVariant::Null();
  const std::vector<TField*> fields = GetFieldList(resultFields);
  const TRecordBuffer found = TempBuffer();
  CopyRowFromCursor(found);
  SetBufferRecordID(found, FHandle->RecordID);
  SetBookmarkFlag(found, bfCurrent);
  ClearCalcFields(found);
  GetCalcFields(found);
  struct TRestore {
    TKDBDataSet& DataSet;
    TDataSetState State;
    TRecordBuffer CalcBuffer;
    ~TRestore() {
      DataSet.FCalcBuffer = CalcBuffer;
      DataSet.RestoreState(State);
    }
  } restore{*this, SetTempState(dsCalcFields), FCalcBuffer};
  FCalcBuffer = found;
  return FieldValues(fields);
}
