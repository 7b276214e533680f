// The local cursor: moves to visible rows, record numbers and counts, filters, searches.

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/cursors/KDBScanSearch.h"
#include "engine/sessions/KDBLocalSession.h"
#include "engine/tables/KDBBlobFieldStream.h"
#include "platform/data/VariantConvert.h"

#include <algorithm>
#include <cstring>

template <typename TRead, typename TRefused>
auto TKDBLocalCursor::UnderReadLock(TRead read, TRefused refused) {
  // The table runs read under its shared lock or, when that lock is refused, returns the result of
  // refused; callers use this to turn a refused lock into false, grrError or a KDBRefusedRead
  // error.
  return TableData().UnderReadLock(*this, true, read, refused);
}

void TKDBLocalCursor::InternalFirst() {
  // Only the flags change; the next GetRecordBuffer treats them as before the first row or after
  // the last and searches from there.
  FirstPosition = true;
  LastPosition = false;
}

void TKDBLocalCursor::InternalLast() {
  FirstPosition = false;
  LastPosition = true;
}

bool TKDBLocalCursor::ReadRow(TKDBPageItemID recordID, uint8_t* recordBuffer) {
  // No lock is taken here: callers hold the database lock and, where needed, the shared read lock.
  return TableData().ReadRecordForKey(SessionID, recordID, recordBuffer);
}

bool TKDBLocalCursor::ReadStoredRow(TKDBPageItemID recordID, uint8_t* recordBuffer) {
  return UnderReadLock([&] { return ReadRow(recordID, recordBuffer); }, [] { return false; });
}

// ---- the view ------------------------------------------------------------------------------------

bool TKDBLocalCursor::RangeAdmits(const uint8_t* recordBuffer) {
  // A range needs an index: without a range, or in physical order, every row passes.
  if (!IsRangeApplied() || IndexID == -1) return true;
  TKDBBTreeRecordIndex& index = TableData().IndexManager().OpenIndex(IndexID);
  if (FRangeStartBuffer) {
    const int c = index.CompareRecordBuffersByIndex(recordBuffer, FRangeStartBuffer->data(), FRangeStartKeyFieldCount);
    // c compares only the first FRangeStartKeyFieldCount key fields. Example: with a start key of
    // 10, a row with key 10 gives c = 0, so it is refused when the start is exclusive and passes
    // when it is inclusive.
    if (FRangeStartExclusive ? c <= 0 : c < 0) return false;
  }
  if (FRangeEndBuffer) {
    const int c = index.CompareRecordBuffersByIndex(recordBuffer, FRangeEndBuffer->data(), FRangeEndKeyFieldCount);
    // The end mirrors the start: with an end key of 20, a row with key 20 (c = 0) passes only when
    // the end is inclusive.
    if (FRangeEndExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

bool TKDBLocalCursor::ExpressionAdmits(TKDBExpression* expression, const uint8_t* recordBuffer) {
  if (!expression) return true;
  // The expression reads its field values from the given image.
  expression->AssignCursorBuffer(recordBuffer, false);
  return expression->GetResult();
}

bool TKDBLocalCursor::IsRecordInView(const uint8_t* recordBuffer) {
  // The tests short-circuit, so later ones run only on rows the earlier ones admit; the dataset's
  // callback gets the cursor's RecordID, not an ID of the image.
  return RangeAdmits(recordBuffer) && ExpressionAdmits(FFilterExpression.get(), recordBuffer) &&
         ExpressionAdmits(FSQLFilterExpression, recordBuffer) && (!FilterRecord || FilterRecord(recordBuffer, RecordID));
}

// A text the parser rejects leaves no filter in force, as the dataset shows it: the error goes on
// with every row in view (never the old filter's rows under the new text).
void TKDBLocalCursor::ActivateFilters(const std::string& filterText, bool caseInsensitive, bool partialKey) {
  auto parsed = std::make_unique<TKDBExpression>();
  try {
    // The new text is parsed into a separate expression, so FFilterExpression is replaced only
    // after a successful parse.
    parsed->ParseForFilter(this, filterText, caseInsensitive, partialKey);
  } catch (...) {
    DeactivateFilters();
    throw;
  }
  FFilterExpression = std::move(parsed);
  // The set of visible rows has changed, so the bitmap of visible rows is switched off.
  DisableRecordBitmap();
}

void TKDBLocalCursor::DeactivateFilters() {
  FFilterExpression.reset();
  DisableRecordBitmap();
}

// ---- moves ---------------------------------------------------------------------------------------

bool TKDBLocalCursor::FindVisibleRecord(bool goForward, TKDBPageItemID& found) {
  TKDBScanSearch search(*this);
  TKDBScanSearchRequest request;
  request.GoForward = goForward;
  // A move from before the first row (after the last) is a search from the start: one that
  // visits every matching row leaves the bitmap complete for the moves that follow.
  request.Restart = goForward ? FirstPosition : LastPosition;
  // The search marks visible rows in the bitmap as it visits them.
  request.Bitmap = FRecordBitmap.get();
  const bool result = search.Run(request, found);
  // The plan is recorded for LastSearchPlan.
  FLastSearchPlan = search.Plan();
  return result;
}

TKDBGetRecordResult TKDBLocalCursor::MoveInView(TKDBGetRecordMode getRecordMode) {
  // An empty table gives EOF without any search.
  if (TableData().RecordManager().FRecordCount == 0) return grrEOF;
  // For a distinct view the current row's stored values go into FDistinctRecordBuffer for the
  // search; at the first or last position there is no current row to read.
  if (IsDistinctApplied() && !FirstPosition && !LastPosition) {
    FDistinctRecordBuffer.assign(RecordBuffer.size(), 0);
    if (!ReadRow(RecordID, FDistinctRecordBuffer.data())) return grrError;
  }
  const bool goForward = getRecordMode == grmNext;
  TKDBPageItemID found;
  const bool visible = FindVisibleRecord(goForward, found);
  // The buffer is needed only during the search.
  FDistinctRecordBuffer.clear();
  if (!visible) return goForward ? grrEOF : grrBOF;
  // The found row is read before the cursor moves, so a failed read leaves RecordID and the
  // position flags as they were.
  if (!ReadRow(found, RecordBuffer.data())) return grrError;
  RecordID = found;
  FirstPosition = LastPosition = false;
  return grrOK;
}

// The table's own move (under its own read lock); in a narrowed view the row read must pass the
// view's tests, else the cursor stays where it was.
TKDBGetRecordResult TKDBLocalCursor::MoveInOrder(TKDBGetRecordMode getRecordMode) {
  TKDBDiskTableData& table = TableData();
  if (!IsViewRestricted()) {
    const TKDBGetRecordResult result = table.GetRecordBuffer(*this, getRecordMode);
    // A failure on an empty table is reported as EOF.
    return result != grrOK && table.RecordManager().FRecordCount == 0 ? grrEOF : result;
  }
  // Only a grmCurrent read of a restricted view gets here: a current row that no longer passes the
  // view's tests restores the earlier position and image and gives grrError.
  const TPosition before = SavePosition();
  std::vector<uint8_t> image = RecordBuffer;
  TKDBGetRecordResult result = table.GetRecordBuffer(*this, getRecordMode);
  if (result != grrOK && table.RecordManager().FRecordCount == 0) return grrEOF;
  if (result == grrOK && !IsRecordInView(RecordBuffer.data())) {
    RestorePosition(before);
    RecordBuffer = std::move(image);
    result = grrError;
  }
  return result;
}

TKDBGetRecordResult TKDBLocalCursor::GetRecordBuffer(TKDBGetRecordMode getRecordMode) {
  CheckOpen();
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // Unrestricted moves and re-reads of the current row use the table's own move; other moves
  // search the view under the shared lock.
  if (!IsViewRestricted() || getRecordMode == grmCurrent) return MoveInOrder(getRecordMode);
  return UnderReadLock([&] { return MoveInView(getRecordMode); }, [] { return grrError; });
}

int TKDBLocalCursor::CompareRecordsOrder(TKDBPageItemID recordID1, TKDBPageItemID recordID2) {
  std::lock_guard lock(DatabaseLock());
  if (IndexID != -1) {
    std::vector<uint8_t> row1(RecordBuffer.size());
    std::vector<uint8_t> row2(RecordBuffer.size());
    // A row that cannot be read sorts first: an unreadable first row gives -1, and otherwise an
    // unreadable second row gives 1.
    if (!ReadRow(recordID1, row1.data())) return -1;
    if (!ReadRow(recordID2, row2.data())) return 1;
    TKDBBTreeRecordIndex& index = TableData().IndexManager().OpenIndex(IndexID);
    const int c = index.CompareRecordBuffersByIndex(row1.data(), row2.data(),
                                                    TableData().IndexManager().IndexDefByID(IndexID).ColumnCount());
    // Ties on all index columns, and physical order, fall back to the order of record IDs.
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return KDBCompareRecordID(recordID1, recordID2);
}

// ---- counts and record numbers --------------------------------------------------------------------

void TKDBLocalCursor::BuildRecordBitmap() {
  TKDBRecordBitmap& bitmap = *FRecordBitmap;
  // The bitmap is rebuilt only when it is inactive, outdated, or was built for the other order
  // (index or physical).
  if (bitmap.FActive && !bitmap.GetOutdated() && bitmap.FIndexBased == (IndexID != -1)) return;
  TKDBScanSearch search(*this);
  TKDBScanSearchRequest request;
  request.Restart = true;
  // One full search from the start marks every visible row.
  request.MarkAll = true;
  request.Bitmap = &bitmap;
  TKDBPageItemID unused;
  search.Run(request, unused);
  FLastSearchPlan = search.Plan();
}

int64_t TKDBLocalCursor::GetRecordCount() {
  CheckOpen();
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // Without restrictions the table counts on its own; otherwise the count comes from the bitmap
  // under the shared lock.
  if (!IsViewRestricted()) return TableData().GetRecordCount(*this);
  return UnderReadLock(
      [&] {
        BuildRecordBitmap();
        return static_cast<int64_t>(FRecordBitmap->GetRecordCount());
      },
      KDBRefusedRead<int64_t>(KDBErrTableLockedOnRecordCount));
}

TKDBBitsArray TKDBLocalCursor::RowsInView() {
  CheckOpen();
  // Bits are kept per physical record number, so index order is refused before any lock is taken.
  if (IndexID != -1) throw EKDBException(KDBErrRowsInViewInIndexOrder);
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  return UnderReadLock(
      [&] {
        BuildRecordBitmap();
        return FRecordBitmap->Bits();
      },
      KDBRefusedRead<TKDBBitsArray>(KDBErrTableLockedOnRowsInView));
}

int64_t TKDBLocalCursor::RecNoInView() {
  BuildRecordBitmap();
  TKDBRecordBitmap& bitmap = *FRecordBitmap;
  // A physical bitmap maps the record ID directly; an index bitmap needs the row's position in the
  // index, found from its keys, and -1 is returned when the row or its position cannot be found.
  if (!bitmap.FIndexBased) return bitmap.GetRecNoByRecordID(RecordID);
  TKDBBTreeRecordIndex& index = TableData().IndexManager().OpenIndex(IndexID);
  TKDBKeyPath position;
  std::vector<uint8_t> row(RecordBuffer.size());
  if (!ReadRow(RecordID, row.data()) || !index.GetIndexPosition(SessionID, RecordID, row.data(), position)) return -1;
  return bitmap.GetRecNoByIndexPos(index.GetMaxEntriesPerPage(), position);
}

int64_t TKDBLocalCursor::GetRecNo() {
  CheckOpen();
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // Before the first row or after the last there is no record number: -1.
  if (FirstPosition || LastPosition) return -1;
  if (!IsViewRestricted()) {
    // In index order the image is read again first, and a row that is gone gives -1.
    if (IndexID != -1 && !ReadRow(RecordID, RecordBuffer.data())) return -1;
    return TableData().GetRecNo(*this);
  }
  return UnderReadLock([&] { return RecNoInView(); }, KDBRefusedRead<int64_t>(KDBErrTableLockedOnGetRecNo));
}

void TKDBLocalCursor::MoveToRecNoInView(int64_t recNo) {
  BuildRecordBitmap();
  TKDBRecordBitmap& bitmap = *FRecordBitmap;
  const int64_t count = bitmap.GetRecordCount();
  if (count == 0) return;
  // An empty view leaves the cursor where it is; otherwise recNo is clamped, for example 0 to 1,
  // and 12 in a view of 10 rows to 10.
  recNo = std::clamp<int64_t>(recNo, 1, count);
  TKDBPageItemID recordID;
  if (!bitmap.FIndexBased) {
    recordID = bitmap.GetRecordIDByRecNo(recNo);
  } else {
    TKDBBTreeRecordIndex& index = TableData().IndexManager().OpenIndex(IndexID);
    TKDBKeyPath position;
    bitmap.GetIndexPosByRecNo(index.GetMaxEntriesPerPage(), recNo, position);
    recordID = index.GetRecordIDByIndexPosition(SessionID, position);
  }
  FirstPosition = LastPosition = false;
  RecordID = recordID;
  // The read's result is not checked: the cursor is on recordID either way.
  ReadRow(recordID, RecordBuffer.data());
}

void TKDBLocalCursor::SetRecNo(int64_t recNo) {
  CheckOpen();
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  if (!IsViewRestricted()) {
    const int64_t count = TableData().GetRecordCount(*this);
    if (count == 0) return;
    // The same clamping applies here against the table's own count.
    TableData().SetRecNo(*this, std::clamp<int64_t>(recNo, 1, count));
    return;
  }
  UnderReadLock(
      [&] {
        MoveToRecNoInView(recNo);
        return true;
      },
      KDBRefusedRead<bool>(KDBErrTableLockedOnSetRecNo));
}

// ---- searches ------------------------------------------------------------------------------------

bool TKDBLocalCursor::SearchFromStart(TKDBExpression* searchExpression, const TKDBScanSearchCondition* keyCondition) {
  TKDBScanSearch search(*this);
  TKDBScanSearchRequest request;
  request.SearchExpression = searchExpression;
  request.KeyCondition = keyCondition;
  request.Restart = true;
  TKDBPageItemID found;
  const bool result = search.Run(request, found);
  FLastSearchPlan = search.Plan();
  if (!result) return false;
  // The row is read into a separate buffer, so RecordBuffer stays as it was when the read fails.
  std::vector<uint8_t> row(RecordBuffer.size());
  if (!ReadRow(found, row.data())) return false;
  RecordBuffer = std::move(row);
  RecordID = found;
  FirstPosition = LastPosition = false;
  return true;
}

namespace {

// The names as the expression layer splits them: at every ";" (no names in an empty text).
std::vector<std::string> SplitKeyFields(const std::string& keyFields) {
  std::vector<std::string> names;
  if (keyFields.empty()) return names;
  for (size_t start = 0;;) {
    // Example: "A;B;" gives "A", "B" and an empty name, while "" gives no names at all.
    const size_t end = keyFields.find(';', start);
    names.push_back(keyFields.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

// Only an empty string counts; NULL and other variants do not.
bool IsEmptyText(const TVariant& value) { return VarIsStr(value) && VarToStr(value).empty(); }

// With the partial-key option an empty text is the beginning of every value, NULL included,
// while the expression layer reads it as NULL (which begins only NULL): such key fields are left
// out of the search. False when none is left (every visible row matches).
bool DropEmptyPrefixes(std::string& keyFields, TVariant& keyValues) {
  const std::vector<std::string> names = SplitKeyFields(keyFields);
  const TVariant::TArray items = keyValues.IsArray() ? keyValues.Items() : TVariant::TArray{keyValues};
  // When the counts differ, or no value is empty text, nothing changes and the result is true.
  if (names.size() != items.size() || std::ranges::none_of(items, IsEmptyText)) return true;
  std::string fields;
  TVariant::TArray kept;
  for (size_t i = 0; i < names.size(); ++i) {
    if (IsEmptyText(items[i])) continue;
    // Example: fields "Name;City" with values ["", "Pr"] become "City" with the single value "Pr".
    fields += (kept.empty() ? "" : ";") + names[i];
    kept.push_back(items[i]);
  }
  keyFields = fields;
  // A single kept value is passed on unwrapped, as the expression layer takes one field's value.
  keyValues = kept.size() == 1 ? kept.front() : TVariant::Array(std::move(kept));
  return !kept.empty();
}

}  // namespace

// The whole search is parsed first, so that an unknown field name or a value the field cannot
// compare with is refused also where an empty prefix leaves it out of the search.
bool TKDBLocalCursor::Locate(const std::string& keyFields, const TVariant& keyValues, bool caseInsensitive,
                             bool partialKey) {
  CheckOpen();
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  auto expression = std::make_unique<TKDBExpression>();
  // Parsing the full text first validates every field name and value.
  expression->ParseForLocate(this, keyFields, keyValues, caseInsensitive, partialKey);
  std::string searchedFields = keyFields;
  TVariant searchedValues = keyValues;
  // With no field left there is no expression, so the search takes the first visible row; with
  // fewer fields the search is parsed again.
  if (partialKey && !DropEmptyPrefixes(searchedFields, searchedValues)) {
    expression.reset();
  } else if (searchedFields != keyFields) {
    expression = std::make_unique<TKDBExpression>();
    expression->ParseForLocate(this, searchedFields, searchedValues, caseInsensitive, partialKey);
  }
  return UnderReadLock([&] { return SearchFromStart(expression.get(), nullptr); },
                       KDBRefusedRead<bool>(KDBErrTableLockedOnLocate));
}

bool TKDBLocalCursor::IsAnyRecordMatchCondition(const std::string& fieldName, TKDBDataOperator op,
                                                const TKDBVariant& value) {
  CheckOpen();
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  TKDBExpression expression;
  expression.ParseForIsAnyRecordMatchCondition(this, fieldName, op, value);
  // The condition is tested by a search from the start; a match also moves the cursor to the row
  // found.
  return UnderReadLock([&] { return SearchFromStart(&expression, nullptr); }, KDBRefusedRead<bool>(KDBErrTableLockedOnLocate));
}

bool TKDBLocalCursor::FindKey(TKDBSearchCondition searchCondition) {
  CheckOpen();
  // A key search needs an index order, and it is refused before any lock is taken.
  if (IndexID == -1) throw EKDBException(KDBErrNoIndexForKeySearch);
  std::lock_guard lock(DatabaseLock());
  SyncWithSession();
  // The key buffer is set up again when its size no longer matches the image.
  if (FKeyBuffer.size() != RecordBuffer.size()) InternalInitKeyBuffer();
  TKDBScanSearchCondition key(true);
  key.KeyRecordBuffer = FKeyBuffer.data();
  key.KeyRecordBufferSize = static_cast<int32_t>(FKeyBuffer.size());
  key.KeyFieldCount = FKeyFieldCount;
  key.IndexID = IndexID;
  key.Condition = searchCondition;
  return UnderReadLock(
      [&] {
        const TPosition before = SavePosition();
        std::vector<uint8_t> image = RecordBuffer;
        // On a miss the earlier position and image are restored, so a failed FindKey leaves the
        // cursor where it was.
        if (SearchFromStart(nullptr, &key)) return true;
        RestorePosition(before);
        RecordBuffer = std::move(image);
        return false;
      },
      KDBRefusedRead<bool>(KDBErrTableLockedOnFindKey));
}

// ---- CLOB values for expressions -----------------------------------------------------------------

void TKDBLocalCursor::ReadClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::string& text) {
  // The image is copied at RecordBuffer's size, so the caller's buffer must be at least that long;
  // clearing BLOB fields afterwards touches only the copy.
  std::vector<uint8_t> row(recordBuffer, recordBuffer + RecordBuffer.size());
  auto stream = TKDBBlobFieldStream::Open(TableData().BlobManager(), SessionID, row.data(), fieldNo, false, true);
  // The text is sized from the stream and then read from its start; an empty value skips the read.
  text.assign(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  if (!text.empty()) stream->Read(text.data(), static_cast<int32_t>(text.size()));
  TableData().ClearBLOBFieldsInRecordBuffer(row.data(), true);
}

void TKDBLocalCursor::ReadWideClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::u16string& text) {
  std::string bytes;
  ReadClobText(fieldNo, recordBuffer, bytes);
  // The bytes are taken as UTF-16 units in memory order, and an odd last byte is dropped: 7 bytes
  // give 3 units.
  text.assign(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
}
