#pragma once
// The grid's model: the records in a data link's window of the dataset's record buffers, one
// row per buffered record, one column per grid column. Nothing is copied: a cell is read from
// its record buffer through the field when the view asks for it, and the view asks only for the
// rows it paints. The window holds RowCapacity records (the rows the grid can show); moving
// the dataset moves the window. A cell shows its field's display text with the control
// characters escaped (ShownText.h): the grid is no way to send a value's escape sequence or line
// break to the screen.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSource;
class TDataSet;

struct TGridColumn {
  std::string FieldName;
  QString Title;  // the field's display label when empty
  int Width = 64;
  bool Visible = true;
};

class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  const std::vector<TGridColumn>& Columns() const { return FColumns; }
  void SetColumns(std::vector<TGridColumn> columns);
  int RowCapacity() const;
  void SetRowCapacity(int rows);
  // The current record's row; -1 without records.
  int ActiveRow() const;
  // Makes the record of a row current (the dataset moves to it).
  void MoveToRow(int row);
  // What a row answers for Roles besides its texts (its colour, its tooltip): Answer runs with
  // the dataset's fields reading the row's record buffer, for the rows the view paints only.
  using TRowAnswer = std::function<QVariant(int role)>;
  void SetRowRoles(QList<int> roles, TRowAnswer answer);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The records shown or the current one changed.
  void ActiveRowChanged(int row);

 private:
  class TGridDataLink;

  QString CellText(int row, int column) const;
  template <typename TRead>
  auto ReadRow(int row, TRead read) const;
  QString Indicator() const;
  void Refresh();
  void RecordChanged();

  std::unique_ptr<TGridDataLink> FLink;
  std::vector<TGridColumn> FColumns;
  int FRows = 0;  // the rows the view was last told of
  QList<int> FRowRoles;
  TRowAnswer FRowAnswer;
};
