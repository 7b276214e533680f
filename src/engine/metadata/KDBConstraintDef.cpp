/*
 * Implements constraint definitions and their list. Each class copies, saves and loads its own
 * fields after those of the base definition, and save and load must keep the same field order. Key
 * constraints (PK, Unique) refer to an index and its columns; column constraints (NotNull, Check)
 * refer to one field. TKDBConstraintDefs creates the right class from a stored type byte, links
 * names to the object IDs of fields and indexes, and gives constraints names that are not yet
 * used, both when adding one from an index and after loading a list.
 */
#include "engine/metadata/KDBConstraintDef.h"

#include <random>

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"
#include "engine/metadata/KDBMetaStream.h"
#include "engine/streams/KDBVariantStream.h"

namespace {

// Stored bytes of a key column without its name: object ID, prefix, length byte.
constexpr int32_t MinStoredKeyColumnSize = 9;

// Byte-wide framing serves the column constraints and int32 framing the key constraints, matching
// the stored form described in the header.
void WriteByteFramed(TKDBStream& stream, const std::string& text, const TKDBStreamItemCodes& prefixCodes,
                     const TKDBStreamItemCodes& textCodes) {
  KDBWritePrefixedShortString(stream, text, TKDBPrefixSize::Byte, prefixCodes, textCodes);
}

std::string ReadByteFramed(TKDBStream& stream, const TKDBStreamItemCodes& prefixCodes,
                           const TKDBStreamItemCodes& textCodes) {
  return KDBReadPrefixedShortString(stream, TKDBPrefixSize::Byte, prefixCodes, textCodes);
}

void WriteInt32Framed(TKDBStream& stream, const std::string& text, const TKDBStreamItemCodes& prefixCodes,
                      const TKDBStreamItemCodes& textCodes) {
  KDBWritePrefixedShortString(stream, text, TKDBPrefixSize::Int32, prefixCodes, textCodes);
}

std::string ReadInt32Framed(TKDBStream& stream, const TKDBStreamItemCodes& prefixCodes,
                            const TKDBStreamItemCodes& textCodes) {
  return KDBReadPrefixedShortString(stream, TKDBPrefixSize::Int32, prefixCodes, textCodes);
}

// PK counts with Unique because TKDBConstraintDefPrimary derives from TKDBConstraintDefUnique; the
// static_casts below rely on this pairing.
bool IsKeyConstraint(const TKDBConstraintDef& def) {
  return def.FConstraintType == ctPK || def.FConstraintType == ctUnique;
}

// Check derives from NotNull, so both carry the FColumnName and FColumnObjectID that column
// linking uses.
bool IsColumnConstraint(const TKDBConstraintDef& def) {
  return def.FConstraintType == ctNotNull || def.FConstraintType == ctCheck;
}

// Columns are collected locally and stored only after every field is found, so a missing index or
// field leaves the definition unchanged; the column order follows the index.
void LinkKeyConstraint(TKDBConstraintDefUnique& def, const TKDBFieldDefs& fieldDefs, const TKDBIndexDefs& indexDefs) {
  const bool primary = def.FConstraintType == ctPK;
  const TKDBIndexDef* index = indexDefs.GetIndexDefByName(def.FIndexName);
  if (index == nullptr)
    throw EKDBException(primary ? KDBErrPrimaryKeyIndexNotFound : KDBErrUniqueIndexNotFound, {def.FIndexName});
  std::vector<TKDBConstraintColumn> columns;
  for (const TKDBIndexColumn& indexColumn : index->FIndexColumns) {
    const TKDBFieldDef* field = fieldDefs.GetFieldDefByName(indexColumn.FFieldName);
    if (field == nullptr) {
      throw EKDBException(primary ? KDBErrPrimaryKeyFieldNotFound : KDBErrUniqueFieldNotFound,
                          {indexColumn.FFieldName});
    }
    columns.push_back({indexColumn.FFieldName, field->FObjectID});
  }
  def.FIndexObjectID = index->FObjectID;
  def.Columns = std::move(columns);
}

// Only the column's object ID is set; the table IDs are left as they are.
void LinkColumnConstraint(TKDBConstraintDefNotNull& def, const TKDBFieldDefs& fieldDefs) {
  const TKDBFieldDef* field = fieldDefs.GetFieldDefByName(def.FColumnName);
  if (field == nullptr) throw EKDBException(KDBErrConstraintFieldNotFound, {def.FColumnName});
  def.FColumnObjectID = field->FObjectID;
}

}  // namespace

// ---- NotNull

void TKDBConstraintDefNotNull::Assign(const TKDBMetaObjectDef& source) {
  // Base fields are always copied; the constraint fields only when the source is a NotNull or a
  // Check, otherwise they keep their values.
  TKDBMetaObjectDef::Assign(source);
  const auto* notNull = dynamic_cast<const TKDBConstraintDefNotNull*>(&source);
  if (notNull == nullptr) return;
  FTableSchemaName = notNull->FTableSchemaName;
  FTableSchemaObjectID = notNull->FTableSchemaObjectID;
  FTableName = notNull->FTableName;
  FTableObjectID = notNull->FTableObjectID;
  FColumnName = notNull->FColumnName;
  FColumnObjectID = notNull->FColumnObjectID;
}

// The order (three IDs, then three names) must match LoadFromStream.
void TKDBConstraintDefNotNull::SaveToStream(TKDBStream& stream) const {
  TKDBMetaObjectDef::SaveToStream(stream);
  KDBWriteLEItem<int32_t>(stream, FTableSchemaObjectID, KDBItemTableSchemaObjectID);
  KDBWriteLEItem<int32_t>(stream, FTableObjectID, KDBItemTableObjectID);
  KDBWriteLEItem<int32_t>(stream, FColumnObjectID, KDBItemColumnObjectID);
  WriteByteFramed(stream, FTableSchemaName, KDBItemTableSchemaNamePrefix, KDBItemTableSchemaName);
  WriteByteFramed(stream, FTableName, KDBItemTableNamePrefix, KDBItemTableName);
  WriteByteFramed(stream, FColumnName, KDBItemColumnNamePrefix, KDBItemColumnName);
}

void TKDBConstraintDefNotNull::LoadFromStream(TKDBStream& stream) {
  TKDBMetaObjectDef::LoadFromStream(stream);
  FTableSchemaObjectID = KDBReadLEItem<int32_t>(stream, KDBItemTableSchemaObjectID);
  FTableObjectID = KDBReadLEItem<int32_t>(stream, KDBItemTableObjectID);
  FColumnObjectID = KDBReadLEItem<int32_t>(stream, KDBItemColumnObjectID);
  FTableSchemaName = ReadByteFramed(stream, KDBItemTableSchemaNamePrefix, KDBItemTableSchemaName);
  FTableName = ReadByteFramed(stream, KDBItemTableNamePrefix, KDBItemTableName);
  FColumnName = ReadByteFramed(stream, KDBItemColumnNamePrefix, KDBItemColumnName);
}

// ---- Check

TKDBConstraintDefCheck::TKDBConstraintDefCheck()
    : TKDBConstraintDefNotNull(ctCheck),
      FMinValue(std::make_unique<TKDBVariant>(bftUnknown)),
      FMaxValue(std::make_unique<TKDBVariant>(bftUnknown)) {}

TKDBConstraintDefCheck::~TKDBConstraintDefCheck() = default;

void TKDBConstraintDefCheck::Assign(const TKDBMetaObjectDef& source) {
  TKDBConstraintDefNotNull::Assign(source);
  const auto* check = dynamic_cast<const TKDBConstraintDefCheck*>(&source);
  // A source that is this object is skipped, so the bounds are never assigned onto themselves.
  if (check == nullptr || check == this) return;
  FMinValue->Assign(*check->FMinValue, true);
  FMaxValue->Assign(*check->FMaxValue, true);
}

void TKDBConstraintDefCheck::SaveToStream(TKDBStream& stream) const {
  TKDBConstraintDefNotNull::SaveToStream(stream);
  // The bounds follow the NotNull body, minimum before maximum, as LoadFromStream reads them.
  SaveVariantToStream(*FMinValue, stream);
  SaveVariantToStream(*FMaxValue, stream);
}

void TKDBConstraintDefCheck::LoadFromStream(TKDBStream& stream) {
  TKDBConstraintDefNotNull::LoadFromStream(stream);
  KDBReadStoredValue(stream, *FMinValue);
  KDBReadStoredValue(stream, *FMaxValue);
}

// ---- Unique and PK

void TKDBConstraintDefUnique::Assign(const TKDBMetaObjectDef& source) {
  // There is no constraint base with fields to call, so the base definition is assigned directly
  // and Columns is copied whole.
  TKDBMetaObjectDef::Assign(source);
  const auto* unique = dynamic_cast<const TKDBConstraintDefUnique*>(&source);
  if (unique == nullptr) return;
  FTableSchemaName = unique->FTableSchemaName;
  FTableSchemaObjectID = unique->FTableSchemaObjectID;
  FTableName = unique->FTableName;
  FTableObjectID = unique->FTableObjectID;
  FIndexName = unique->FIndexName;
  FIndexObjectID = unique->FIndexObjectID;
  Columns = unique->Columns;
}

void TKDBConstraintDefUnique::SaveToStream(TKDBStream& stream) const {
  TKDBMetaObjectDef::SaveToStream(stream);
  KDBWriteLEItem<int32_t>(stream, FTableSchemaObjectID, KDBItemTableSchemaObjectID);
  KDBWriteLEItem<int32_t>(stream, FTableObjectID, KDBItemTableObjectID);
  KDBWriteLEItem<int32_t>(stream, FIndexObjectID, KDBItemIndexObjectID);
  WriteInt32Framed(stream, FTableSchemaName, KDBItemKeyTableSchemaNamePrefix, KDBItemKeyTableSchemaName);
  WriteInt32Framed(stream, FTableName, KDBItemKeyTableNamePrefix, KDBItemKeyTableName);
  WriteInt32Framed(stream, FIndexName, KDBItemIndexNamePrefix, KDBItemIndexName);
  // The column count comes before the columns, each written as object ID then name, which
  // LoadFromStream mirrors.
  KDBWriteLEItem<int32_t>(stream, static_cast<int32_t>(Columns.size()), KDBItemKeyColumnCount);
  for (const TKDBConstraintColumn& column : Columns) {
    KDBWriteLEItem<int32_t>(stream, column.ColumnObjectID, KDBItemKeyColumnObjectID);
    WriteInt32Framed(stream, column.ColumnName, KDBItemKeyColumnNamePrefix, KDBItemKeyColumnName);
  }
}

void TKDBConstraintDefUnique::LoadFromStream(TKDBStream& stream) {
  TKDBMetaObjectDef::LoadFromStream(stream);
  FTableSchemaObjectID = KDBReadLEItem<int32_t>(stream, KDBItemTableSchemaObjectID);
  FTableObjectID = KDBReadLEItem<int32_t>(stream, KDBItemTableObjectID);
  FIndexObjectID = KDBReadLEItem<int32_t>(stream, KDBItemIndexObjectID);
  FTableSchemaName = ReadInt32Framed(stream, KDBItemKeyTableSchemaNamePrefix, KDBItemKeyTableSchemaName);
  FTableName = ReadInt32Framed(stream, KDBItemKeyTableNamePrefix, KDBItemKeyTableName);
  FIndexName = ReadInt32Framed(stream, KDBItemIndexNamePrefix, KDBItemIndexName);
  // The count is read together with MinStoredKeyColumnSize, the least bytes one stored column
  // takes, and KDBErrInvalidKeyColumnCount as its error.
  const int32_t columnCount =
      KDBReadItemCount(stream, KDBItemKeyColumnCount, MinStoredKeyColumnSize, KDBErrInvalidKeyColumnCount);
  // Loaded columns replace any held before.
  Columns.clear();
  for (int32_t i = 0; i < columnCount; ++i) {
    TKDBConstraintColumn column;
    column.ColumnObjectID = KDBReadLEItem<int32_t>(stream, KDBItemKeyColumnObjectID);
    column.ColumnName = ReadInt32Framed(stream, KDBItemKeyColumnNamePrefix, KDBItemKeyColumnName);
    Columns.push_back(std::move(column));
  }
}

// ---- the list

std::unique_ptr<TKDBConstraintDef> KDBCreateConstraintDef(TKDBConstraintType constraintType) {
  // ctFK and unknown values give nil; the callers turn that into their own errors.
  switch (constraintType) {
    case ctPK: return std::make_unique<TKDBConstraintDefPrimary>();
    case ctUnique: return std::make_unique<TKDBConstraintDefUnique>();
    case ctNotNull: return std::make_unique<TKDBConstraintDefNotNull>();
    case ctCheck: return std::make_unique<TKDBConstraintDefCheck>();
    default: return nullptr;
  }
}

// Each thread seeds its own generator once; both bounds 0 and 65534 can be drawn.
int32_t KDBRandomNameNumber() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int32_t>(0, 65534)(generator);
}

// The list takes ownership; the returned pointer stays valid while the definition is in the list.
template <typename TDef>
TDef* TKDBConstraintDefs::AddOf() {
  auto def = std::make_unique<TDef>();
  TDef* added = def.get();
  Add(std::move(def));
  return added;
}

TKDBConstraintDefNotNull* TKDBConstraintDefs::AddNotNull() { return AddOf<TKDBConstraintDefNotNull>(); }
TKDBConstraintDefCheck* TKDBConstraintDefs::AddCheck() { return AddOf<TKDBConstraintDefCheck>(); }
TKDBConstraintDefPrimary* TKDBConstraintDefs::AddPK() { return AddOf<TKDBConstraintDefPrimary>(); }
TKDBConstraintDefUnique* TKDBConstraintDefs::AddUnique() { return AddOf<TKDBConstraintDefUnique>(); }

// A source that is not a constraint, or whose type has no class, raises
// KDBErrNoConstraintOfSourceType.
std::unique_ptr<TKDBMetaObjectDef> TKDBConstraintDefs::CreateDefLike(const TKDBMetaObjectDef& source) {
  const auto* constraint = dynamic_cast<const TKDBConstraintDef*>(&source);
  std::unique_ptr<TKDBConstraintDef> def = constraint ? KDBCreateConstraintDef(constraint->FConstraintType) : nullptr;
  if (!def) throw EKDBException(KDBErrNoConstraintOfSourceType);
  return def;
}

void TKDBConstraintDefs::SaveDefToStream(TKDBStream& stream, const TKDBMetaObjectDef& def) const {
  // The type byte goes before the body so that LoadDefFromStream can create the right class before
  // reading it.
  KDBWriteLEItem<uint8_t>(stream, static_cast<const TKDBConstraintDef&>(def).FConstraintType, KDBItemConstraintType);
  def.SaveToStream(stream);
}

std::unique_ptr<TKDBMetaObjectDef> TKDBConstraintDefs::LoadDefFromStream(TKDBStream& stream) {
  // Example: a stored 1 (ctFK) has no class and raises KDBErrUnknownStoredConstraintType with that
  // byte.
  const uint8_t constraintType = KDBReadLEItem<uint8_t>(stream, KDBItemConstraintType);
  std::unique_ptr<TKDBConstraintDef> def = KDBCreateConstraintDef(static_cast<TKDBConstraintType>(constraintType));
  if (!def) throw EKDBException(KDBErrUnknownStoredConstraintType, {constraintType});
  def->LoadFromStream(stream);
  return def;
}

void TKDBConstraintDefs::LinkObjectId(TKDBConstraintDef& def, const TKDBFieldDefs& fieldDefs,
                                      const TKDBIndexDefs& indexDefs) {
  // PK and Unique are linked through their index, NotNull and Check through their field.
  if (IsKeyConstraint(def))
    LinkKeyConstraint(static_cast<TKDBConstraintDefUnique&>(def), fieldDefs, indexDefs);
  else if (IsColumnConstraint(def))
    LinkColumnConstraint(static_cast<TKDBConstraintDefNotNull&>(def), fieldDefs);
  else
    throw EKDBException(KDBErrLinkConstraintNotImplemented);
}

void TKDBConstraintDefs::FillConstraintAutoNames(const std::string& tableName,
                                                 const TKDBRandomNameNumber& randomNumber) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    TKDBConstraintDef& def = *GetConstraintDef(i);
    if (!def.FName.empty()) continue;
    // An unnamed PK or Unique raises here; those get their names from AddConstraintFromIndex.
    if (!IsColumnConstraint(def)) throw EKDBException(KDBErrAutoNameConstraintNotImplemented);
    const char* kind = def.FConstraintType == ctNotNull ? "C_NotNull" : "C_Check";
    const std::string baseName =
        std::string("$") + kind + "$" + tableName + "$" + static_cast<TKDBConstraintDefNotNull&>(def).FColumnName;
    std::string name = baseName;
    while (GetDefNumberByName(name) >= 0) name = baseName + std::to_string(randomNumber());
    def.FName = name;
  }
}

TKDBConstraintDef* TKDBConstraintDefs::AddConstraintFromIndex(const TKDBIndexDef& indexDef,
                                                              const std::string& tableName,
                                                              const TKDBFieldDefs& fieldDefs,
                                                              const TKDBIndexDefs& indexDefs,
                                                              const TKDBNewObjectId& newObjectId) {
  // An index that is neither primary nor unique adds nothing.
  if (!indexDef.FPrimary && !indexDef.FUnique) return nullptr;
  std::unique_ptr<TKDBConstraintDefUnique> def;
  if (indexDef.FPrimary)
    def = std::make_unique<TKDBConstraintDefPrimary>();
  else
    def = std::make_unique<TKDBConstraintDefUnique>();
  // Example: a unique index on A and B gives "C_Unique$A$B"; each column's object ID stays -1
  // until linking.
  def->FName = indexDef.FPrimary ? "C_PK" : "C_Unique";
  for (const TKDBIndexColumn& column : indexDef.FIndexColumns) {
    def->FName += "$" + column.FFieldName;
    def->Columns.push_back({column.FFieldName, -1});
  }
  // The free name is chosen before adding, so the new definition cannot clash with itself.
  def->FName = FreeKeyConstraintName(def->FName, indexDef.FName);
  def->FTableName = tableName;
  def->FIndexName = indexDef.FName;
  def->FIndexObjectID = indexDef.FObjectID;
  // If linking throws, the definition is freed without being added to the list.
  def->FObjectID = newObjectId();
  // Linking looks the index up by name among indexDefs and replaces Columns with its columns and
  // their field object IDs.
  LinkObjectId(*def, fieldDefs, indexDefs);
  TKDBConstraintDef* added = def.get();
  Add(std::move(def));
  return added;
}

// Example: "C_Unique$A" taken, index IX2: "C_Unique$A@IX2", then "C_Unique$A@IX2#2", "#3" and so
// on.
std::string TKDBConstraintDefs::FreeKeyConstraintName(const std::string& name, const std::string& indexName) const {
  if (GetDefNumberByName(name) < 0) return name;
  const std::string withIndex = name + "@" + indexName;
  std::string candidate = withIndex;
  for (int32_t number = 2; GetDefNumberByName(candidate) >= 0; ++number) candidate = withIndex + "#" + std::to_string(number);
  return candidate;
}

void TKDBConstraintDefs::LoadFromStream(TKDBStream& stream) {
  TKDBMetaObjectDefs::LoadFromStream(stream);
  for (int32_t i = 0; i < GetCount(); ++i) {
    TKDBConstraintDef& def = *GetConstraintDef(i);
    // When the lookup by name answers another position than i, another definition holds this name
    // and this key constraint is renamed; the one the lookup finds keeps its name.
    if (IsKeyConstraint(def) && GetDefNumberByName(def.FName) != i)
      def.FName = FreeKeyConstraintName(def.FName, static_cast<TKDBConstraintDefUnique&>(def).FIndexName);
  }
}

const TKDBErrorCode& TKDBConstraintDefs::DuplicateNameError() const { return KDBErrDuplicateConstraintName; }

// Stops at the first match, so the deletion never disturbs the loop's indexing.
bool TKDBConstraintDefs::DeleteConstraintForIndexID(int32_t indexId) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKDBConstraintDef& def = *GetConstraintDef(i);
    if (IsKeyConstraint(def) && static_cast<const TKDBConstraintDefUnique&>(def).FIndexObjectID == indexId) {
      Delete(i);
      return true;
    }
  }
  return false;
}
