/*
 * Implements the field definitions. Add keeps names unique regardless of letter case and numbers
 * each definition in order. CreateField turns a definition into a field object through the field
 * factory.
 */
#include "platform/data/FieldDefs.h"

#include "platform/data/DataErrors.h"
#include "platform/data/FieldFactory.h"
#include "platform/data/Fields.h"
#include "platform/locale/Collation.h"

bool SameFieldName(std::string_view a, std::string_view b) {
  // The exact comparison skips the upper-casing when the names already match.
  return a == b || AnsiUpperCase(a) == AnsiUpperCase(b);
}

std::unique_ptr<TField> TFieldDef::CreateField() const {
  auto field = CreateFieldOfType(FDataType, FSize);
  // The factory returns null for types it has no class for, and that null is turned into this
  // error.
  if (!field) DatabaseError(SUnknownFieldType, {FName});
  field->SetFieldName(FName);
  field->SetRequired(FRequired);
  return field;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
  // "ean" is rejected once "EAN" exists.
  if (IndexOf(name) >= 0) DatabaseError(SDuplicateFieldName, {name});
  // Count() is read before the element is added, so the first definition gets FieldNo 1.
  return FItems.emplace_back(name, dataType, size, required, Count() + 1);
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameFieldName(FItems[static_cast<size_t>(i)].Name(), name)) return i;
  return -1;
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : &FItems[static_cast<size_t>(index)];
}
