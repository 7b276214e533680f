#include "platform/ui/FieldTextValidator.h"

#include "platform/data/StringFields.h"

TFieldTextValidator::TFieldTextValidator(std::function<const TField*()> field, QObject* parent)
    : QValidator(parent), FField(std::move(field)) {}

QValidator::State TFieldTextValidator::validate(QString& input, int&) const {
  return Fits(FField(), input) ? Acceptable : Invalid;
}

bool TFieldTextValidator::Fits(const TField* field, const QString& text) {
  if (dynamic_cast<const TStringField*>(field)) return text.toUtf8().size() <= field->Size();
  if (dynamic_cast<const TWideStringField*>(field)) return text.size() <= field->Size();
  return true;
}
