/*
 * Copies field definitions, writes and reads their stored form, and sets the declared or the
 * physical type. Setting a type or loading a field recomputes its memory and disk slot sizes. The
 * list's RecalcFieldOffsets then packs those slots behind the null bitmap in definition order, and
 * the record-buffer sizes sum the same sizes. Loading a whole list recomputes the offsets by
 * itself; AddFieldDef and the other list edits do not.
 */
#include "engine/metadata/KDBFieldDef.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBMetaStream.h"
#include "engine/streams/KDBVariantStream.h"

namespace {

// No page holds a larger row, so a larger stored size is damage.
constexpr int32_t MaxStoredFieldSize = 65535;

}  // namespace

TKDBFieldDef::TKDBFieldDef() : FDefaultValue(std::make_unique<TKDBVariant>(bftUnknown)) {}

TKDBFieldDef::~TKDBFieldDef() = default;

void TKDBFieldDef::Assign(const TKDBMetaObjectDef& source) {
  TKDBMetaObjectDef::Assign(source);
  const auto* field = dynamic_cast<const TKDBFieldDef*>(&source);
  // A source that is not a field contributes only what the base Assign copied.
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
  // The default goes through SetDefaultValue, so the copy keeps its own variant and later changes
  // to the source do not reach it.
  SetDefaultValue(*field->FDefaultValue);
}

void TKDBFieldDef::SetDefaultValue(const TKDBVariant& value) {
  // Guards against assigning the field's own default onto itself.
  if (&value != FDefaultValue.get()) FDefaultValue->Assign(value, true);
}

// The write order must match LoadFromStream item for item. The base type is written before the
// BLOB items, so the loader knows whether to expect them.
void TKDBFieldDef::SaveToStream(TKDBStream& stream) const {
  TKDBMetaObjectDef::SaveToStream(stream);
  KDBWriteLEItem<uint8_t>(stream, FBaseFieldType, KDBItemFieldBaseType);
  KDBWriteLEItem<uint8_t>(stream, FAdvancedFieldType, KDBItemFieldAdvancedType);
  KDBWriteLEItem<int32_t>(stream, FFieldSize, KDBItemFieldSize);
  if (IsBlobBaseType(FBaseFieldType)) {
    KDBWriteLEItem<uint8_t>(stream, FBLOBCompressionAlgorithm, KDBItemBLOBCompressionAlgorithm);
    KDBWriteLEItem<uint8_t>(stream, FBLOBCompressionMode, KDBItemBLOBCompressionMode);
    KDBWriteLEItem<int32_t>(stream, FBLOBBlockSize, KDBItemBLOBBlockSize);
  }
  KDBWriteLEItem<int64_t>(stream, FAutoincIncrement, KDBItemAutoincIncrement);
  KDBWriteLEItem<int64_t>(stream, FAutoincInitialValue, KDBItemAutoincInitialValue);
  KDBWriteLEItem<int64_t>(stream, FAutoincMinValue, KDBItemAutoincMinValue);
  KDBWriteLEItem<int64_t>(stream, FAutoincMaxValue, KDBItemAutoincMaxValue);
  KDBWriteBoolItem(stream, FAutoincCycled, KDBItemAutoincCycled);
  SaveVariantToStream(*FDefaultValue, stream);
}

void TKDBFieldDef::LoadFromStream(TKDBStream& stream) {
  TKDBMetaObjectDef::LoadFromStream(stream);
  // LoadDataType checks all three items before assigning any, so a refused type or size leaves the
  // field's previous type in place.
  LoadDataType(stream);
  if (IsBlobBaseType(FBaseFieldType)) {
    FBLOBCompressionAlgorithm = KDBReadLEItem<uint8_t>(stream, KDBItemBLOBCompressionAlgorithm);
    FBLOBCompressionMode = KDBReadLEItem<uint8_t>(stream, KDBItemBLOBCompressionMode);
    FBLOBBlockSize = KDBReadLEItem<int32_t>(stream, KDBItemBLOBBlockSize);
  }
  FAutoincIncrement = KDBReadLEItem<int64_t>(stream, KDBItemAutoincIncrement);
  FAutoincInitialValue = KDBReadLEItem<int64_t>(stream, KDBItemAutoincInitialValue);
  FAutoincMinValue = KDBReadLEItem<int64_t>(stream, KDBItemAutoincMinValue);
  FAutoincMaxValue = KDBReadLEItem<int64_t>(stream, KDBItemAutoincMaxValue);
  FAutoincCycled = KDBReadBoolItem(stream, KDBItemAutoincCycled);
  // The default is reset to NULL of the field's type before reading. The stored value may carry
  // another type, as a date field's varchar default text does in the tests.
  FDefaultValue->Clear(FBaseFieldType);
  KDBReadStoredValue(stream, *FDefaultValue);
  // Data sizes are not stored but derived from the type; offsets are left for the list to set.
  RecalcDataSizes();
}

// The type bytes and the size, refused when no field can have them.
void TKDBFieldDef::LoadDataType(TKDBStream& stream) {
  const uint8_t baseType = KDBReadLEItem<uint8_t>(stream, KDBItemFieldBaseType);
  if (baseType >= KDBBaseFieldTypeCount)
    throw EKDBException(KDBErrUnknownStoredFieldType, {baseType, FName});
  const uint8_t advancedType = KDBReadLEItem<uint8_t>(stream, KDBItemFieldAdvancedType);
  if (advancedType >= KDBAdvancedFieldTypeCount)
    throw EKDBException(KDBErrUnknownStoredDeclaredType, {advancedType, FName});
  const int32_t fieldSize = KDBReadLEItem<int32_t>(stream, KDBItemFieldSize);
  // A negative size or one above 65535 is refused together with the field name, which the base
  // load has already read.
  if (fieldSize < 0 || fieldSize > MaxStoredFieldSize)
    throw EKDBException(KDBErrInvalidStoredFieldSize, {fieldSize, FName});
  FBaseFieldType = static_cast<TKDBBaseFieldType>(baseType);
  FAdvancedFieldType = static_cast<TKDBAdvancedFieldType>(advancedType);
  FFieldSize = fieldSize;
}

void TKDBFieldDef::SetFieldDefDataType(TKDBAdvancedFieldType advancedFieldType, int32_t fieldSize) {
  // The physical type is derived and checked before any member changes, so a refusal leaves the
  // field untouched.
  const TKDBBaseFieldType baseFieldType = AdvancedToBaseFieldType(advancedFieldType);
  if (baseFieldType == bftUnknown) {
    throw EKDBException(KDBErrUnsupportedDeclaredType, {AdvancedFieldTypeName(advancedFieldType)});
  }
  FAdvancedFieldType = advancedFieldType;
  FBaseFieldType = baseFieldType;
  FFieldSize = fieldSize;
  RecalcDataSizes();
}

void TKDBFieldDef::SetFieldDefDataType(TKDBBaseFieldType baseFieldType, int32_t fieldSize) {
  const TKDBAdvancedFieldType advancedFieldType = BaseToAdvancedFieldType(baseFieldType);
  if (advancedFieldType == aftUnknown) {
    throw EKDBException(KDBErrUnsupportedPhysicalType, {BaseFieldTypeName(baseFieldType)});
  }
  FBaseFieldType = baseFieldType;
  FAdvancedFieldType = advancedFieldType;
  FFieldSize = fieldSize;
  RecalcDataSizes();
}

void TKDBFieldDef::RecalcDataSizes() {
  // For example, a 10-character string gets 11 bytes in both images, and a BLOB gets 10 in memory
  // and 6 on disk.
  FMemoryDataSize = GetBaseFieldDataSize(FBaseFieldType, FFieldSize);
  FDiskDataSize = GetBaseFieldDiskDataSize(FBaseFieldType, FFieldSize);
}

std::unique_ptr<TKDBMetaObjectDef> TKDBFieldDefs::InternalAddCreated() { return std::make_unique<TKDBFieldDef>(); }

// The static_cast holds because InternalAddCreated creates a TKDBFieldDef.
TKDBFieldDef* TKDBFieldDefs::AddCreated() { return static_cast<TKDBFieldDef*>(TKDBMetaObjectDefs::AddCreated()); }

TKDBFieldDef* TKDBFieldDefs::AddFieldDef(const std::string& name, TKDBAdvancedFieldType type, int32_t fieldSize) {
  auto def = std::make_unique<TKDBFieldDef>();
  def->FName = name;
  // The type is set before Add, so a refused type never adds anything to the list.
  def->SetFieldDefDataType(type, fieldSize);
  TKDBFieldDef* added = def.get();
  Add(std::move(def));
  return added;
}

void TKDBFieldDefs::LoadFromStream(TKDBStream& stream) {
  TKDBMetaObjectDefs::LoadFromStream(stream);
  // The stored list carries no offsets, so they are rebuilt from the loaded sizes.
  RecalcFieldOffsets();
}

void TKDBFieldDefs::RecalcFieldOffsets() {
  int32_t memoryOffset = GetNullBitmapSize();
  // Disk offsets start at the same place as memory offsets, because the null bitmap is the same
  // size in both images.
  int32_t diskOffset = memoryOffset;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TKDBFieldDef* def = GetFieldDef(i);
    def->FMemoryOffset = memoryOffset;
    def->FDiskOffset = diskOffset;
    memoryOffset += def->FMemoryDataSize;
    diskOffset += def->FDiskDataSize;
  }
  // Only the memory total is cached. For Integer, String 10, Date and Blob: a 1-byte bitmap,
  // offsets 1, 5, 16 and 20, and a total of 30.
  FLayoutMemorySize = memoryOffset;
}

int32_t TKDBFieldDefs::GetNullBitmapSize() const { return KDBNullBitmapSize(GetCount()); }

// This sums the current sizes directly, so it does not depend on RecalcFieldOffsets having run.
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
