#pragma once
// Field definitions of a table and the row layout computed from them.
//
// A row image is the null bitmap (one bit per field, set = NULL) followed by every field's
// value slot in definition order, without gaps. The memory image and the disk image follow the
// same rule; they differ only in the size of BLOB slots (10 bytes in memory, 6 on disk).
//
// Stored form of a field (after the name and object ID of every definition): base type (1
// byte), declared type (1), FieldSize (int32); for the BLOB base types only, compression
// algorithm (1), compression mode (1) and block size (int32); the autoinc increment, initial,
// minimum and maximum values (int64 each), the cycle flag (1); then the default value as a
// stored typed value.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/base/KDBTypes.h"
#include "engine/metadata/KDBMetaObjectDef.h"

class TKDBVariant;

class TKDBFieldDef : public TKDBMetaObjectDef {
 public:
  TKDBFieldDef();
  ~TKDBFieldDef() override;

  void Assign(const TKDBMetaObjectDef& source) override;
  // Loading sets the default to NULL of the field's base type before reading it, then
  // recomputes the data sizes.
  void LoadFromStream(TKDBStream& stream) override;
  void SaveToStream(TKDBStream& stream) const override;

  // Sets the declared type and size, derives the physical type and recomputes the data
  // sizes. Raises 30007 when the declared type has no physical type.
  void SetFieldDefDataType(TKDBAdvancedFieldType advancedFieldType, int32_t fieldSize);
  // Sets the physical type and size, derives the declared type and recomputes the data sizes.
  // Raises 30008 when the physical type has no declared type.
  void SetFieldDefDataType(TKDBBaseFieldType baseFieldType, int32_t fieldSize);

  TKDBBaseFieldType FBaseFieldType = bftUnknown;
  TKDBAdvancedFieldType FAdvancedFieldType = aftUnknown;
  int32_t FFieldSize = 0;  // characters for strings, bytes for byte strings, 0 otherwise
  // Layout values: the sizes follow the data type, the offsets are set by RecalcFieldOffsets.
  int32_t FDiskDataSize = 0;
  int32_t FMemoryDataSize = 0;
  int32_t FDiskOffset = 0;
  int32_t FMemoryOffset = 0;
  // In a cursor's list of visible fields: the physical field number this field shows.
  int32_t FFieldNoReference = 0;
  uint8_t FBLOBCompressionAlgorithm = 0;
  uint8_t FBLOBCompressionMode = 0;
  int32_t FBLOBBlockSize = 102400;
  int64_t FAutoincIncrement = 1;
  int64_t FAutoincInitialValue = 0;
  int64_t FAutoincMinValue = 0;
  int64_t FAutoincMaxValue = std::numeric_limits<int64_t>::max();  // 0 = no limit
  bool FAutoincCycled = false;

  // Copies Value into the default. Whether a default text is an expression evaluated for
  // every inserted row is decided above the definitions, by the expression layer
  // (ParseDefaultValueExpr), when a table puts the defaults to use.
  void SetDefaultValue(const TKDBVariant& value);
  const TKDBVariant& DefaultValue() const { return *FDefaultValue; }

 private:
  void RecalcDataSizes();
  void LoadDataType(TKDBStream& stream);

  std::unique_ptr<TKDBVariant> FDefaultValue;  // never nil; NULL of bftUnknown at first
};

class TKDBFieldDefs : public TKDBMetaObjectDefs {
 public:
  TKDBFieldDef* AddCreated() override;
  // Appends a field of the declared type and size (the sizes computed, the offsets not).
  TKDBFieldDef* AddFieldDef(const std::string& name, TKDBAdvancedFieldType type, int32_t fieldSize = 0);
  TKDBFieldDef* GetFieldDef(int32_t index) const { return static_cast<TKDBFieldDef*>(GetDef(index)); }
  // The first field of that name, ignoring case; nil when none.
  TKDBFieldDef* GetFieldDefByName(const std::string& name) const {
    return static_cast<TKDBFieldDef*>(GetDefByName(name));
  }
  // Loads the stored list and recomputes the offsets.
  void LoadFromStream(TKDBStream& stream) override;

  // Sets FMemoryOffset and FDiskOffset of every definition from the current data sizes.
  virtual void RecalcFieldOffsets();

  int32_t GetNullBitmapSize() const;
  int32_t GetMemoryRecordBufferSize() const;  // bitmap + every FMemoryDataSize
  int32_t GetDiskRecordBufferSize() const;    // bitmap + every FDiskDataSize
  // The memory image size as of the last RecalcFieldOffsets; -1 before the first one.
  int32_t LayoutMemoryRecordBufferSize() const { return FLayoutMemorySize; }

 protected:
  std::unique_ptr<TKDBMetaObjectDef> InternalAddCreated() override;
  const char* ClassName() const override { return "TKDBFieldDefs"; }

 private:
  int32_t FLayoutMemorySize = -1;
};
