#pragma once
// The data grid: a read-only table view of the records of a data source, with column titles,
// a row indicator before the current record, resizable columns and grid lines. It shows as
// many records as fit its height and reads only those (TDataSetModel); the current record is
// the highlighted row. The user moves the dataset: clicking a row, the arrow and page keys,
// Ctrl+Home/Ctrl+End, the wheel and the scroll bar (which shows the position by record
// number). Enter and Esc are left to the window.

#include <QTableView>
#include <vector>

#include "platform/ui/DataSetModel.h"

class TDBGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return FModel.DataSource(); }
  void SetDataSource(TDataSource* source) { FModel.SetDataSource(source); }
  const std::vector<TGridColumn>& Columns() const { return FModel.Columns(); }
  void SetColumns(std::vector<TGridColumn> columns);
  void SetColumnVisible(int column, bool visible);
  TDataSetModel& Model() { return FModel; }
  const TDataSetModel& Model() const { return FModel; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

 private:
  // Runs a move of the dataset; an error goes to the application's error dialog.
  template <typename Move>
  void MoveDataSet(Move&& move);
  void FitRows();
  void FollowActiveRow(int row);
  void SyncScrollBar();
  void ScrollBarAction(int action);

  TDataSetModel FModel;
};
