#pragma once
// The receipt grid's rows marked by the state of their delivery (ExpiryState.h): an expired
// delivery on a light red background, one whose warning has come on a light amber one, the
// others as the style paints them; each row's tooltip says the state and the days left. The
// grid's model answers for the rows it paints only, from the dates in their record buffers.

#include <QColor>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>

class TDBGrid;

// The colours of a marked row: its background and its text, whatever the palette of the style
// in use, selected or not. The text is dark on the light state colours (a dark style's text is
// light); the current row takes a deeper shade of its state instead of the style's selection
// colour, so that it still shows the state.
struct TRowColours {
  QColor Background;
  QColor Text;
};
TRowColours MarkedRowColours(const QColor& state, bool selected);

// Paints the cells of a marked row in MarkedRowColours.
class TExpiryRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Marks the rows of a grid over the receipt table by the state on the day Today returns.
void MarkExpiryRows(TDBGrid& grid, std::function<int32_t()> today);
