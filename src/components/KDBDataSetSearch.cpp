// Filter texts and Locate, evaluated by the engine's expression layer on the record buffers.
//
// The filter text is parsed once, when the filter is put in force, with its field nodes bound
// to the table's fields; testing a row points the expression at the buffer holding the row.
// A Locate builds its own search expression (field = value, with the case-insensitive and
// partial-key flags) the same way and asks it of every visible row in table order.

#include <algorithm>

#include "components/KDBMain.h"
#include "components/KDBMemoryStore.h"
#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExpressions.h"
#include "platform/data/VariantConvert.h"

namespace {

// The names as the expression layer splits them: at every ";" (no names in an empty text).
std::vector<std::string_view> SplitKeyFields(std::string_view keyFields) {
  std::vector<std::string_view> names;
  if (keyFields.empty()) return names;
  for (size_t start = 0;;) {
    const size_t end = keyFields.find(';', start);
    names.push_back(keyFields.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

// The search of a Locate: Field = Value for each key field. With the partial-key option an
// empty text is the beginning of every value, NULL included, while the expression layer reads
// it as NULL (which begins only NULL): such key fields are left out of the search. Nil when
// none is left: every visible row matches.
std::unique_ptr<TKDBExpression> LocateSearch(TKDBExprCursor* cursor, std::string_view keyFields,
                                             const TVariant& keyValues, TLocateOptions options) {
  const bool caseInsensitive = (options & loCaseInsensitive) != 0;
  const bool partialKey = (options & loPartialKey) != 0;
  std::string fields(keyFields);
  TVariant values = keyValues;
  const std::vector<std::string_view> names = SplitKeyFields(keyFields);
  const TVariant::TArray items = keyValues.IsArray() ? keyValues.Items() : TVariant::TArray{keyValues};
  const auto isEmptyText = [](const TVariant& value) { return VarIsStr(value) && VarToStr(value).empty(); };
  if (partialKey && names.size() == items.size() && std::ranges::any_of(items, isEmptyText)) {
    fields.clear();
    TVariant::TArray kept;
    for (size_t i = 0; i < names.size(); ++i) {
      if (isEmptyText(items[i])) continue;
      fields += (kept.empty() ? "" : ";") + std::string(names[i]);
      kept.push_back(items[i]);
    }
    if (kept.empty()) return nullptr;
    values = kept.size() == 1 ? kept.front() : TVariant::Array(std::move(kept));
  }
  auto search = std::make_unique<TKDBExpression>();
  search->ParseForLocate(cursor, fields, values, caseInsensitive, partialKey);
  return search;
}

}  // namespace

// The previous filter goes first: a text the parser rejects leaves no filter in force.
void TKDBDataSet::ActivateFilters() {
  FFilterExpression.reset();
  if (Filter().empty()) return;
  auto expression = std::make_unique<TKDBExpression>();
  expression->ParseForFilter(this, Filter(), (FilterOptions() & foCaseInsensitive) != 0,
                             (FilterOptions() & foNoPartialCompare) == 0);
  FFilterExpression = std::move(expression);
}

void TKDBDataSet::DeactivateFilters() { FFilterExpression.reset(); }

bool TKDBDataSet::FilterTextAccepts(TRecordBuffer buffer) {
  if (!FFilterExpression) return true;
  FFilterExpression->AssignCursorBuffer(buffer, false);
  return FFilterExpression->GetResult();
}

int TKDBDataSet::LocateRecord(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) {
  if (!FTable) throw EKDBException(KDBErrLocateOnClosedDataset);
  CheckBrowseMode();
  CursorPosChanged();
  const std::unique_ptr<TKDBExpression> search = LocateSearch(this, keyFields, keyValues, options);
  const TRecordBuffer buffer = TempBuffer();
  if (search) search->AssignCursorBuffer(buffer, false);
  // In the filter state, so that OnFilterRecord and field reads see the row under test.
  return WithFilterBuffer(buffer, [&] {
    for (int i = 0; i < FTable->Count(); ++i)
      if (LoadVisible(i, buffer) && (!search || search->GetResult())) return i;
    return -1;
  });
}

// Not found: nothing moves.
bool TKDBDataSet::Locate(std::string_view keyFields, const TVariant& keyValues, TLocateOptions options) {
  if (BeforeScroll) BeforeScroll(*this);
  const int index = LocateRecord(keyFields, keyValues, options);
  if (index < 0) return false;
  FCursorId = FTable->RowId(index);
  Resync(rmExact | rmCenter);
  if (AfterScroll) AfterScroll(*this);
  return true;
}

// The found row's values are read in the calculation state from the spare buffer, where the
// search left it; the dataset does not move.
TVariant TKDBDataSet::Lookup(std::string_view keyFields, const TVariant& keyValues, std::string_view resultFields) {
  if (LocateRecord(keyFields, keyValues, 0) < 0) return TVariant::Null();
  const std::vector<TField*> fields = GetFieldList(resultFields);
  struct TRestore {
    TKDBDataSet& DataSet;
    TDataSetState State;
    TRecordBuffer CalcBuffer;
    ~TRestore() {
      DataSet.FCalcBuffer = CalcBuffer;
      DataSet.RestoreState(State);
    }
  } restore{*this, SetTempState(dsCalcFields), FCalcBuffer};
  FCalcBuffer = TempBuffer();
  return FieldValues(fields);
}
