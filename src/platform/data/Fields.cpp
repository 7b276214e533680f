/*
 * Implements the base field. It holds the field's metadata and routes value reads and writes to
 * the owning dataset's buffers through GetData and SetData. The As/SetAs accessors on the base
 * class raise a field access error; the typed subclasses override the ones they support. Validate
 * temporarily makes GetData return a pending value, so that OnValidate can inspect a value before
 * it is written.
 */
#include "platform/data/Fields.h"

#include <cstring>

#include "platform/data/DataErrors.h"
#include "platform/data/DataSet.h"
#include "platform/data/VariantConvert.h"
#include "platform/locale/TextCodec.h"

TField::TField(TFieldType dataType, int size) : FDataType(dataType), FSize(size) {}

TField::~TField() = default;

// Name, size and kind define the layout of the record buffer, so they can change only while no
// open dataset owns the field.
void TField::CheckInactive() const {
  if (FDataSet && FDataSet->Active()) DatabaseError(SDataSetOpen);
}

void TField::SetFieldName(std::string name) {
  CheckInactive();
  FFieldName = std::move(name);
}

void TField::SetSize(int size) {
  CheckInactive();
  FSize = size;
}

void TField::SetFieldKind(TFieldKind kind) {
  CheckInactive();
  FFieldKind = kind;
}

// Linear search of the dataset's field list. It returns -1 when the field has no dataset or is not
// in its list.
int TField::Index() const {
  if (!FDataSet) return -1;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (&FDataSet->Fields(i) == this) return i;
  return -1;
}

// Calculated and lookup kinds are never modifiable, even when the dataset can be modified.
bool TField::CanModify() const {
  return !FReadOnly && FDataSet && FDataSet->CanModify() && (FFieldKind == fkData || FFieldKind == fkInternalCalc);
}

void TField::AccessError(const char* typeName) const { DatabaseError(SFieldAccessError, {DisplayName(), typeName}); }

// The text's first argument is the offending value and its second is the field's display name.
void TField::ConvertError(std::string_view text, const std::string& value) const {
  DatabaseError(text, {value, DisplayName()});
}

// Each unsupported accessor names the type it was asked for, such as "Integer", in the error.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
// By default the wide accessors go through AsString and SetAsString, using the ANSI conversion.
std::u16string TField::AsWideString() const { return AnsiToWide(AsString()); }
void TField::SetAsWideString(const std::u16string& value) { SetAsString(WideToAnsi(value)); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }

void TField::SetAsVariant(const TVariant& value) {
  // The order matters. A bool is tested before the numeric kinds, so true is not stored as 1. A
  // narrow string goes to SetAsString and the other string kinds go through the wide path.
  // Floating types are tested before integers, so their fractions survive.
  if (value.IsEmptyOrNull()) Clear();
  else if (auto* b = value.Get<bool>()) SetAsBoolean(*b);
  else if (auto* d = value.Get<TVariant::TDate>()) SetAsDateTime(d->Value);
  else if (auto* c = value.Get<TVariant::TCurrency>()) SetAsCurrency(c->Value);
  else if (value.Get<std::string>()) SetAsString(*value.Get<std::string>());
  else if (VarIsStr(value)) SetAsWideString(VarToWideStr(value));
  else if (value.Get<float>() || value.Get<double>()) SetAsFloat(static_cast<double>(VarToFloat(value)));
  else if (VarIsNumeric(value)) SetAsLargeInt(VarToInt64(value));
  else AccessError("Variant");
}

bool TField::GetData(void* buffer) const {
  // Inside Validate, reads return the pending value instead of the record's value. A null pending
  // buffer reads as null.
  if (FValidating) {
    if (!FValidateBuffer) return false;
    // A null buffer only asks whether the field has a value; nothing is copied.
    if (buffer) std::memcpy(buffer, FValidateBuffer, static_cast<size_t>(DataSize()));
    return true;
  }
  if (!FDataSet) DatabaseError("Field '%s' has no dataset", {DisplayName()});
  // The const_cast exists because GetFieldData takes a non-const field, while this read-only path
  // is const.
  return FDataSet->GetFieldData(const_cast<TField&>(*this), buffer);
}

void TField::SetData(const void* buffer) {
  if (!FDataSet) DatabaseError("Field '%s' has no dataset", {DisplayName()});
  FDataSet->SetFieldData(*this, buffer);
}

// OnValidate sees the candidate value through GetData. The flag is cleared on both the throwing
// path and the normal path, so a rejected value does not keep later reads pointing at a stale
// buffer.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  FValidating = true;
  FValidateBuffer = buffer;
  try {
    OnValidate(*this);
  } catch (...) {
    FValidating = false;
    throw;
  }
  FValidating = false;
}

// With no OnChange handler, the change notification has no effect.
void TField::Change() {
  if (OnChange) OnChange(*this);
}
