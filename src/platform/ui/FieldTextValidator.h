#pragma once
// Keeps an edit's text within what a text field holds, so that nothing typed is cut unseen
// when the text is stored: a string field's size counts bytes of UTF-8, a wide string field's
// UTF-16 units. What is typed, pasted or set that would make the text longer is cut at a letter
// (LetterCut.h) to what still fits; once something was cut or refused the field is full, and
// typing that lengthens the text stops (also for letters that would still fit: a word never
// goes on past a letter it lost) until the text is changed otherwise. The edit's tooltip then
// gives the field's size. Other fields, and no field at all (a closed dataset), take any text.
// The field is asked for at every check, since a control's field comes and goes with its
// dataset. One validator serves one edit: it follows that edit's text.

#include <QValidator>
#include <functional>

class TField;

class TFieldTextValidator : public QValidator {
 public:
  // Parent is the edit (or the combo box whose edit it serves).
  TFieldTextValidator(std::function<const TField*()> field, QObject* parent);

  State validate(QString& input, int& pos) const override;
  // Whether the field holds the whole text.
  static bool Fits(const TField* field, const QString& text);

 private:
  void ShowFull(const TField* field) const;

  std::function<const TField*()> FField;
  mutable QString FLastText;  // the edit's text: the last one accepted
  mutable QString FFullText;  // the text at which the field became full; null while it is not
};
