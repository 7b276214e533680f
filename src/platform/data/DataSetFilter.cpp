// Filter text, filter options, Filtered and OnFilterRecord: each change ends a pending edit
// and, while filtered, puts the new filter in force and moves to the first visible record.

#include "platform/data/DataSet.h"

void TDataSet::SetFiltersActive(bool active) {
  if (active) ActivateFilters();
  else DeactivateFilters();
  FFiltersActive = active;
}

void TDataSet::SetFilterData(const std::string& text, TFilterOptions options) {
  if (FActive) CheckBrowseMode();
  FFilterText = text;
  FFilterOptions = options;
  if (FActive && FFiltered) {
    SetFiltersActive(true);
    First();
  }
}

// Moves to the first record also when the flag does not change.
void TDataSet::SetFiltered(bool value) {
  if (!FActive) {
    FFiltered = value;
    return;
  }
  CheckBrowseMode();
  if (FFiltered != value) {
    SetFiltersActive(value);
    FFiltered = value;
  }
  First();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (!FActive) {
    FOnFilterRecord = std::move(handler);
    return;
  }
  CheckBrowseMode();
  const bool assignmentChanges = static_cast<bool>(FOnFilterRecord) != static_cast<bool>(handler);
  FOnFilterRecord = std::move(handler);
  if (assignmentChanges) SetFiltersActive(FFiltered);
  if (FFiltered) First();
}
