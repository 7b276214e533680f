/*
 * Exposes a data link's window of record buffers as a table model. The private TGridDataLink
 * forwards dataset notifications. Opening, whole-set changes, scrolling and layout go to Refresh,
 * which resets the model when the row count changed and otherwise repaints every row. Field and
 * editing changes go to RecordChanged, which repaints only the current row. Cells are never
 * stored: data and CellText use ReadRow to point the link's active record at the asked row, read
 * the field, and switch back.
 */
#include "platform/ui/DataSetModel.h"

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/locale/ShownText.h"

class TDataSetModel::TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TDataSetModel& model) : FModel(model) {}

 protected:
  // Each of these may change which records are in the window, so the whole model is refreshed.
  void ActiveChanged() override { FModel.Refresh(); }
  void DataSetChanged() override { FModel.Refresh(); }
  void DataSetScrolled(int) override { FModel.Refresh(); }
  void LayoutChanged() override { FModel.Refresh(); }
  // Only the current record's content or state changed.
  void RecordChanged(TField*) override { FModel.RecordChanged(); }
  void EditingChanged() override { FModel.RecordChanged(); }

 private:
  TDataSetModel& FModel;
};

// The link holds a reference back to this model, so it is created here, once the model exists.
TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent), FLink(std::make_unique<TGridDataLink>(*this)) {}

// Defined here, where TGridDataLink is complete, as std::unique_ptr needs for its deleter.
TDataSetModel::~TDataSetModel() = default;

TDataSource* TDataSetModel::DataSource() const { return FLink->DataSource(); }
void TDataSetModel::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
  // Brings the row count in line with the new source, which is 0 without one.
  Refresh();
}
TDataSet* TDataSetModel::DataSet() const { return FLink->DataSet(); }

void TDataSetModel::SetColumns(std::vector<TGridColumn> columns) {
  beginResetModel();
  FColumns = std::move(columns);
  endResetModel();
}

int TDataSetModel::RowCapacity() const { return FLink->BufferCount(); }

void TDataSetModel::SetRowCapacity(int rows) {
  FLink->SetBufferCount(rows);
  Refresh();  // the dataset fills the new buffers without telling its links
}

// The active record is an index within the window, 0..RecordCount-1; -1 when the link is inactive
// or the window is empty.
int TDataSetModel::ActiveRow() const { return FLink->Active() && FLink->RecordCount() > 0 ? FLink->ActiveRecord() : -1; }

void TDataSetModel::MoveToRow(int row) {
  const int active = ActiveRow();
  // Moves by the offset from the current row: with row 2 current, clicking row 5 does MoveBy(3).
  // Clicking the current row, or below the last buffered record, does nothing.
  if (active >= 0 && row >= 0 && row < FLink->RecordCount() && row != active) DataSet()->MoveBy(row - active);
}

// A flat table: no index has children.
int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(FColumns.size()); }

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  // Without ItemIsEditable, no cell can be edited in the view.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Runs Read with the row's record buffer current: the link points the dataset's fields at the
// row's buffer for the moment of the read.
template <typename TRead>
auto TDataSetModel::ReadRow(int row, TRead read) const {
  const int active = FLink->ActiveRecord();
  FLink->SetActiveRecord(row);
  // The destructor puts the active record back even when the read throws, so the link's record is
  // always restored.
  struct TRestore {
    TDataLink& Link;
    int Active;
    ~TRestore() { Link.SetActiveRecord(Active); }
  } restore{*FLink, active};
  return read();
}

void TDataSetModel::SetRowRoles(QList<int> roles, TRowAnswer answer) {
  FRowRoles = std::move(roles);
  FRowAnswer = std::move(answer);
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  // Rows past the link's current record count answer nothing, even if the view still knows of more
  // rows.
  if (!index.isValid() || index.row() >= FLink->RecordCount()) return {};
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  // Only roles registered with SetRowRoles reach the answer, and it is read with the row's buffer
  // current.
  if (FRowAnswer && FRowRoles.contains(role)) return ReadRow(index.row(), [&] { return FRowAnswer(role); });
  return {};
}

QString TDataSetModel::CellText(int row, int column) const {
  // The field is looked up by name on each read; a column whose field the dataset lacks shows an
  // empty cell.
  TField* field = DataSet()->FindField(FColumns[static_cast<size_t>(column)].FieldName);
  if (!field) return {};
  // A value typed with a line break or pasted with an escape sequence shows them escaped.
  return ReadRow(row, [field] { return QString::fromStdString(ShownText(field->DisplayText())); });
}

// The row indicator: the current record, marked by what is being done with it.
QString TDataSetModel::Indicator() const {
  // No data source counts as inactive, which shows the plain current-record marker.
  switch (FLink->DataSource() ? FLink->DataSource()->State() : dsInactive) {
    case dsEdit: return QStringLiteral("I");
    case dsInsert: return QStringLiteral("*");
    default: return QStringLiteral("\u25B6");
  }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Only the current row's header shows an indicator; every other row shows an empty string.
  if (orientation == Qt::Vertical) return section == ActiveRow() ? Indicator() : QString();
  if (section < 0 || section >= columnCount()) return {};
  const TGridColumn& column = FColumns[static_cast<size_t>(section)];
  // The column's own title wins, then the field's display label, then the bare field name when
  // there is no dataset or no such field.
  if (!column.Title.isEmpty()) return column.Title;
  const TField* field = DataSet() ? DataSet()->FindField(column.FieldName) : nullptr;
  return QString::fromStdString(field ? field->DisplayLabel() : column.FieldName);
}

void TDataSetModel::Refresh() {
  const int rows = FLink->RecordCount();
  // A change in row count needs a reset. With the same count the records may have shifted through
  // the window, so every cell and row header is repainted.
  if (rows != FRows) {
    beginResetModel();
    FRows = rows;
    endResetModel();
  } else if (rows > 0 && columnCount() > 0) {
    emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, rows - 1);
  }
  // Emitted after every refresh, changed or not, so the view re-follows the current record.
  emit ActiveRowChanged(ActiveRow());
}

void TDataSetModel::RecordChanged() {
  const int row = ActiveRow();
  // An active row the view does not know of falls back to a full Refresh.
  if (row < 0 || row >= FRows || columnCount() == 0) return Refresh();
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  emit headerDataChanged(Qt::Vertical, row, row);
}
