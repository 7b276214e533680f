// Moving through the records: first, last, moving by a distance, re-reading the buffers
// around the cursor, record numbers and bookmarks.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/data/DataSet.h"

void TDataSet::First() {
  CheckBrowseMode();
  Run(BeforeScroll, *this);
  ClearBuffers();
  try {
    InternalFirst();
    if (GetNextRecord()) GetNextRecords();
  } catch (...) {
    FBOF = true;
    DataEvent(deDataSetChange);
    throw;
  }
  FBOF = true;
  DataEvent(deDataSetChange);
  Run(AfterScroll, *this);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Run(BeforeScroll, *this);
  ClearBuffers();
  try {
    InternalLast();
    if (GetPriorRecord()) GetPriorRecords();
  } catch (...) {
    FEOF = true;
    DataEvent(deDataSetChange);
    throw;
  }
  FEOF = true;
  DataEvent(deDataSetChange);
  Run(AfterScroll, *this);
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if ((distance <= 0 || FEOF) && (distance >= 0 || FBOF)) return 0;
  FBOF = false;
  FEOF = false;
  Run(BeforeScroll, *this);
  int moved = 0;
  for (; distance > 0; --distance, ++moved) {
    if (FActiveRecord < FRecordCount - 1) {
      ++FActiveRecord;
      continue;
    }
    if (!GetNextRecord()) {
      FEOF = true;
      break;
    }
    FActiveRecord = FRecordCount - 1;
  }
  for (; distance < 0; ++distance, --moved) {
    if (FActiveRecord > 0) {
      --FActiveRecord;
      continue;
    }
    if (!GetPriorRecord()) {
      FBOF = true;
      break;
    }
    FActiveRecord = 0;
  }
  DataEvent(deDataSetScroll, nullptr, moved);
  Run(AfterScroll, *this);
  return moved;
}

int TDataSet::RecordCount() { return FActive ? GetRecordCount() : 0; }

int TDataSet::RecNo() { return FActive ? GetRecNo() : -1; }

void TDataSet::SetRecNo(int) {}

// An exact resync reads the cursor's record into the spare buffer first: when it cannot be
// read (a record the filter hides), the buffers still hold what the user sees.
void TDataSet::Resync(TResyncMode mode) {
  CheckActive();
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(TempBuffer(), gmCurrent, true) != grOK) DatabaseError(SRecordNotFound);
    std::swap(FBuffers.front(), FBuffers.back());
  } else if (TRecordBuffer first = FBuffers[0]; GetRecord(first, gmCurrent, false) != grOK &&
                                                 GetRecord(first, gmNext, false) != grOK &&
                                                 GetRecord(first, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  const int above = (mode & rmCenter) ? (FBufferCount - 1) / 2 : std::min(FActiveRecord, FBufferCount - 1);
  ActivateBuffers();
  int fetched = 0;
  while (fetched < above && GetPriorRecord()) ++fetched;
  GetNextRecords();
  GetPriorRecords();
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Run(BeforeRefresh, *this);
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Run(AfterRefresh, *this);
}

TBookmark TDataSet::GetBookmark() {
  if (!FActive || FRecordCount == 0 || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return {};
  TBookmark bookmark(static_cast<size_t>(FBookmarkSize));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  if (static_cast<int>(bookmark.size()) != FBookmarkSize) DatabaseError(SInvalidBookmark);
  Run(BeforeScroll, *this);
  try {
    InternalGotoBookmark(bookmark.data());
    Resync(rmExact | rmCenter);
  } catch (...) {
    // A failed move moves nothing: the cursor goes back to the record still current.
    CursorPosChanged();
    UpdateCursorPos();
    throw;
  }
  Run(AfterScroll, *this);
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

// A missing bookmark orders first. Present ones compare by their bytes; a dataset whose
// bookmarks do not order that way overrides this.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
  const int result = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}
