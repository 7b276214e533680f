/*
 * Builds a new table's definitions from given field, index and constraint lists, and writes or
 * reads the three lists in that order. CreateTableDefs first refuses unsupported constraint types.
 * It then copies each list, draws fresh object IDs, and links and names the constraints; any
 * failure once copying has begun clears all three lists.
 */
#include "engine/metadata/KDBTableMetadata.h"

#include "engine/base/KDBException.h"

namespace {

// Raises the given code at the first constraint type that KDBCreateConstraintDef cannot create.
void CheckConstraintTypes(const TKDBConstraintDefs& constraintDefs, const TKDBErrorCode& unsupportedConstraint) {
  for (int32_t i = 0; i < constraintDefs.GetCount(); ++i) {
    if (!KDBCreateConstraintDef(constraintDefs.GetConstraintDef(i)->FConstraintType))
      throw EKDBException(unsupportedConstraint);
  }
}

// Draws one ID per definition, in list order.
void GiveNewObjectIds(TKDBMetaObjectDefs& defs, const TKDBNewObjectId& newObjectId) {
  for (int32_t i = 0; i < defs.GetCount(); ++i) defs.GetDef(i)->FObjectID = newObjectId();
}

}  // namespace

void TKDBTableMetadata::CreateTableDefs(const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs,
                                        const TKDBConstraintDefs& constraintDefs, const TKDBNewObjectId& newObjectId,
                                        const TKDBErrorCode& unsupportedConstraint) {
  // Runs before the try, so a refused type leaves the current lists untouched and draws no ID.
  CheckConstraintTypes(constraintDefs, unsupportedConstraint);
  try {
    FFieldDefs.Assign(fieldDefs);
    GiveNewObjectIds(FFieldDefs, newObjectId);
    FFieldDefs.RecalcFieldOffsets();
    FIndexDefs.Assign(indexDefs);
    GiveNewObjectIds(FIndexDefs, newObjectId);
    FConstraintDefs.Assign(constraintDefs);
    GiveNewObjectIds(FConstraintDefs, newObjectId);
    for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) {
      TKDBConstraintDef& def = *FConstraintDefs.GetConstraintDef(i);
      if (auto* column = dynamic_cast<TKDBConstraintDefNotNull*>(&def)) column->FTableName = FTableName;
      if (auto* key = dynamic_cast<TKDBConstraintDefUnique*>(&def)) key->FTableName = FTableName;
      // Linking needs the field and index IDs drawn above, so it must come after them.
      LinkObjectId(def);
    }
    FillConstraintAutoNames();
  } catch (...) {
    FFieldDefs.Clear();
    FIndexDefs.Clear();
    FConstraintDefs.Clear();
    throw;
  }
}

void TKDBTableMetadata::SaveToStream(TKDBStream& stream) const {
  FFieldDefs.SaveToStream(stream);
  FIndexDefs.SaveToStream(stream);
  FConstraintDefs.SaveToStream(stream);
}

void TKDBTableMetadata::LoadFromStream(TKDBStream& stream) {
  FFieldDefs.LoadFromStream(stream);
  FIndexDefs.LoadFromStream(stream);
  FConstraintDefs.LoadFromStream(stream);
}
