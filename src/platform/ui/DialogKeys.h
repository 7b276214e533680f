#pragma once
// Enter and Esc of a window, for the keys its controls leave alone: Enter presses the button
// that has the focus or, when no button has it, the first enabled of the default buttons; Esc
// presses the cancel button (when it is enabled).

#include <QObject>
#include <vector>

class QAbstractButton;
class QWidget;

class TDialogKeys : public QObject {
 public:
  explicit TDialogKeys(QWidget* window);

  void SetDefaultButtons(std::vector<QAbstractButton*> buttons) { FDefaultButtons = std::move(buttons); }
  void SetCancelButton(QAbstractButton* button) { FCancelButton = button; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* EnterButton() const;

  QWidget* FWindow;
  std::vector<QAbstractButton*> FDefaultButtons;
  QAbstractButton* FCancelButton = nullptr;
};
