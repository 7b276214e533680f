#pragma once
// The check of a table's constraints on a row about to be stored: primary key, unique, not-null
// and range checks, in the order the table lists them. The first violation raises its error (or,
// without raising, makes the check answer false).

#include <cstdint>

#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBFieldDef.h"

class TKDBDiskTableData;
class TKDBTableCursor;

class TKDBBaseConstraintManager {
 public:
  TKDBBaseConstraintManager(TKDBDiskTableData& table, const TKDBConstraintDefs& constraints,
                            const TKDBFieldDefs& fieldDefs)
      : LTable(&table), LConstraints(&constraints), LFieldDefs(&fieldDefs) {}

  // The cursor's RecordBuffer is the new row; for an update the cursor stands on the old one.
  bool CheckConstraints(TKDBTableCursor& cursor, bool toInsert, bool raiseException);

 private:
  // Each raises the violation's error.
  void CheckPrimaryKey(TKDBTableCursor& cursor, const TKDBConstraintDefPrimary& constraint, bool toInsert);
  void CheckUnique(TKDBTableCursor& cursor, const TKDBConstraintDefUnique& constraint, bool toInsert);
  void CheckNotNull(const uint8_t* row, const TKDBConstraintDefNotNull& constraint);
  void CheckRange(const uint8_t* row, const TKDBConstraintDefCheck& constraint);
  // The field with the object ID; -1 when there is none.
  int32_t FieldNoOfObject(int32_t objectID) const;

  TKDBDiskTableData* LTable;
  const TKDBConstraintDefs* LConstraints;
  const TKDBFieldDefs* LFieldDefs;
};
