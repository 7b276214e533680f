// The dataset's fields: default and persistent fields, binding to the definitions, the
// calculated area, and the checks and notifications around writing a field.

#include <cstring>

#include "platform/data/DataSet.h"

// Only a closed dataset takes new fields. A name already found by FindField is refused before the
// field joins the list. The list owns the field from then on, and the returned reference points
// into it. The layout event lets attached controls rebuild their columns.
TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  CheckInactive();
  if (FindField(field->FieldName())) DatabaseError(SDuplicateFieldName, {field->FieldName()});
  field->FDataSet = this;
  FFields.push_back(std::move(field));
  DataEvent(deLayoutChange);
  return *FFields.back();
}

TField& TDataSet::Fields(int index) const {
  // A negative index and any index from FieldCount up both raise SFieldIndexError, so a caller
  // never reads past the list.
  if (index < 0 || index >= FieldCount()) DatabaseError(SFieldIndexError);
  return *FFields[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(std::string_view name) const {
  // A linear scan that returns the first field whose name matches under SameFieldName. It gives
  // nullptr, not an error, when no field matches.
  for (const auto& field : FFields)
    if (SameFieldName(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) DatabaseError(SFieldNotFound, {name});
  return *field;
}

// Splits the names at ';' and trims spaces, and each name must exist or FieldByName throws. Empty
// pieces are skipped. For "A; B;" (size 5) the pieces are "A" (0..1), " B" trimmed to "B" (2..4),
// and an empty piece at 5 that is dropped. The `start <= size` test is what lets the piece after
// the last ';' be read.
std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
  std::vector<TField*> fields;
  size_t start = 0;
  while (start <= names.size()) {
    const size_t end = std::min(names.find(';', start), names.size());
    std::string_view name = names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) fields.push_back(&FieldByName(name));
    start = end + 1;
  }
  return fields;
}

void TDataSet::OpenFields() {
  // Fields are made from the definitions only when none were added beforehand. The flag tells
  // CloseFields to drop exactly those fields again.
  FDefaultFields = FFields.empty();
  if (FDefaultFields) CreateFields();
  BindFields(true);
}

void TDataSet::CloseFields() {
  BindFields(false);
  if (FDefaultFields) FFields.clear();
  FDefaultFields = false;
}

void TDataSet::CreateFields() {
  for (const TFieldDef& def : FFieldDefs) {
    auto field = def.CreateField();
    field->FDataSet = this;
    FFields.push_back(std::move(field));
  }
}

void TDataSet::BindFields(bool binding) {
  // Unbinding resets every field and leaves the calculated area at size zero. Each non-data field
  // gets a slot of one flag byte plus its data. For example, calculated fields of sizes 4 and 8
  // get offsets 0 and 5, and the area size becomes 14.
  FCalcFieldsSize = 0;
  for (const auto& field : FFields) {
    field->FFieldNo = 0;
    field->FOffset = 0;
    if (!binding) continue;
    if (field->FieldKind() == fkData) {
      const TFieldDef* def = FFieldDefs.Find(field->FieldName());
      // A data field must have a definition of the same name, or opening fails here.
      if (!def) DatabaseError(SFieldNotFound, {field->FieldName()});
      field->FFieldNo = def->FieldNo();
    } else {
      field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += 1 + field->DataSize();
    }
  }
}

bool TDataSet::GetCalcFieldData(const uint8_t* calcArea, const TField& field, void* buffer) {
  const uint8_t* slot = calcArea + field.Offset();
  // A zero flag byte means the field is null. With a null buffer the call only reports whether a
  // value is there.
  if (slot[0] == 0) return false;
  if (buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TDataSet::SetCalcFieldData(uint8_t* calcArea, const TField& field, const void* buffer) {
  uint8_t* slot = calcArea + field.Offset();
  // A null buffer stores null: the flag is cleared and the data bytes are zeroed.
  slot[0] = buffer ? 1 : 0;
  if (buffer) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
  else std::memset(slot + 1, 0, static_cast<size_t>(field.DataSize()));
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize == 0) return;
  // While the temporary state is dsCalcFields, ActiveRecordBuffer returns FCalcBuffer, so field
  // writes land in this record. FieldWritten also sends no change events then. The previous buffer
  // and state are restored on both the normal path and the error path, so nested calls unwind
  // correctly.
  const TDataSetState saved = SetTempState(dsCalcFields);
  const TRecordBuffer savedBuffer = FCalcBuffer;
  FCalcBuffer = buffer;
  try {
    ClearCalcFields(buffer);
    CalculateLookupFields();
    Run(OnCalcFields, *this);
  } catch (...) {
    FCalcBuffer = savedBuffer;
    RestoreState(saved);
    throw;
  }
  FCalcBuffer = savedBuffer;
  RestoreState(saved);
}

void TDataSet::CalculateLookupFields() {
  for (const auto& field : FFields) {
    // A lookup field whose lookup dataset is missing or closed keeps the value that
    // ClearCalcFields left.
    if (!field->Lookup() || !field->LookupDataSet || !field->LookupDataSet->Active()) continue;
    const TVariant keys = FieldValues(GetFieldList(field->KeyFields));
    if (keys.IsNull()) continue;
    field->SetAsVariant(field->LookupDataSet->Lookup(field->LookupKeyFields, keys, field->LookupResultField));
  }
}

TVariant TDataSet::FieldValues(const std::vector<TField*>& fields) const {
  // A single field gives its value as it is; two or more give an array in list order.
  if (fields.size() == 1) return fields.front()->AsVariant();
  TVariant::TArray values;
  for (TField* field : fields) values.push_back(field->AsVariant());
  return TVariant::Array(std::move(values));
}

TRecordBuffer TDataSet::ActiveRecordBuffer() {
  switch (FState) {
    // A browsing dataset with no records has no buffer to read.
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc: return FCalcBuffer;
    case dsFilter: return FFilterBuffer;
    default: return nullptr;
  }
}

void TDataSet::CheckFieldWrite(const TField& field) const {
  // The read-only check applies only while editing or inserting. The internal states write without
  // it, and any other state raises SNotEditing.
  switch (FState) {
    case dsEdit:
    case dsInsert:
      if (field.ReadOnly()) DatabaseError(SFieldReadOnly, {field.DisplayName()});
      break;
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc: break;
    default: DatabaseError(SNotEditing);
  }
}

void TDataSet::FieldWritten(TField& field) {
  // Writes made during calculation, filtering or new-value handling send no change event to the
  // controls.
  if (FState != dsCalcFields && FState != dsFilter && FState != dsNewValue && FState != dsInternalCalc)
    DataEvent(deFieldChange, &field);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // This flag keeps GetBookmark returning an empty bookmark for a record that is not stored yet.
  SetBookmarkFlag(buffer, bfInserted);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
  // The base dataset has no blob support, so every field is refused.
  DatabaseError(SNotBlobField, {field.DisplayName()});
}
