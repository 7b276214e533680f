#pragma once
// Constraint definitions of a table: primary key, unique, not-null and check constraints.
//
// Stored form of a constraint list: the count (int32), then per constraint its type byte and
// its body. Bodies (after the name and object ID of every definition):
//   NotNull, Check: table schema object ID, table object ID, column object ID (int32 each);
//     then the table schema name, the table name and the column name, each framed by one byte
//     holding L + 1 followed by the length byte L and the L bytes (so at most 254 bytes);
//     a Check then holds its minimum and maximum as stored typed values.
//   Unique, PK: table schema object ID, table object ID, index object ID (int32 each); then the
//     table schema name, the table name and the index name, each framed by an int32 holding
//     L + 1 followed by the length byte and the L bytes; then the column count (int32) and per
//     column its object ID (int32) and its name framed the same way.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/metadata/KDBMetaObjectDef.h"

class TKDBFieldDefs;
class TKDBIndexDef;
class TKDBIndexDefs;
class TKDBVariant;

enum TKDBConstraintType : uint8_t {
  ctPK = 0,
  ctFK = 1,  // never supported
  ctUnique = 2,
  ctNotNull = 3,
  ctCheck = 4,
};

class TKDBConstraintDef : public TKDBMetaObjectDef {
 public:
  explicit TKDBConstraintDef(TKDBConstraintType constraintType) : FConstraintType(constraintType) {}

  // The type belongs to the class and is never copied.
  const TKDBConstraintType FConstraintType;
};

class TKDBConstraintDefNotNull : public TKDBConstraintDef {
 public:
  TKDBConstraintDefNotNull() : TKDBConstraintDef(ctNotNull) {}

  void Assign(const TKDBMetaObjectDef& source) override;
  void LoadFromStream(TKDBStream& stream) override;
  void SaveToStream(TKDBStream& stream) const override;

  std::string FTableSchemaName;
  int32_t FTableSchemaObjectID = -1;
  std::string FTableName;
  int32_t FTableObjectID = -1;
  std::string FColumnName;
  int32_t FColumnObjectID = -1;

 protected:
  explicit TKDBConstraintDefNotNull(TKDBConstraintType constraintType) : TKDBConstraintDef(constraintType) {}
};

class TKDBConstraintDefCheck : public TKDBConstraintDefNotNull {
 public:
  TKDBConstraintDefCheck();
  ~TKDBConstraintDefCheck() override;

  void Assign(const TKDBMetaObjectDef& source) override;
  void LoadFromStream(TKDBStream& stream) override;
  void SaveToStream(TKDBStream& stream) const override;

  // The bounds; NULL when absent. Never nil.
  std::unique_ptr<TKDBVariant> FMinValue;
  std::unique_ptr<TKDBVariant> FMaxValue;
};

struct TKDBConstraintColumn {
  std::string ColumnName;
  int32_t ColumnObjectID = -1;
};

class TKDBConstraintDefUnique : public TKDBConstraintDef {
 public:
  TKDBConstraintDefUnique() : TKDBConstraintDef(ctUnique) {}

  void Assign(const TKDBMetaObjectDef& source) override;
  void LoadFromStream(TKDBStream& stream) override;
  void SaveToStream(TKDBStream& stream) const override;

  std::string FTableSchemaName;
  int32_t FTableSchemaObjectID = -1;
  std::string FTableName;
  int32_t FTableObjectID = -1;
  std::string FIndexName;
  int32_t FIndexObjectID = -1;
  std::vector<TKDBConstraintColumn> Columns;

 protected:
  explicit TKDBConstraintDefUnique(TKDBConstraintType constraintType) : TKDBConstraintDef(constraintType) {}
};

class TKDBConstraintDefPrimary : public TKDBConstraintDefUnique {
 public:
  TKDBConstraintDefPrimary() : TKDBConstraintDefUnique(ctPK) {}
};

// Hands out a new object ID (the database's GetNewObjectId).
using TKDBNewObjectId = std::function<int32_t()>;
// Draws a number from 0 to 65534 for an automatic name that is already taken.
using TKDBRandomNameNumber = std::function<int32_t()>;
int32_t KDBRandomNameNumber();

class TKDBConstraintDefs : public TKDBMetaObjectDefs {
 public:
  TKDBConstraintDef* GetConstraintDef(int32_t index) const { return static_cast<TKDBConstraintDef*>(GetDef(index)); }
  TKDBConstraintDefNotNull* AddNotNull();
  TKDBConstraintDefCheck* AddCheck();
  TKDBConstraintDefPrimary* AddPK();
  TKDBConstraintDefUnique* AddUnique();

  // Records the object IDs Def refers to. PK and Unique: the index named FIndexName (30325 /
  // 30326 "Index '%s' not found") gives FIndexObjectID and one column per index column, each
  // with its field's object ID (30331 / 30332 "Field '%s' not found"). NotNull and Check: the
  // field named FColumnName (30027) gives FColumnObjectID. Other types: 30037.
  static void LinkObjectId(TKDBConstraintDef& def, const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs);
  // Names every unnamed NotNull or Check constraint "$C_NotNull$<table>$<column>" (or
  // "$C_Check$..."); a name already used gets a random number appended, drawn until free. An
  // unnamed constraint of another type raises 30038.
  void FillConstraintAutoNames(const std::string& tableName,
                               const TKDBRandomNameNumber& randomNumber = KDBRandomNameNumber);
  // The PK (primary index) or Unique (unique index) constraint of an index, named "C_PK" or
  // "C_Unique" followed by "$" and each column name, given a new object ID and linked; nil for
  // an index that is neither. The index must already be among IndexDefs. When another index on
  // the same columns took that name, "@" and the index's name follow (and "#2", "#3", ... while
  // even that is taken).
  TKDBConstraintDef* AddConstraintFromIndex(const TKDBIndexDef& indexDef, const std::string& tableName,
                                            const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                                            const TKDBNewObjectId& newObjectId);
  // The stored list; key constraints that share a name (two unique indexes on one column, as
  // files written before such names were told apart hold them) are renamed as above.
  void LoadFromStream(TKDBStream& stream) override;
  // Deletes the first PK or Unique constraint of the index; false when there is none.
  bool DeleteConstraintForIndexID(int32_t indexId);

 protected:
  const char* ClassName() const override { return "TKDBConstraintDefs"; }
  // 10427 "Duplicate constraint name %s".
  const TKDBErrorCode& DuplicateNameError() const override;
  // The subclass of Source's type; 30035 "Not implemented yet" for any other type.
  std::unique_ptr<TKDBMetaObjectDef> CreateDefLike(const TKDBMetaObjectDef& source) override;
  void SaveDefToStream(TKDBStream& stream, const TKDBMetaObjectDef& def) const override;
  // Name, or the first free one of the index's alternatives.
  std::string FreeKeyConstraintName(const std::string& name, const std::string& indexName) const;
  // 30316 "Unknown Constraint Type: '%d'" for a type byte other than 0, 2, 3 or 4.
  std::unique_ptr<TKDBMetaObjectDef> LoadDefFromStream(TKDBStream& stream) override;

 private:
  template <typename TDef>
  TDef* AddOf();
};

// A new definition of the constraint type; nil for a type without one (ctFK, unknown).
std::unique_ptr<TKDBConstraintDef> KDBCreateConstraintDef(TKDBConstraintType constraintType);
