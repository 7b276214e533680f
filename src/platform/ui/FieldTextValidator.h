#pragma once
// Keeps an edit's text within what a text field holds, so that nothing typed is cut unseen
// when the text is stored: a string field's size counts bytes of UTF-8, a wide string field's
// UTF-16 units. A keystroke or paste that would make the text longer is refused. Other fields,
// and no field at all (a closed dataset), take any text. The field is asked for at every check,
// since a control's field comes and goes with its dataset.

#include <QValidator>
#include <functional>

class TField;

class TFieldTextValidator : public QValidator {
 public:
  TFieldTextValidator(std::function<const TField*()> field, QObject* parent);

  State validate(QString& input, int& pos) const override;
  // Whether the field holds the whole text.
  static bool Fits(const TField* field, const QString& text);

 private:
  std::function<const TField*()> FField;
};
