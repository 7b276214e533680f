// Searching: key matching for Locate and Lookup, and FindFirst/FindNext/FindPrior/FindLast.

#include "platform/data/DataSet.h"
#include "platform/data/ExceptionReporter.h"
#include "platform/data/VariantConvert.h"
#include "platform/locale/Collation.h"

namespace {

// These types are compared as text by TextMatches; the others go through the typed comparison in
// FieldMatches.
bool IsTextField(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo: return true;
    default: return false;
  }
}

bool TextMatches(const std::string& text, const std::string& key, TLocateOptions options) {
  // For a case-insensitive search both sides are upper-cased. A partial key matches as a prefix of
  // the field text, and otherwise the whole text must be equal.
  const bool ignoreCase = options & loCaseInsensitive;
  const std::string value = ignoreCase ? AnsiUpperCase(text) : text;
  const std::string wanted = ignoreCase ? AnsiUpperCase(key) : key;
  return (options & loPartialKey) ? value.starts_with(wanted) : value == wanted;
}

// An empty text is no value: it finds the records without one, and as a partial key every record.
bool FieldMatches(const TField& field, const TVariant& key, TLocateOptions options) {
  const bool partial = options & loPartialKey;
  // A null or empty key finds only null fields.
  if (key.IsEmptyOrNull()) return field.IsNull();
  if (VarIsStr(key) && VarToStr(key).empty()) return partial || field.IsNull();
  if (field.IsNull()) return false;
  // A partial string key also makes a non-text field compare as text. For example, an integer
  // field holding 123 matches the partial key "12".
  if (IsTextField(field.DataType()) || (partial && VarIsStr(key)))
    return TextMatches(field.AsString(), VarToStr(key), options);
  switch (field.DataType()) {
    case ftBoolean: return field.AsBoolean() == VarToBool(key);
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return field.AsDateTime() == VarToDateTime(key);
    // Any other type compares as a floating-point number.
    default: return static_cast<long double>(field.AsFloat()) == VarToFloat(key);
  }
}

}  // namespace

TVariant::TArray TDataSet::KeyValueList(const std::vector<TField*>& fields, const TVariant& keyValues) {
  // A single value is wrapped in a one-item array so that one field can be searched with a plain
  // key. A count that differs from the field count is an error that names both counts.
  TVariant::TArray values = keyValues.IsArray() ? keyValues.Items() : TVariant::TArray{keyValues};
  if (values.size() != fields.size())
    DatabaseError(SKeyCountMismatch, {std::to_string(fields.size()), std::to_string(values.size())});
  return values;
}

bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const TVariant::TArray& keyValues,
                             TLocateOptions options) {
  // Every field must match its key at the same index; the first mismatch ends the check.
  for (size_t i = 0; i < fields.size(); ++i)
    if (!FieldMatches(*fields[i], keyValues[i], options)) return false;
  return true;
}

// The base dataset finds nothing.
bool TDataSet::Locate(std::string_view, const TVariant&, TLocateOptions) { return false; }

TVariant TDataSet::Lookup(std::string_view, const TVariant&, std::string_view) { return TVariant::Null(); }

void TDataSet::InternalHandleException() { ReportException(); }

bool TDataSet::FilterRecordAccepted(TRecordBuffer buffer) {
  if (!FFiltered || !FOnFilterRecord) return true;
  // The handler sees the record through the filter buffer. If it throws, the exception is reported
  // and the record keeps whatever accept value was set at that point.
  return WithFilterBuffer(buffer, [this] {
    bool accept = true;
    try {
      FOnFilterRecord(*this, accept);
    } catch (...) {
      InternalHandleException();
    }
    return accept;
  });
}

// Steps through the records the filter text accepts, also while Filtered is off.
bool TDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  Run(BeforeScroll, *this);
  FFound = false;
  // The cursor is first put on the active record, so that the next or prior record is counted from
  // there.
  UpdateCursorPos();
  CursorPosChanged();
  const bool temporaryFilter = !FFiltered;
  // Switching the filter on for the search is what applies the filter text while Filtered is off.
  // It is switched off again on both paths.
  if (temporaryFilter) SetFiltersActive(true);
  bool fetched = false;
  try {
    if (restart) goForward ? InternalFirst() : InternalLast();
    // The record is read into the spare buffer, so when nothing is found the visible buffers and
    // the current record do not change.
    fetched = GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, true) == grOK;
  } catch (...) {
    if (temporaryFilter) SetFiltersActive(false);
    throw;
  }
  if (temporaryFilter) SetFiltersActive(false);
  if (fetched) {
    // Only a found record changes the current record and fires AfterScroll.
    Resync(rmExact | rmCenter);
    FFound = true;
    Run(AfterScroll, *this);
  }
  return FFound;
}
