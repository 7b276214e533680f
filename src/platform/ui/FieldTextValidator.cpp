#include "platform/ui/FieldTextValidator.h"

#include <QWidget>

#include "platform/data/StringFields.h"
#include "platform/ui/LetterCut.h"

TFieldTextValidator::TFieldTextValidator(std::function<const TField*()> field, QObject* parent)
    : QValidator(parent), FField(std::move(field)) {}

namespace {

// Where Text differs from Before: the length of the common start and of the common end.
struct TChange {
  qsizetype Head = 0;
  qsizetype Tail = 0;
};

TChange ChangeBetween(const QString& before, const QString& text) {
  TChange change;
  while (change.Head < before.size() && change.Head < text.size() && before[change.Head] == text[change.Head])
    ++change.Head;
  while (change.Tail < before.size() - change.Head && change.Tail < text.size() - change.Head &&
         before[before.size() - 1 - change.Tail] == text[text.size() - 1 - change.Tail])
    ++change.Tail;
  return change;
}

}  // namespace

// The text is never refused but set to what may stay (a refused text set by the program would
// stay in the edit all the same): a keystroke the field cannot take leaves the text as it was.
QValidator::State TFieldTextValidator::validate(QString& input, int& pos) const {
  const TField* field = FField();
  const TChange change = ChangeBetween(FLastText, input);
  const bool inserts = input.size() > FLastText.size() && change.Head + change.Tail == FLastText.size();
  if (inserts && !FFullText.isNull() && FLastText == FFullText) {
    input = FLastText;
    pos = static_cast<int>(change.Head);
  } else if (!Fits(field, input)) {
    const QString start = input.left(change.Head);
    const QString end = input.right(change.Tail);
    const QString put = LettersThatFit(input.mid(change.Head, input.size() - change.Head - change.Tail),
                                       [&](const QString& part) { return Fits(field, start + part + end); });
    input = start + put + end;
    pos = static_cast<int>(start.size() + put.size());
    FFullText = input;
    ShowFull(field);
  } else {
    FFullText = QString();
  }
  FLastText = input;
  return Acceptable;
}

void TFieldTextValidator::ShowFull(const TField* field) const {
  auto* edit = qobject_cast<QWidget*>(parent());
  if (!edit) return;
  const bool bytes = dynamic_cast<const TStringField*>(field) != nullptr;
  edit->setToolTip(bytes ? QStringLiteral("Pole je plné: vejde se do něj nejvýš %1 bajtů textu "
                                          "(písmeno s diakritikou zabere dva).")
                               .arg(field->Size())
                         : QStringLiteral("Pole je plné: vejde se do něj nejvýš %1 znaků.").arg(field->Size()));
}

bool TFieldTextValidator::Fits(const TField* field, const QString& text) {
  if (dynamic_cast<const TStringField*>(field)) return text.toUtf8().size() <= field->Size();
  if (dynamic_cast<const TWideStringField*>(field)) return text.size() <= field->Size();
  return true;
}
