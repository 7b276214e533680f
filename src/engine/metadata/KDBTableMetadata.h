#pragma once
// The definitions of one table: its fields, indexes and constraints, and their stored form.
//
// The table's metadata file holds the stored field list, index list and constraint list in
// this order, followed by the record store's and the BLOB store's own parts (written and read
// by those stores, not here).

#include <string>

#include "engine/base/KDBErrorCodes.h"
#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"

class TKDBStream;

class TKDBTableMetadata {
 public:
  std::string FTableName;
  TKDBFieldDefs FFieldDefs;
  TKDBIndexDefs FIndexDefs;
  TKDBConstraintDefs FConstraintDefs;

  // The definitions of a new table: copies of the given lists, each definition with a new
  // object ID (fields, then indexes, then constraints, in list order). Constraints take the
  // table's name, are linked to the fields and indexes and named when unnamed; a constraint
  // type without support raises UnsupportedConstraint (the "Not implemented yet" of a disk or
  // of a memory table) before anything is taken over.
  void CreateTableDefs(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                       const TKDBConstraintDefs& constraintDefs, const TKDBNewObjectId& newObjectId,
                       const TKDBErrorCode& unsupportedConstraint);

  // Links a constraint against this table's fields and indexes.
  void LinkObjectId(TKDBConstraintDef& def) const {
    TKDBConstraintDefs::LinkObjectId(def, FFieldDefs, FIndexDefs);
  }
  void FillConstraintAutoNames(const TKDBRandomNameNumber& randomNumber = KDBRandomNameNumber) {
    FConstraintDefs.FillConstraintAutoNames(FTableName, randomNumber);
  }
  // The constraint an index added to this table implies (the index must be among FIndexDefs).
  TKDBConstraintDef* AddConstraintFromIndex(const TKDBIndexDef& indexDef, const TKDBNewObjectId& newObjectId) {
    return FConstraintDefs.AddConstraintFromIndex(indexDef, FTableName, FFieldDefs, FIndexDefs, newObjectId);
  }
  bool DeleteConstraintForIndexID(int32_t indexId) { return FConstraintDefs.DeleteConstraintForIndexID(indexId); }

  // The three stored lists, in order.
  void SaveToStream(TKDBStream& stream) const;
  void LoadFromStream(TKDBStream& stream);
};
