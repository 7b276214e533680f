/*
 * Keeps index definitions: their key columns, flags and B-tree root, their stored form, and the
 * search for an index that can serve a requested key. TKDBIndexDef builds columns from parallel
 * name, order and case lists, copies itself from another definition, and writes and reads its
 * fields in one fixed order after the base definition's. TKDBIndexDefs adds typed access to the
 * definition list and FindIndex, which tests each index's leading columns with ColumnServes.
 */
#include "engine/metadata/KDBIndexDef.h"

#include "engine/base/KDBException.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBMetaStream.h"
#include "engine/streams/KDBStream.h"
#include "platform/locale/Collation.h"

namespace {

// Stored bytes of a column without its name: length byte, two flags, maximum indexed size.
constexpr int32_t MinStoredColumnSize = 7;

void CheckSameLength(const TKDBStringList& first, const TKDBStringList& second, const TKDBErrorCode& error) {
  if (first.size() != second.size())
    throw EKDBException(error, {first.size(), second.size()});
}

void CheckNotNil(const TKDBStringList* list, const TKDBErrorCode& error) {
  if (list == nullptr) throw EKDBException(error);
}

// Keywords match in any letter case; any other entry, empty included, matches none of them.
bool IsKeyword(const std::string& entry, const char* keyword) { return AnsiUpperCase(entry) == keyword; }

// Whether Column serves the requested name, order and case entry.
bool ColumnServes(const TKDBIndexColumn& column, const std::string& upperFieldName, const std::string& ascDesc,
                  const std::string& caseSensitivity, const TKDBFieldDefs& fieldDefs) {
  // UpperFieldName is already uppercased by the caller, so only the column's name is converted
  // here.
  if (AnsiUpperCase(column.FFieldName) != upperFieldName) return false;
  // An entry that is neither ASC nor DESC leaves the order free.
  if (IsKeyword(ascDesc, "ASC") && column.FDescending) return false;
  if (IsKeyword(ascDesc, "DESC") && !column.FDescending) return false;
  // NO_CASE is tested before CASE and needs a case-insensitive column whatever the field type.
  if (IsKeyword(caseSensitivity, "NO_CASE")) return column.FCaseInsensitive;
  if (IsKeyword(caseSensitivity, "CASE") && column.FCaseInsensitive) {
    // A case-insensitive column still serves CASE when the field is not text or is not among
    // FieldDefs; e.g. a DESC NO_CASE index on an integer column answers a DESC CASE request.
    const TKDBFieldDef* field = fieldDefs.GetFieldDefByName(upperFieldName);
    return field == nullptr || !IsStringBaseType(field->FBaseFieldType);
  }
  // A case-sensitive column under CASE, or any other case entry, is accepted.
  return true;
}

}  // namespace

void TKDBIndexDef::Assign(const TKDBMetaObjectDef& source) {
  TKDBMetaObjectDef::Assign(source);
  // The base part is always copied; the index part only from another TKDBIndexDef, never from
  // itself.
  const auto* index = dynamic_cast<const TKDBIndexDef*>(&source);
  if (index == nullptr || index == this) return;
  FIndexType = index->FIndexType;
  FUnique = index->FUnique;
  FPrimary = index->FPrimary;
  FRootPageNo = index->FRootPageNo;
  FIndexColumns = index->FIndexColumns;
  // Unlike a load, the run-time fields (temporary, session, table state, rebuild) are copied too.
  FTemporary = index->FTemporary;
  FSessionID = index->FSessionID;
  FTableState = index->FTableState;
  FNeedRebuild = index->FNeedRebuild;
}

void TKDBIndexDef::AssignByNames(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                                 const TKDBStringList& caseSensitivityList) {
  // Both lengths are checked before the old columns are cleared, so a mismatch leaves the
  // definition as it was.
  CheckSameLength(fieldNames, ascDescList, KDBErrIndexOrderCountMismatch);
  CheckSameLength(fieldNames, caseSensitivityList, KDBErrIndexCaseCountMismatch);
  FIndexColumns.clear();
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    TKDBIndexColumn column;
    column.FFieldName = fieldNames[i];
    column.FDescending = IsKeyword(ascDescList[i], "DESC");
    column.FCaseInsensitive = IsKeyword(caseSensitivityList[i], "NO_CASE");
    column.FMaxIndexedSize = 20;
    FIndexColumns.push_back(std::move(column));
  }
}

// A negative count empties the list instead of reaching resize as a huge size_t.
void TKDBIndexDef::SetColumnCount(int32_t count) { FIndexColumns.resize(static_cast<size_t>(count < 0 ? 0 : count)); }

void TKDBIndexDef::SaveToStream(TKDBStream& stream) const {
  TKDBMetaObjectDef::SaveToStream(stream);
  // Items follow the base definition's in exactly the order LoadFromStream reads them; changing
  // the order on one side alone breaks stored data.
  KDBWriteLEItem<uint8_t>(stream, FIndexType, KDBItemIndexType);
  KDBWriteBoolItem(stream, FUnique, KDBItemIndexUnique);
  KDBWriteBoolItem(stream, FPrimary, KDBItemIndexPrimary);
  KDBWriteLEItem<int32_t>(stream, ColumnCount(), KDBItemIndexColumnCount);
  KDBWriteLEItem<int32_t>(stream, FRootPageNo, KDBItemIndexRootPageNo);
  for (const TKDBIndexColumn& column : FIndexColumns) {
    KDBWriteShortString(stream, column.FFieldName, KDBItemIndexColumnNameLength, KDBItemIndexColumnName);
    KDBWriteBoolItem(stream, column.FDescending, KDBItemIndexColumnDescending);
    KDBWriteBoolItem(stream, column.FCaseInsensitive, KDBItemIndexColumnCaseInsensitive);
    KDBWriteLEItem<int32_t>(stream, column.FMaxIndexedSize, KDBItemIndexColumnMaxIndexedSize);
  }
}

void TKDBIndexDef::LoadFromStream(TKDBStream& stream) {
  TKDBMetaObjectDef::LoadFromStream(stream);
  const uint8_t indexType = KDBReadLEItem<uint8_t>(stream, KDBItemIndexType);
  // Only known types are accepted; the message names the index, whose FName the base load has just
  // read.
  if (indexType > itAnotherOne)
    throw EKDBException(KDBErrUnknownStoredIndexType, {indexType, FName});
  FIndexType = static_cast<TKDBIndexType>(indexType);
  FUnique = KDBReadBoolItem(stream, KDBItemIndexUnique);
  FPrimary = KDBReadBoolItem(stream, KDBItemIndexPrimary);
  const int32_t columnCount = KDBReadLEItem<int32_t>(stream, KDBItemIndexColumnCount);
  FRootPageNo = KDBReadLEItem<int32_t>(stream, KDBItemIndexRootPageNo);
  // E.g. 2 columns need at least 14 bytes; with 10 bytes left the count is refused before any
  // column is read.
  if (columnCount < 0 || static_cast<int64_t>(columnCount) * MinStoredColumnSize > stream.Size() - stream.Position())
    throw EKDBException(KDBErrInvalidIndexColumnCount, {columnCount, FName});
  FIndexColumns.clear();
  for (int32_t i = 0; i < columnCount; ++i) {
    TKDBIndexColumn column;
    column.FFieldName = KDBReadShortString(stream, KDBItemIndexColumnNameLength, KDBItemIndexColumnName);
    column.FDescending = KDBReadBoolItem(stream, KDBItemIndexColumnDescending);
    column.FCaseInsensitive = KDBReadBoolItem(stream, KDBItemIndexColumnCaseInsensitive);
    column.FMaxIndexedSize = KDBReadLEItem<int32_t>(stream, KDBItemIndexColumnMaxIndexedSize);
    FIndexColumns.push_back(std::move(column));
  }
  // Run-time state is not in the stored form, so a loaded index is reset to a non-temporary one
  // with no owning session.
  FTemporary = false;
  FSessionID = -1;
  FTableState = 0;
  FNeedRebuild = false;
}

TKDBIndexDef* TKDBIndexDefs::AddCreated() { return static_cast<TKDBIndexDef*>(TKDBMetaObjectDefs::AddCreated()); }

TKDBIndexDef* TKDBIndexDefs::GetIndexDef(int32_t index) const { return static_cast<TKDBIndexDef*>(GetDef(index)); }

void TKDBIndexDefs::SetIndexDef(int32_t index, std::unique_ptr<TKDBIndexDef> def) {
  GetDef(index);  // range check
  FDefsList[static_cast<size_t>(index)] = std::move(def);
}

std::unique_ptr<TKDBMetaObjectDef> TKDBIndexDefs::InternalAddCreated() { return std::make_unique<TKDBIndexDef>(); }

const TKDBErrorCode& TKDBIndexDefs::DuplicateNameError() const { return KDBErrDuplicateIndexName; }

int32_t TKDBIndexDefs::FindIndex(const TKDBStringList* fieldNames, const TKDBStringList* ascDescList,
                                 const TKDBStringList* caseSensitivityList, int32_t sessionID,
                                 const TKDBFieldDefs& fieldDefs) const {
  CheckNotNil(fieldNames, KDBErrFindIndexNilFieldNames);
  CheckNotNil(ascDescList, KDBErrFindIndexNilOrders);
  CheckNotNil(caseSensitivityList, KDBErrFindIndexNilCaseList);
  CheckSameLength(*fieldNames, *ascDescList, KDBErrFindIndexOrderCountMismatch);
  CheckSameLength(*fieldNames, *caseSensitivityList, KDBErrFindIndexCaseCountMismatch);
  TKDBStringList upperNames;
  for (const std::string& name : *fieldNames) upperNames.push_back(AnsiUpperCase(name));
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKDBIndexDef& def = *GetIndexDef(i);
    // An index shorter than the key cannot serve it; a longer one may, through its leading
    // columns.
    if (static_cast<size_t>(def.ColumnCount()) < upperNames.size()) continue;
    // A temporary index serves only the session it was built for.
    if (def.FTemporary && def.FSessionID != sessionID) continue;
    bool serves = true;
    for (size_t j = 0; serves && j < upperNames.size(); ++j) {
      serves = ColumnServes(def.Column(static_cast<int32_t>(j)), upperNames[j], (*ascDescList)[j],
                            (*caseSensitivityList)[j], fieldDefs);
    }
    // The result is the object ID, not the position in the list; the first serving index wins.
    if (serves) return def.FObjectID;
  }
  return -1;
}
