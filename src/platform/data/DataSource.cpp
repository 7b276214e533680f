/*
 * Implements the data source, which relays a dataset's events to the data links bound to it and
 * raises its own OnDataChange, OnStateChange and OnUpdateData events. The dataset calls DataEvent,
 * and that call reaches each link through NotifyLinks. FState is a cached copy of the dataset's
 * state, refreshed by UpdateState whenever the dataset, the Enabled flag or the dataset's state
 * changes.
 */
#include "platform/data/DataSource.h"

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"

// Each pass expects the link's SetDataSource(nullptr) to take it out of FDataLinks; otherwise this
// loop would not end.
TDataSource::~TDataSource() {
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  // Rebinding the same dataset would register this source twice and send a needless state
  // notification.
  if (dataSet == FDataSet) return;
  if (FDataSet) FDataSet->RemoveDataSource(this);
  FDataSet = dataSet;
  if (FDataSet) FDataSet->AddDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
  FEnabled = enabled;
  UpdateState();
}

void TDataSource::Edit() {
  // FState is dsBrowse only while a dataset is bound and enabled, so FDataSet is never null here.
  if (AutoEdit && FState == dsBrowse) FDataSet->Edit();
}

void TDataSource::UpdateState() {
  const TDataSetState state = FEnabled && FDataSet ? FDataSet->State() : dsInactive;
  if (state == FState) return;
  FState = state;
  NotifyLinks(deUpdateState, nullptr, 0);
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int distance) {
  const std::vector<TDataLink*> links = FDataLinks;  // a handler may unbind a control
  for (TDataLink* link : links) link->DataEvent(event, field, distance);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int distance) {
  // State changes are handled even while inactive, because they are how this source leaves
  // dsInactive.
  if (event == deUpdateState) return UpdateState();
  // While disabled or unbound, every other event is dropped before it reaches the links or the
  // handlers.
  if (FState == dsInactive) return;
  NotifyLinks(event, field, distance);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (OnDataChange) OnDataChange(*this, field);
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // These events concern the whole dataset, so the handler gets a null field.
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default: break;
  }
}
