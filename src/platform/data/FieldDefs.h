#pragma once
// Field definitions: what a dataset's underlying data holds (name, type, size, required),
// from which the dataset creates its default field objects when it opens.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/FieldType.h"

class TField;

class TFieldDef {
 public:
  TFieldDef(std::string name, TFieldType dataType, int size, bool required, int fieldNo)
      : FName(std::move(name)), FDataType(dataType), FSize(size), FRequired(required), FFieldNo(fieldNo) {}

  const std::string& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  void SetSize(int size) { FSize = size; }
  bool Required() const { return FRequired; }
  void SetRequired(bool required) { FRequired = required; }
  int FieldNo() const { return FFieldNo; }  // 1-based position among the definitions

  // A field object of the class that serves this definition's type; raises
  // "Field 'X' is of an unknown type" for a type the framework has no field class for.
  std::unique_ptr<TField> CreateField() const;

 private:
  std::string FName;
  TFieldType FDataType;
  int FSize;
  bool FRequired;
  int FFieldNo;
};

class TFieldDefs {
 public:
  // Raises "Duplicate field name 'X'" when the name (letter case ignored) is taken.
  TFieldDef& Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
  void Clear() { FItems.clear(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
  TFieldDef& operator[](int index) { return FItems.at(static_cast<size_t>(index)); }
  int IndexOf(std::string_view name) const;  // -1 when absent
  const TFieldDef* Find(std::string_view name) const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<TFieldDef> FItems;
};

// Names of fields and definitions compare ignoring letter case.
bool SameFieldName(std::string_view a, std::string_view b);
