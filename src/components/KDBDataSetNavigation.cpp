// Fetching records through the cursor, the cursor's position, record numbers and counts.

#include "components/KDBDataSet.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"

namespace {

TKDBGetRecordMode CursorMode(TGetMode mode) {
  switch (mode) {
    case gmNext: return grmNext;
    case gmPrior: return grmPrior;
    default: return grmCurrent;
  }
}

// Runs Action with the cursor's position saved and put back afterwards, also on errors.
template <typename Action>
auto KeepingPosition(TKDBCursor& cursor, Action&& action) {
  struct TRestore {
    TKDBCursor& Cursor;
    TKDBCursor::TPosition Position;
    ~TRestore() { Cursor.RestorePosition(Position); }
  } restore{cursor, cursor.SavePosition()};
  return action();
}

}  // namespace

// The current record is read again: it may have been changed, or hidden by the filter, since.
TGetResult TKDBDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  TKDBLocalCursor& cursor = Cursor();
  TKDBGetRecordResult result = cursor.GetRecordBuffer(CursorMode(mode));
  if (result == grrOK && mode == gmCurrent && cursor.IsViewRestricted() && !cursor.IsRecordInView(cursor.RecordBuffer.data()))
    result = grrError;
  switch (result) {
    case grrOK:
      CopyRowFromCursor(buffer);
      SetBufferRecordID(buffer, cursor.RecordID);
      SetBookmarkFlag(buffer, bfCurrent);
      ClearCalcFields(buffer);
      GetCalcFields(buffer);
      return grOK;
    case grrBOF: return grBOF;
    case grrEOF: return grEOF;
    default:
      if (doCheck) throw EKDBException(KDBErrCannotRetrieveRecord);
      return grError;
  }
}

void TKDBDataSet::InternalFirst() { Cursor().InternalFirst(); }

void TKDBDataSet::InternalLast() { Cursor().InternalLast(); }

void TKDBDataSet::InternalGotoBookmark(const uint8_t* bookmark) { PlaceCursorOn(BookmarkRecordID(bookmark)); }

// A record not yet posted has no row; the cursor stays where it is.
void TKDBDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  if (GetBookmarkFlag(buffer) != bfInserted) PlaceCursorOn(BufferRecordID(buffer));
}

bool TKDBDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!FHandle || bookmark.size() != KDBBookmarkSize) return false;
  TKDBLocalCursor& cursor = *FHandle;
  return KeepingPosition(cursor, [&] {
    PlaceCursorOn(BookmarkRecordID(bookmark.data()));
    return cursor.GetRecordBuffer(grmCurrent) == grrOK;
  });
}

int TKDBDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  if (a.size() != KDBBookmarkSize || b.size() != KDBBookmarkSize || !FHandle) return TDataSet::CompareBookmarks(a, b);
  return FHandle->CompareRecordsOrder(BookmarkRecordID(a.data()), BookmarkRecordID(b.data()));
}

bool TKDBDataSet::IsSequenced() { return FHandle && !FHandle->IsViewRestricted(); }

int TKDBDataSet::GetRecordCount() { return FHandle ? static_cast<int>(FHandle->GetRecordCount()) : 0; }

int TKDBDataSet::GetRecNo() {
  if (State() == dsInsert || IsEmpty() || !FHandle) return -1;
  const TRecordBuffer active = ActiveBuffer();
  if (GetBookmarkFlag(active) != bfCurrent) return -1;
  TKDBLocalCursor& cursor = *FHandle;
  return KeepingPosition(cursor, [&] {
    PlaceCursorOn(BufferRecordID(active));
    return static_cast<int>(cursor.GetRecNo());
  });
}

// A number beyond the count means the last record.
void TKDBDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(*this);
  Cursor().SetRecNo(value);
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
}
