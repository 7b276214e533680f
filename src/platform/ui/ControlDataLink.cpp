/*
 * Turns TFieldDataLink's callbacks into the control's hooks: a data change calls Show, an active
 * or editing change refreshes read-only, an update request calls Write. FShowing tells the
 * control's own changes made during Show apart from real ones, and the event filter lets
 * StartsChange begin editing.
 */
#include "platform/ui/ControlDataLink.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "platform/ui/MessageBoxes.h"

TControlDataLink::TControlDataLink(QWidget* control, THooks hooks) : FControl(control), FHooks(std::move(hooks)) {
  FLink.OnDataChange = [this] { Show(); };
  FLink.OnActiveChange = [this] { UpdateReadOnly(); };
  FLink.OnEditingChange = [this] { UpdateReadOnly(); };
  FLink.OnUpdateData = [this] {
    // Without a Write hook or a field, an update request writes nothing.
    if (FHooks.Write && FLink.Field()) FHooks.Write(*FLink.Field());
  };
  // eventFilter calls StartsChange without checking it, so the filter goes in only when it is set.
  if (FHooks.StartsChange) FControl->installEventFilter(this);
  // Applies the read-only state at once: not editing means read-only.
  UpdateReadOnly();
}

void TControlDataLink::Show() {
  FShowing = true;
  try {
    FHooks.Show(FLink.Field());
  } catch (...) {
    // Cleared before rethrowing as well, or every later change would be taken for an echo of Show.
    FShowing = false;
    throw;
  }
  FShowing = false;
}

void TControlDataLink::UpdateReadOnly() {
  if (FHooks.SetReadOnly) FHooks.SetReadOnly(!FLink.Editing());
}

void TControlDataLink::Changed() {
  // A change made while Show runs is only the field being shown; any other marks the record
  // modified.
  if (!FShowing) FLink.Modified();
}

void TControlDataLink::ChangedWhileShowing() {
  // Called from inside Show, so FShowing is not checked; the replaced value counts only while the
  // dataset edits.
  if (FLink.Editing()) FLink.Modified();
}

bool TControlDataLink::Exit() {
  try {
    FLink.UpdateRecord();
    return true;
  } catch (...) {
    // The error is reported, then control falls through to hand the focus back.
    ApplicationHandleException();
  }
  // Back into the control once the focus change that brought us here is over.
  QTimer::singleShot(0, FControl, [control = FControl] { control->setFocus(); });
  return false;
}

bool TControlDataLink::IsEditKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut)) return true;
  if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) return true;
  const QString text = key->text();
  // Printable text without Ctrl or Alt; Shift is allowed, so capitals count.
  return !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool TControlDataLink::IsLeaving(const QFocusEvent* event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

bool TControlDataLink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FControl && FHooks.StartsChange(event)) {
    try {
      BeginChange();
    } catch (...) {
      ApplicationHandleException();
      return true;  // the change the user began does not happen
    }
  }
  // When BeginChange does not throw, the event goes on to the control as usual, editing or not.
  return QObject::eventFilter(watched, event);
}
