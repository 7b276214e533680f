#pragma once
// The checklist label: lines of text, each with a mark before it, in one of two looks: not
// done (an empty box, regular font) or done (a ticked box, bold). Lines are addressed by index
// from 0; all start not done.

#include <QStringList>
#include <QWidget>
#include <vector>

class TChecklistLabel : public QWidget {
  Q_OBJECT

 public:
  explicit TChecklistLabel(QWidget* parent = nullptr);

  int Count() const { return static_cast<int>(FLines.size()); }
  // Replaces the lines; all are not done.
  void SetLines(const QStringList& texts);
  QString LineText(int index) const { return FLines.at(static_cast<size_t>(index)).Text; }
  bool Done(int index) const { return FLines.at(static_cast<size_t>(index)).Done; }
  void SetDone(int index, bool done);
  // Where a line is drawn.
  QRect LineRect(int index) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct TLine {
    QString Text;
    bool Done = false;
  };
  int LineHeight() const;
  QFont LineFont(bool done) const;
  void DrawMark(class QPainter& painter, const QRect& box, bool done) const;

  std::vector<TLine> FLines;
};
