/*
 * Connects a QTableView to a TDataSetModel so that the view never scrolls its own rows. Every
 * navigation input (clicks, keys, wheel, scroll bar actions) becomes a move of the dataset through
 * MoveDataSet, and the model's window of record buffers follows that move. The model reports the
 * current row through ActiveRowChanged. FollowActiveRow turns that row into the view's current
 * index and selection, then SyncScrollBar places the bar. FitRows sizes the model's window from
 * the viewport height on each resize, so the records read match the rows shown.
 */
#include "platform/ui/DBGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/data/DataSet.h"
#include "platform/ui/MessageBoxes.h"

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
  // The model is a member, so the view and its model share one lifetime.
  setModel(&FModel);
  // No edit triggers, and one whole row selected at a time, to match the dataset's single current
  // record.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Auto-scroll is off because the rows must not scroll inside the view when a drag nears an edge;
  // only the dataset moves.
  setAutoScroll(false);
  setShowGrid(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // The bar stays visible even when every row fits, since it shows the dataset's position and not
  // the view's.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Wide enough for the row indicator glyph drawn in the vertical header.
  verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("MM")));
  verticalHeader()->setSectionsClickable(false);
  connect(&FModel, &TDataSetModel::ActiveRowChanged, this, &TDBGrid::FollowActiveRow);
  // actionTriggered rather than valueChanged: each user action on the bar maps to one dataset
  // move, and SyncScrollBar then sets the bar's value itself.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TDBGrid::ScrollBarAction);
}

void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
  // The model reset clears the column layout and the current index, so widths, hidden flags and
  // the current row are applied again after it.
  FModel.SetColumns(std::move(columns));
  for (int i = 0; i < static_cast<int>(Columns().size()); ++i) {
    setColumnWidth(i, Columns()[static_cast<size_t>(i)].Width);
    setColumnHidden(i, !Columns()[static_cast<size_t>(i)].Visible);
  }
  FollowActiveRow(FModel.ActiveRow());
}

// The column index is the index into Columns().
void TDBGrid::SetColumnVisible(int column, bool visible) { setColumnHidden(column, !visible); }

template <typename Move>
void TDBGrid::MoveDataSet(Move&& move) {
  TDataSet* dataSet = FModel.DataSet();
  // Without a dataset, or with a closed one, the move is skipped silently.
  if (!dataSet || !dataSet->Active()) return;
  try {
    move(*dataSet);
  } catch (...) {
    // Catching everything keeps an exception from leaving a Qt event handler.
    ApplicationHandleException();
  }
}

// As many rows as fit the viewport whole.
void TDBGrid::FitRows() {
  // The max(1, ...) guards the division. Example: a viewport 200 px high with 30 px rows gives 6
  // rows; a 10 px viewport gives max(1, 0) = 1.
  const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
  FModel.SetRowCapacity(std::max(1, viewport()->height() / rowHeight));
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  // The base handler runs first so the viewport already has its new height when FitRows reads it.
  QTableView::resizeEvent(event);
  FitRows();
}

void TDBGrid::FollowActiveRow(int row) {
  if (row >= 0) {
    // Keeps the column the user was in; with no current index the column is -1, which is clamped
    // to 0.
    const int column = std::max(0, currentIndex().column());
    selectionModel()->setCurrentIndex(FModel.index(row, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    // No records: nothing is current, so nothing is selected.
    selectionModel()->clear();
  }
  SyncScrollBar();
}

// The scroll bar shows where the current record stands: by record number when the dataset
// knows it cheaply, else at the top, the middle or the bottom.
void TDBGrid::SyncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  // Blocks the bar's signals while its range and value are set here, so these changes reach no
  // listeners.
  const QSignalBlocker blocker(bar);
  TDataSet* dataSet = FModel.DataSet();
  if (!dataSet || !dataSet->Active() || dataSet->IsEmpty()) {
    bar->setRange(0, 0);
    return;
  }
  // RecordCount is asked only of a sequenced dataset. An unsequenced one takes the three-position
  // branch below.
  const int count = dataSet->IsSequenced() ? dataSet->RecordCount() : 0;
  const int recNo = count > 0 ? dataSet->RecNo() : 0;
  if (count > 0 && recNo > 0) {
    // Example: 2000 records with RecNo 5 gives range 0..1999 and value 4. The page step equals the
    // window size, so the handle spans the rows shown.
    bar->setRange(0, count - 1);
    bar->setPageStep(FModel.RowCapacity());
    bar->setValue(recNo - 1);
  } else {
    // Three positions: 0 at Bof, 2 at Eof, 1 anywhere between.
    bar->setRange(0, 2);
    bar->setPageStep(1);
    bar->setValue(dataSet->Bof() ? 0 : dataSet->Eof() ? 2 : 1);
  }
}

void TDBGrid::updateGeometries() {
  // The base call resizes the bar for the view's few rows, so SyncScrollBar must run after it.
  QTableView::updateGeometries();
  SyncScrollBar();  // the view set the bar for its few rows
}

// The rows never scroll inside the view; the scroll bar moves the dataset instead.
void TDBGrid::scrollContentsBy(int dx, int) { QTableView::scrollContentsBy(dx, 0); }

void TDBGrid::ScrollBarAction(int action) {
  // The slider position is read before the move. When actionTriggered fires, the slider position
  // has already taken the action but the value has not, so a drag to 99 asks for record 100.
  const int page = FModel.RowCapacity();
  const int position = verticalScrollBar()->sliderPosition();
  MoveDataSet([&](TDataSet& dataSet) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: dataSet.Next(); break;
      case QAbstractSlider::SliderSingleStepSub: dataSet.Prior(); break;
      case QAbstractSlider::SliderPageStepAdd: dataSet.MoveBy(page); break;
      case QAbstractSlider::SliderPageStepSub: dataSet.MoveBy(-page); break;
      case QAbstractSlider::SliderToMinimum: dataSet.First(); break;
      case QAbstractSlider::SliderToMaximum: dataSet.Last(); break;
      case QAbstractSlider::SliderMove:
        // Dragging moves only a dataset that knows its record numbers; otherwise the drag does
        // nothing and the bar snaps back below.
        if (dataSet.IsSequenced() && dataSet.RecordCount() > 0 && dataSet.RecNo() > 0) dataSet.SetRecNo(position + 1);
        break;
      default: break;
    }
  });
  // Runs even when the move failed or did nothing, to undo the slider's own movement.
  SyncScrollBar();
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
  // The index is taken before the base handler, which may change the current index.
  const QModelIndex index = indexAt(event->position().toPoint());
  QTableView::mousePressEvent(event);
  // MoveDataSet adds the active-dataset check and the error handling; MoveToRow moves by the
  // offset from the current row.
  if (index.isValid()) MoveDataSet([&](TDataSet&) { FModel.MoveToRow(index.row()); });
  // Puts the highlight back on the dataset's current row, whatever the base press selected.
  FollowActiveRow(FModel.ActiveRow());
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  const int page = FModel.RowCapacity();
  const bool control = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    // These keys are consumed even without an active dataset; they never reach the base handler.
    case Qt::Key_Up: return MoveDataSet([](TDataSet& dataSet) { dataSet.Prior(); });
    case Qt::Key_Down: return MoveDataSet([](TDataSet& dataSet) { dataSet.Next(); });
    case Qt::Key_PageUp: return MoveDataSet([page](TDataSet& dataSet) { dataSet.MoveBy(-page); });
    case Qt::Key_PageDown: return MoveDataSet([page](TDataSet& dataSet) { dataSet.MoveBy(page); });
    case Qt::Key_Home:
      if (control) return MoveDataSet([](TDataSet& dataSet) { dataSet.First(); });
      // Home and End without Ctrl fall through to the base view.
      break;
    case Qt::Key_End:
      if (control) return MoveDataSet([](TDataSet& dataSet) { dataSet.Last(); });
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Ignored, so the key propagates to the parent widget.
    case Qt::Key_Escape: return event->ignore();
    default: break;
  }
  QTableView::keyPressEvent(event);
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
  // 120 units per wheel notch. Smaller deltas give 0 steps and are dropped. Example: +240 gives 2
  // steps and MoveBy(-6), three records per notch, with wheeling up moving back.
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) MoveDataSet([steps](TDataSet& dataSet) { dataSet.MoveBy(-3 * steps); });
  // Always accepted, so the wheel never scrolls an enclosing widget.
  event->accept();
}
