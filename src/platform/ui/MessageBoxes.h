#pragma once
// Message boxes and the application's error dialog, behind one interface that the window
// reaches through MessageBoxes(). The default shows QMessageBox dialogs; a test installs a
// TRecordingMessageBoxes that records every message and answers questions from a queue.

#include <QString>
#include <deque>
#include <vector>

enum TMsgDlgButton { mbYes, mbNo, mbOK, mbCancel };

class TMessageBoxes {
 public:
  virtual ~TMessageBoxes() = default;
  // A message with an "OK" button; returns when the user has closed it.
  virtual void ShowMessage(const QString& text) = 0;
  // A question with the given buttons ("Ano", "Ne", "OK", "Zrušit"); the button pressed, or
  // mbCancel (mbNo without a cancel button) when the box is closed otherwise.
  virtual TMsgDlgButton Ask(const QString& text, const std::vector<TMsgDlgButton>& buttons) = 0;
  // The application's error dialog for an error that reached it: shows the error's message.
  virtual void ShowException(const QString& message) = 0;
};

class TQtMessageBoxes : public TMessageBoxes {
 public:
  void ShowMessage(const QString& text) override;
  TMsgDlgButton Ask(const QString& text, const std::vector<TMsgDlgButton>& buttons) override;
  void ShowException(const QString& message) override;
};

class TRecordingMessageBoxes : public TMessageBoxes {
 public:
  enum TKind { mkMessage, mkQuestion, mkException };
  struct TMessage {
    TKind Kind;
    QString Text;
  };

  void ShowMessage(const QString& text) override { Messages.push_back({mkMessage, text}); }
  // Answers the next of Answers; a question nobody expected raises std::logic_error.
  TMsgDlgButton Ask(const QString& text, const std::vector<TMsgDlgButton>& buttons) override;
  void ShowException(const QString& message) override { Messages.push_back({mkException, message}); }

  // The texts of the recorded messages of one kind, in order.
  std::vector<QString> Texts(TKind kind) const;

  std::vector<TMessage> Messages;
  std::deque<TMsgDlgButton> Answers;
};

// The message boxes in force.
TMessageBoxes& MessageBoxes();
// Puts boxes in force (null: the QMessageBox ones) and returns the ones that were.
TMessageBoxes* SetMessageBoxes(TMessageBoxes* boxes);

// Puts boxes in force for the life of the object.
class TMessageBoxesScope {
 public:
  explicit TMessageBoxesScope(TMessageBoxes& boxes) : FPrevious(SetMessageBoxes(&boxes)) {}
  ~TMessageBoxesScope() { SetMessageBoxes(FPrevious); }
  TMessageBoxesScope(const TMessageBoxesScope&) = delete;
  TMessageBoxesScope& operator=(const TMessageBoxesScope&) = delete;

 private:
  TMessageBoxes* FPrevious;
};

// Inside a catch block: shows the exception being handled in the application's error dialog.
// Control handlers call it for errors that must not leave the event loop.
void ApplicationHandleException();
