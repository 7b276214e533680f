#pragma once
// The data source: the connection between one dataset and the data links of the controls
// bound to it. It passes the dataset's notifications to its links and raises its own events.

#include <functional>
#include <vector>

#include "platform/data/DataSetTypes.h"

class TDataLink;

class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  // Whether a link's Edit may move the dataset into the edit state.
  bool AutoEdit = true;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // The dataset's state; inactive without a dataset or while disabled.
  TDataSetState State() const { return FState; }
  // Starts editing when AutoEdit is on and the dataset is browsing.
  void Edit();

  std::function<void(TDataSource&, TField*)> OnDataChange;  // the field, or null for the record
  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, TField* field, int distance);
  void UpdateState();
  void NotifyLinks(TDataEvent event, TField* field, int distance);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FState = dsInactive;
  std::vector<TDataLink*> FDataLinks;
};
