#pragma once
// What binds one control to one field of a data source: the control shows the field of the
// current record (again at every change of the record or the field), is read-only unless the
// dataset is editing, asks the data source to start editing when the user is about to change
// it (which succeeds only with AutoEdit on), reports every change of its value that did not
// come from showing the field as a modification, and writes its value into the field when the
// dataset asks before a post, or when the user leaves it.

#include <QObject>
#include <functional>
#include <string>

#include "platform/data/DataLink.h"

class QFocusEvent;
class QWidget;
class TDataSource;
class TField;

class TControlDataLink : public QObject {
 public:
  struct THooks {
    std::function<void(TField* field)> Show;  // null field: nothing to show
    std::function<void(TField& field)> Write;  // none for a display-only control
    std::function<void(bool readOnly)> SetReadOnly;
    // Whether an event the control receives is the user starting to change its value.
    std::function<bool(QEvent* event)> StartsChange;
  };

  TControlDataLink(QWidget* control, THooks hooks);

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
  const std::string& DataField() const { return FLink.FieldName(); }
  void SetDataField(const std::string& name) { FLink.SetFieldName(name); }
  TField* Field() const { return FLink.Field(); }
  bool Editing() const { return FLink.Editing(); }

  // The control's value changed (by the user or the program).
  void Changed();
  // The control shows another value than the field it has just shown: a handler of its change
  // replaced it (a code completed from a catalog, today put into an empty date). While the
  // dataset is editing, that value is a change to write like the user's.
  void ChangedWhileShowing();
  // The user is about to change the control: starts editing if it can; whether it is editing.
  bool BeginChange() { return FLink.Edit(); }
  // The user leaves the control: a pending change is written now; an error goes to the
  // application's error dialog and the control keeps the focus. Whether it was written.
  bool Exit();

  // Keys a line edit changes its text with: text, Backspace, Delete, paste, cut.
  static bool IsEditKey(QEvent* event);
  // Whether losing the focus leaves the control for another one of the window; another
  // window taking the focus (a dialog, a popup) does not.
  static bool IsLeaving(const QFocusEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show();
  void UpdateReadOnly();

  QWidget* FControl;
  THooks FHooks;
  TFieldDataLink FLink;
  bool FShowing = false;
};
