/*
 * Paints a list of text lines, each after a box that turns ticked and the text bold when the line
 * is done. Every line is one height, measured with the bold font, so LineRect depends only on the
 * index; SetDone repaints just that strip, while SetLines also asks for a new layout.
 */
#include "platform/ui/ChecklistLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

// Pixels between the mark's column and the text, and again after the widest text in sizeHint.
constexpr int Spacing = 4;

}  // namespace

TChecklistLabel::TChecklistLabel(QWidget* parent) : QWidget(parent) {}

void TChecklistLabel::SetLines(const QStringList& texts) {
  FLines.clear();
  for (const QString& text : texts) FLines.push_back({text, false});
  // The line count and the widest line feed sizeHint, so the layout must ask again.
  updateGeometry();
  update();
}

void TChecklistLabel::SetDone(int index, bool done) {
  // at() throws std::out_of_range for a bad index before anything changes.
  TLine& line = FLines.at(static_cast<size_t>(index));
  if (line.Done == done) return;
  line.Done = done;
  update(LineRect(index));
}

QFont TChecklistLabel::LineFont(bool done) const {
  QFont lineFont = font();
  lineFont.setBold(done);
  return lineFont;
}

// Bold metrics for every line, so a line turning bold neither grows nor moves the lines below it.
int TChecklistLabel::LineHeight() const { return QFontMetrics(LineFont(true)).height() + 2; }

QRect TChecklistLabel::LineRect(int index) const { return {0, index * LineHeight(), width(), LineHeight()}; }

QSize TChecklistLabel::sizeHint() const {
  const QFontMetrics metrics(LineFont(true));
  int textWidth = 0;
  for (const TLine& line : FLines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line.Text));
  // Width: a mark column one line height wide, Spacing, the widest text measured bold, Spacing;
  // height is lines × line height, zero with no lines.
  return {LineHeight() + Spacing + textWidth + Spacing, LineHeight() * Count()};
}

void TChecklistLabel::DrawMark(QPainter& painter, const QRect& box, bool done) const {
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
  painter.setBrush(Qt::white);
  painter.drawRect(box);
  if (!done) return;
  QPainterPath tick;
  // Tick points are fractions of the box: in a 12 px box it runs from (2.4, 6) to (5.04, 9) to
  // (9.84, 2.64).
  tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.5);
  tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.75);
  tick.lineTo(box.left() + box.width() * 0.82, box.top() + box.height() * 0.22);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 128, 0), std::max(2, box.width() / 5)));
  painter.drawPath(tick);
}

void TChecklistLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int height = LineHeight();
  for (int i = 0; i < Count(); ++i) {
    const TLine& line = FLines[static_cast<size_t>(i)];
    const QRect rect = LineRect(i);
    // A square box 5 px smaller than the line, 1 px in from the left and 2 px down: line height 18
    // gives a 13 px box.
    DrawMark(painter, QRect(rect.left() + 1, rect.top() + 2, height - 5, height - 5), line.Done);
    painter.setFont(LineFont(line.Done));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect.adjusted(height + Spacing, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, line.Text);
  }
}
