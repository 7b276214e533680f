/*
 * Keeps the definitions of a table's fields and places each field in the memory and disk images of
 * a row. Setting a field's type fills both type families and derives its memory and disk sizes.
 * RecalcFieldOffsets then lays the fields out one after another, in index order, behind a null
 * bitmap. Sizes must therefore be set before offsets are computed, and offsets must be recomputed
 * after any type or size change. The buffer-size getters sum the same sizes again rather than
 * reading stored offsets.
 */
#include "engine/core/KDBFieldDef.h"

#include "engine/core/KDBException.h"
#include "engine/core/KDBNullBitmap.h"

void TKDBFieldDef::Assign(const TKDBMetaObjectDef& source) {
  TKDBMetaObjectDef::Assign(source);
  // A source that is not a field definition gets only the base part copied; the field-specific
  // members keep their values.
  const auto* field = dynamic_cast<const TKDBFieldDef*>(&source);
  if (field == nullptr) return;
  FBaseFieldType = field->FBaseFieldType;
  FAdvancedFieldType = field->FAdvancedFieldType;
  FFieldSize = field->FFieldSize;
  FDiskDataSize = field->FDiskDataSize;
  FMemoryDataSize = field->FMemoryDataSize;
  FDiskOffset = field->FDiskOffset;
  FMemoryOffset = field->FMemoryOffset;
  FFieldNoReference = field->FFieldNoReference;
  FBLOBCompressionAlgorithm = field->FBLOBCompressionAlgorithm;
  FBLOBCompressionMode = field->FBLOBCompressionMode;
  FBLOBBlockSize = field->FBLOBBlockSize;
  FAutoincIncrement = field->FAutoincIncrement;
  FAutoincInitialValue = field->FAutoincInitialValue;
  FAutoincMinValue = field->FAutoincMinValue;
  FAutoincMaxValue = field->FAutoincMaxValue;
  FAutoincCycled = field->FAutoincCycled;
}

void TKDBFieldDef::SetFieldDefDataType(TKDBAdvancedFieldType advancedFieldType, int32_t fieldSize) {
  // The error is raised before any member changes, so a failing call leaves the definition as it
  // was.
  const TKDBBaseFieldType baseFieldType = AdvancedToBaseFieldType(advancedFieldType);
  if (baseFieldType == bftUnknown) {
    throw EKDBException(30007, "Unsupported data type '%s'", {AdvancedFieldTypeName(advancedFieldType)});
  }
  FAdvancedFieldType = advancedFieldType;
  FBaseFieldType = baseFieldType;
  FFieldSize = fieldSize;
  // The sizes depend on both the base type and the field size, so they are derived only after both
  // are stored.
  RecalcDataSizes();
}

void TKDBFieldDef::SetFieldDefDataType(TKDBBaseFieldType baseFieldType, int32_t fieldSize) {
  const TKDBAdvancedFieldType advancedFieldType = BaseToAdvancedFieldType(baseFieldType);
  if (advancedFieldType == aftUnknown) {
    throw EKDBException(30008, "Unsupported data type '%s'", {BaseFieldTypeName(baseFieldType)});
  }
  FBaseFieldType = baseFieldType;
  FAdvancedFieldType = advancedFieldType;
  FFieldSize = fieldSize;
  RecalcDataSizes();
}

void TKDBFieldDef::RecalcDataSizes() {
  FMemoryDataSize = GetBaseFieldDataSize(FBaseFieldType, FFieldSize);
  FDiskDataSize = GetBaseFieldDiskDataSize(FBaseFieldType, FFieldSize);
}

std::unique_ptr<TKDBMetaObjectDef> TKDBFieldDefs::InternalAddCreated() { return std::make_unique<TKDBFieldDef>(); }

TKDBFieldDef* TKDBFieldDefs::AddCreated() { return static_cast<TKDBFieldDef*>(TKDBMetaObjectDefs::AddCreated()); }

TKDBFieldDef* TKDBFieldDefs::AddFieldDef(const std::string& name, TKDBAdvancedFieldType type, int32_t fieldSize) {
  auto def = std::make_unique<TKDBFieldDef>();
  def->FName = name;
  def->SetFieldDefDataType(type, fieldSize);
  // The pointer is taken before def is handed to Add.
  TKDBFieldDef* added = def.get();
  Add(std::move(def));
  return added;
}

void TKDBFieldDefs::RecalcFieldOffsets() {
  // Both images start after the null bitmap. For example, a bitmap of b bytes and fields of memory
  // sizes 4 and 8 give offsets b and b+4, and a layout size of b+12.
  int32_t memoryOffset = GetNullBitmapSize();
  int32_t diskOffset = memoryOffset;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TKDBFieldDef* def = GetFieldDef(i);
    def->FMemoryOffset = memoryOffset;
    def->FDiskOffset = diskOffset;
    memoryOffset += def->FMemoryDataSize;
    diskOffset += def->FDiskDataSize;
  }
  // Only the memory total is stored; the disk total is recomputed by GetDiskRecordBufferSize.
  FLayoutMemorySize = memoryOffset;
}

int32_t TKDBFieldDefs::GetNullBitmapSize() const { return KDBNullBitmapSize(GetCount()); }

// Equals FLayoutMemorySize as long as no size has changed since RecalcFieldOffsets.
int32_t TKDBFieldDefs::GetMemoryRecordBufferSize() const {
  int32_t size = GetNullBitmapSize();
  for (int32_t i = 0; i < GetCount(); ++i) size += GetFieldDef(i)->FMemoryDataSize;
  return size;
}

int32_t TKDBFieldDefs::GetDiskRecordBufferSize() const {
  int32_t size = GetNullBitmapSize();
  for (int32_t i = 0; i < GetCount(); ++i) size += GetFieldDef(i)->FDiskDataSize;
  return size;
}
