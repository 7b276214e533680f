/*
 * Checks one row image against a table's constraint definitions and raises an EKDBException on the
 * first violation. Each constraint's column is found by object ID among the field definitions.
 * CheckConstraints walks the list in order and dispatches on the constraint type. Primary-key and
 * unique checks ask the disk table data about the constraint's index; not-null and range checks
 * read only the row bytes. With raiseException false, the exception becomes a false result.
 */
#include "engine/cursors/KDBConstraintManager.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/tables/KDBDiskTableData.h"

// Linear scan in field order; the first field with the ID is returned.
int32_t TKDBBaseConstraintManager::FieldNoOfObject(int32_t objectID) const {
  for (int32_t i = 0; i < LFieldDefs->GetCount(); ++i)
    if (LFieldDefs->GetFieldDef(i)->FObjectID == objectID) return i;
  return -1;
}

void TKDBBaseConstraintManager::CheckPrimaryKey(TKDBTableCursor& cursor, const TKDBConstraintDefPrimary& constraint,
                                                bool toInsert) {
  // The key is refused as NULL only when every column is NULL; one non-NULL column passes this
  // test. names gathers the column names for the message, e.g. "Id,Code".
  bool allNull = true;
  std::string names;
  for (const TKDBConstraintColumn& column : constraint.Columns) {
    const int32_t fieldNo = FieldNoOfObject(column.ColumnObjectID);
    if (fieldNo < 0) throw EKDBException(KDBErrPKFieldNotFound, {column.ColumnObjectID});
    allNull = allNull && IsNullBit(fieldNo, cursor.RecordBuffer.data());
    names += (names.empty() ? "" : ",") + LFieldDefs->GetFieldDef(fieldNo)->FName;
  }
  // With no columns the loop never runs, allNull stays true, and this check raises.
  if (allNull) throw EKDBException(KDBErrPKNull, {constraint.FName, names});
  // toInsert tells the table whether the row is new or an update whose cursor stands on the old
  // row.
  if (LTable->IsUniqueConstraintFailed(cursor, constraint.FIndexObjectID, toInsert))
    throw EKDBException(KDBErrPKDuplicate, {constraint.FName});
}

void TKDBBaseConstraintManager::CheckUnique(TKDBTableCursor& cursor, const TKDBConstraintDefUnique& constraint,
                                            bool toInsert) {
  if (LTable->IsUniqueConstraintFailed(cursor, constraint.FIndexObjectID, toInsert))
    throw EKDBException(KDBErrUniqueDuplicate, {constraint.FName});
}

void TKDBBaseConstraintManager::CheckNotNull(const uint8_t* row, const TKDBConstraintDefNotNull& constraint) {
  const int32_t fieldNo = FieldNoOfObject(constraint.FColumnObjectID);
  if (fieldNo < 0) throw EKDBException(KDBErrNotNullFieldNotFound, {constraint.FColumnObjectID});
  if (IsNullBit(fieldNo, row))
    throw EKDBException(KDBErrNotNullViolated, {constraint.FName, LFieldDefs->GetFieldDef(fieldNo)->FName});
}

void TKDBBaseConstraintManager::CheckRange(const uint8_t* row, const TKDBConstraintDefCheck& constraint) {
  const int32_t fieldNo = FieldNoOfObject(constraint.FColumnObjectID);
  if (fieldNo < 0) throw EKDBException(KDBErrCheckFieldNotFound, {constraint.FColumnObjectID});
  // A NULL value passes a range check; only a not-null constraint rejects NULL.
  if (IsNullBit(fieldNo, row)) return;
  TKDBVariant value;
  GetFieldValue(value, *LFieldDefs, *LFieldDefs, fieldNo, true, row);
  const std::string& fieldName = LFieldDefs->GetFieldDef(fieldNo)->FName;
  // A NULL bound means no bound. Compare runs on the bound, so cmprGreater means the minimum
  // exceeds the value: with minimum 1, value 0 fails and value 1 passes, because equality is
  // allowed.
  if (!constraint.FMinValue->IsNull() && constraint.FMinValue->Compare(value, false, false, false) == cmprGreater)
    throw EKDBException(KDBErrCheckBelowMinimum, {constraint.FName, fieldName, constraint.FMinValue->AsAnsiString()});
  // Likewise, cmprLower means the maximum is below the value: with maximum 1000, value 1001 fails.
  if (!constraint.FMaxValue->IsNull() && constraint.FMaxValue->Compare(value, false, false, false) == cmprLower)
    throw EKDBException(KDBErrCheckAboveMaximum, {constraint.FName, fieldName, constraint.FMaxValue->AsAnsiString()});
}

bool TKDBBaseConstraintManager::CheckConstraints(TKDBTableCursor& cursor, bool toInsert, bool raiseException) {
  try {
    for (int32_t i = 0; i < LConstraints->GetCount(); ++i) {
      const TKDBConstraintDef& constraint = *LConstraints->GetConstraintDef(i);
      switch (constraint.FConstraintType) {
        case ctPK: CheckPrimaryKey(cursor, static_cast<const TKDBConstraintDefPrimary&>(constraint), toInsert); break;
        case ctUnique: CheckUnique(cursor, static_cast<const TKDBConstraintDefUnique&>(constraint), toInsert); break;
        case ctNotNull: CheckNotNull(cursor.RecordBuffer.data(), static_cast<const TKDBConstraintDefNotNull&>(constraint)); break;
        case ctCheck: CheckRange(cursor.RecordBuffer.data(), static_cast<const TKDBConstraintDefCheck&>(constraint)); break;
        // A constraint type without a check here raises rather than being skipped.
        default: throw EKDBException(KDBErrConstraintNotImplemented);
      }
    }
  } catch (const EKDBException&) {
    if (raiseException) throw;
    return false;
  }
  return true;
}
