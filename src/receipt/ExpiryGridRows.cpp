/*
 * Gives the receipt grid's model an answer for each row's background and tooltip, worked out from
 * the date fields of the data set's current record. A delegate then repaints rows that got a
 * background in fixed colours. The day is asked for on every answer, and rows without a state keep
 * the style's look.
 */
#include "receipt/ExpiryGridRows.h"

#include <QBrush>
#include <cmath>

#include "platform/data/DataSet.h"
#include "platform/ui/DBGrid.h"
#include "receipt/ExpiryState.h"

namespace {

const QColor KExpiredColour(0xF6, 0xC6, 0xC6);
const QColor KWarningColour(0xFB, 0xE2, 0xA8);
const QColor KDarkText(0x1E, 0x1E, 0x1E);

// A field of the row by its day; nothing for NULL or a field the table lacks.
std::optional<int32_t> Day(const TDataSet& dataSet, const char* fieldName) {
  const TField* field = dataSet.FindField(fieldName);
  if (!field || field->IsNull()) return std::nullopt;
  // floor drops the time of day: 41435.75 becomes day 41435. Unlike truncation, floor also rounds
  // negative values down.
  return static_cast<int32_t>(std::floor(field->AsDateTime()));
}

TExpiryDates RowDates(const TDataSet& dataSet) {
  return {Day(dataSet, "DS"), Day(dataSet, "DMT"), Day(dataSet, "EXDS"), Day(dataSet, "EXDMT")};
}

QVariant RowAnswer(const TDataSet& dataSet, int32_t today, int role) {
  const TExpiryDates dates = RowDates(dataSet);
  if (role == Qt::ToolTipRole) {
    const std::string text = DeliveryStateText(dates, today);
    // An empty state text gives an empty QVariant, so the row shows no tooltip.
    return text.empty() ? QVariant() : QVariant(QString::fromStdString(text));
  }
  // A row whose state cannot be told is treated like Within, gets no brush and keeps the style's
  // background.
  switch (DeliveryState(dates, today).value_or(TExpiryGroup::Within)) {
    case TExpiryGroup::Expired: return QBrush(KExpiredColour);
    case TExpiryGroup::Warning: return QBrush(KWarningColour);
    case TExpiryGroup::Within: break;
  }
  return {};
}

}  // namespace

TRowColours MarkedRowColours(const QColor& state, bool selected) {
  // darker(130) divides the colour's brightness by 1.3, giving the deeper shade for the current
  // row.
  return {selected ? state.darker(130) : state, KDarkText};
}

void TExpiryRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // Rows the model gave no brush are unmarked, and their style colours are left alone.
  if (option->backgroundBrush.style() == Qt::NoBrush) return;
  const TRowColours colours =
      MarkedRowColours(option->backgroundBrush.color(), option->state.testFlag(QStyle::State_Selected));
  option->backgroundBrush = colours.Background;
  // Both the active and the inactive groups are set, so a row keeps its colours when the window
  // loses focus. Highlight takes the state background, so the selected row still shows its state.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    option->palette.setColor(group, QPalette::Text, colours.Text);
    option->palette.setColor(group, QPalette::Highlight, colours.Background);
    option->palette.setColor(group, QPalette::HighlightedText, colours.Text);
  }
}

void MarkExpiryRows(TDBGrid& grid, std::function<int32_t()> today) {
  TDataSetModel& model = grid.Model();
  // today is called on every answer, so rows painted after midnight use the new day.
  model.SetRowRoles({Qt::BackgroundRole, Qt::ToolTipRole}, [&model, today = std::move(today)](int role) {
    return RowAnswer(*model.DataSet(), today(), role);
  });
  // The delegate's QObject parent is the grid, which deletes it with itself.
  grid.setItemDelegate(new TExpiryRowDelegate(&grid));
}
