// The table component: which table of the database it opens, in which index order, and its key
// searches and ranges.

#include "components/KDBTable.h"

#include <algorithm>

#include "components/KDBDatabase.h"
#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/sessions/KDBLocalSession.h"

namespace {

// True also for empty text, because find_first_not_of finds nothing there; a name made only of
// spaces also counts as blank.
bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Closing here ends the table's use of its database before the component goes away.
TKDBTable::~TKDBTable() { Close(); }

void TKDBTable::SetTableName(const std::string& name) {
  // CheckInactive refuses the change while the table is open.
  CheckInactive();
  FTableName = name;
}

void TKDBTable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

void TKDBTable::SetIndexName(const std::string& name) {
  // An unchanged name returns at once, so an open table is not moved back to its first record.
  if (name == FIndexName) return;
  if (!Active()) {
    // A closed table only stores the name; it is checked when the cursor opens with it.
    FIndexName = name;
    return;
  }
  CheckBrowseMode();
  TKDBLocalCursor& cursor = Cursor();
  // The name is checked against the cursor's index definitions before it is stored, so an unknown
  // name raises and keeps the old order. An empty name is always accepted and means the stored
  // order.
  if (!name.empty() && !cursor.FIndexDefs.GetIndexDefByName(name)) throw EKDBException(KDBErrCurrentIndexNotFound, {name});
  FIndexName = name;
  cursor.SetIndexName(name);
  // After the order changes, the table moves to the first record in the new order.
  First();
}

void TKDBTable::InternalOpen() {
  // Only checked when a DatabaseName is set; a blank TableName raises before the base class opens
  // anything.
  if (!DatabaseName().empty() && IsBlank(FTableName)) DatabaseError("Missing TableName property");
  TKDBDataSet::InternalOpen();
}

std::unique_ptr<TKDBLocalCursor> TKDBTable::CreateHandle() {
  auto cursor = std::make_unique<TKDBLocalCursor>(Database()->Handle());
  cursor->TableName = FTableName;
  cursor->Exclusive = FExclusive;
  // The component's properties are copied onto the cursor before PrepareCursor and the open, so
  // the cursor opens in the chosen index order.
  cursor->FIndexName = FIndexName;
  PrepareCursor(*cursor);
  cursor->OpenTableByFieldDefs({}, {}, {});
  return cursor;
}

bool TKDBTable::Exists() {
  // An open table exists by definition. A blank name returns false without touching the database.
  if (Active()) return true;
  if (IsBlank(FTableName)) return false;
  // The flag is set only for the question. It is cleared both on return and on an exception, which
  // is then rethrown.
  SetDBFlag(4, true);
  try {
    const bool exists = Database()->TableExists(FTableName);
    SetDBFlag(4, false);
    return exists;
  } catch (...) {
    SetDBFlag(4, false);
    throw;
  }
}

// ---- key searches and ranges ---------------------------------------------------------------------

std::vector<uint8_t> TKDBTable::KeyBuffer(const std::vector<TVariant>& keyValues, int32_t& keyFieldCount) {
  TKDBLocalCursor& cursor = Cursor();
  const TKDBIndexDef* index = cursor.FIndexName.empty() ? nullptr : cursor.FIndexDefs.GetIndexDefByName(cursor.FIndexName);
  // An empty IndexName also lands here, raising with an empty name, so key searches and ranges
  // need an index.
  if (!index) throw EKDBException(KDBErrCurrentIndexNotFound, {cursor.FIndexName});
  // Values beyond the index's columns are dropped; for example, three values on a one-column index
  // give a field count of 1.
  keyFieldCount = std::min(static_cast<int32_t>(keyValues.size()), index->ColumnCount());
  // The buffer starts from the cursor's initialized key. Each given value is then written into it
  // at the visible field of the matching index column.
  std::vector<uint8_t> key = cursor.InternalInitKeyBuffer();
  for (int32_t i = 0; i < keyFieldCount; ++i) {
    TKDBVariant value;
    value.SetAsVariant(keyValues[static_cast<size_t>(i)]);
    ::SetFieldValue(value, cursor.FVisibleFieldDefs, cursor.FFieldDefs, cursor.VisibleFieldNo(index->Column(i).FFieldName),
                    false, key.data());
  }
  return key;
}

bool TKDBTable::GoToKey(const std::vector<TVariant>& keyValues, bool nearest) {
  CheckBrowseMode();
  TKDBLocalCursor& cursor = Cursor();
  int32_t keyFieldCount = 0;
  std::vector<uint8_t> key = KeyBuffer(keyValues, keyFieldCount);
  CursorPosChanged();
  // The key and its field count are handed to the cursor after CursorPosChanged and before
  // BeforeScroll runs.
  cursor.FKeyBuffer = std::move(key);
  cursor.FKeyFieldCount = keyFieldCount;
  if (BeforeScroll) BeforeScroll(*this);
  // FindKey needs an equal key; FindNearest accepts the first key equal or greater.
  bool found = cursor.FindKey(nearest ? scGreaterEqual : scEqual);
  if (!found && nearest) {
    // When no key is greater or equal, FindNearest goes to the end and reads the prior record,
    // landing on the last one.
    cursor.InternalLast();
    found = cursor.GetRecordBuffer(grmPrior) == grrOK;
  }
  // A failed search returns before Resync, so the current record stays and AfterScroll is not
  // called.
  if (!found) return false;
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
  return true;
}

bool TKDBTable::FindKey(const std::vector<TVariant>& keyValues) { return GoToKey(keyValues, false); }

// The result is discarded, because a nearest search that finds no greater key still ends on the
// last record.
void TKDBTable::FindNearest(const std::vector<TVariant>& keyValues) { GoToKey(keyValues, true); }

void TKDBTable::SetRange(const std::vector<TVariant>& startValues, const std::vector<TVariant>& endValues) {
  CheckBrowseMode();
  int32_t startCount = 0, endCount = 0;
  const std::vector<uint8_t> start = KeyBuffer(startValues, startCount);
  const std::vector<uint8_t> end = KeyBuffer(endValues, endCount);
  // Each bound carries its own field count, so the start and end may give different numbers of
  // values.
  Cursor().ApplyRange(&start, &end, startCount, endCount, false, false);
  // After the range changes, the table moves to the first record inside it.
  First();
}

void TKDBTable::CancelRange() {
  CheckBrowseMode();
  // Removing the range also returns to the first record, now of the whole table.
  Cursor().ResetRange();
  First();
}
