/*
 * Keeps a named definition with an object ID and an owning, ordered list of such definitions, and
 * moves both to and from a metadata stream. A definition's stored part is its name as a short
 * string followed by its object ID as a little-endian int32. The list cannot create definitions
 * itself: AddCreated, LoadFromStream and Assign all obtain new entries through the virtual
 * InternalAddCreated, which the base list rejects. Saving writes the count of entries that
 * IsStoredDef accepts, then each of those through SaveDefToStream. Loading clears the list, reads
 * a checked count and builds that many entries through LoadDefFromStream.
 */
#include "engine/metadata/KDBMetaObjectDef.h"

#include <stdexcept>

#include "engine/base/KDBException.h"
#include "engine/metadata/KDBMetaStream.h"
#include "platform/locale/Collation.h"

// Unlike the stored form, the copy also carries FSchemaName and FSchemaID, so a definition copied
// with Assign keeps schema fields that a reload would leave untouched.
void TKDBMetaObjectDef::Assign(const TKDBMetaObjectDef& source) {
  FName = source.FName;
  FObjectID = source.FObjectID;
  FSchemaName = source.FSchemaName;
  FSchemaID = source.FSchemaID;
}

void TKDBMetaObjectDef::LoadFromStream(TKDBStream& stream) {
  // The read order must mirror SaveToStream: a length byte, the name bytes, then four bytes of
  // object ID. For example, name "ID" with object ID 7 is 02 'I' 'D' 07 00 00 00.
  FName = KDBReadShortString(stream, KDBItemNameLength, KDBItemName);
  FObjectID = KDBReadLEItem<int32_t>(stream, KDBItemObjectID);
}

void TKDBMetaObjectDef::SaveToStream(TKDBStream& stream) const {
  KDBWriteShortString(stream, FName, KDBItemNameLength, KDBItemName);
  KDBWriteLEItem<int32_t>(stream, FObjectID, KDBItemObjectID);
}

namespace {

void CheckIndex(int32_t index, size_t count) {
  // A negative index is refused before the cast, where it would otherwise wrap to a huge size_t
  // and pass the upper bound.
  if (index < 0 || static_cast<size_t>(index) >= count) {
    throw std::out_of_range("definition index " + std::to_string(index) + " out of range");
  }
}

}  // namespace

int32_t TKDBMetaObjectDefs::GetCount() const { return static_cast<int32_t>(FDefsList.size()); }

void TKDBMetaObjectDefs::Add(std::unique_ptr<TKDBMetaObjectDef> def) { FDefsList.push_back(std::move(def)); }

TKDBMetaObjectDef* TKDBMetaObjectDefs::AddCreated() {
  // The list keeps ownership, and the returned pointer stays valid until that entry is deleted or
  // the list is cleared or reloaded.
  FDefsList.push_back(InternalAddCreated());
  return FDefsList.back().get();
}

void TKDBMetaObjectDefs::LoadFromStream(TKDBStream& stream) {
  Clear();
  // With a minimum item size of 1, a count larger than the bytes left is refused before the loop
  // runs. For example, a count of 1000 with 10 bytes remaining raises.
  FLoadedItemCount = KDBReadItemCount(stream, KDBItemListCount, 1, KDBErrInvalidListCount);
  for (int32_t i = 0; i < FLoadedItemCount; ++i) FDefsList.push_back(LoadDefFromStream(stream));
}

void TKDBMetaObjectDefs::SaveToStream(TKDBStream& stream) const {
  // The count precedes the definitions in the stream, so it is found first and counts only the
  // entries IsStoredDef accepts. A reader then finds exactly as many definitions as the count
  // says.
  int32_t storedCount = 0;
  for (const auto& def : FDefsList) storedCount += IsStoredDef(*def) ? 1 : 0;
  KDBWriteLEItem<int32_t>(stream, storedCount, KDBItemListCount);
  for (const auto& def : FDefsList) {
    if (IsStoredDef(*def)) SaveDefToStream(stream, *def);
  }
}

void TKDBMetaObjectDefs::Assign(const TKDBMetaObjectDefs& source) {
  // Without this guard, Clear would empty the source before anything was copied.
  if (&source == this) return;
  Clear();
  for (const auto& sourceDef : source.FDefsList) {
    // Because the list was just cleared, the check only looks at entries already copied in this
    // call. The comparison ignores case, so a source holding "Name" and then "NAME" raises on the
    // second.
    if (!sourceDef->FName.empty() && GetDefNumberByName(sourceDef->FName) >= 0)
      throw EKDBException(DuplicateNameError(), {sourceDef->FName});
    // CreateDefLike picks the concrete type, and the virtual Assign then copies that type's own
    // fields on top of the base ones.
    std::unique_ptr<TKDBMetaObjectDef> def = CreateDefLike(*sourceDef);
    def->Assign(*sourceDef);
    FDefsList.push_back(std::move(def));
  }
}

const TKDBErrorCode& TKDBMetaObjectDefs::DuplicateNameError() const { return KDBErrDuplicateDefinitionName; }

void TKDBMetaObjectDefs::Delete(int32_t index) {
  CheckIndex(index, FDefsList.size());
  FDefsList.erase(FDefsList.begin() + index);
}

void TKDBMetaObjectDefs::Insert(int32_t index, std::unique_ptr<TKDBMetaObjectDef> def) {
  CheckIndex(index, FDefsList.size() + 1);
  FDefsList.insert(FDefsList.begin() + index, std::move(def));
}

void TKDBMetaObjectDefs::Move(int32_t curIndex, int32_t newIndex) {
  CheckIndex(curIndex, FDefsList.size());
  CheckIndex(newIndex, FDefsList.size());
  // newIndex is a position in the list after removal. With 4 entries, Move(0, 3) removes the first
  // entry and inserts it at index 3 of the remaining three, making it last.
  std::unique_ptr<TKDBMetaObjectDef> def = std::move(FDefsList[static_cast<size_t>(curIndex)]);
  FDefsList.erase(FDefsList.begin() + curIndex);
  FDefsList.insert(FDefsList.begin() + newIndex, std::move(def));
}

void TKDBMetaObjectDefs::Clear() { FDefsList.clear(); }

int32_t TKDBMetaObjectDefs::GetDefNumberByName(const std::string& name) const {
  // Both sides are upper-cased in the locale, and each entry is converted again on every lookup,
  // so a lookup is linear in the list size.
  const std::string upperName = AnsiUpperCase(name);
  for (size_t i = 0; i < FDefsList.size(); ++i) {
    if (AnsiUpperCase(FDefsList[i]->FName) == upperName) return static_cast<int32_t>(i);
  }
  return -1;
}

TKDBMetaObjectDef* TKDBMetaObjectDefs::GetDefByName(const std::string& name) const {
  const int32_t index = GetDefNumberByName(name);
  return index < 0 ? nullptr : GetDef(index);
}

int32_t TKDBMetaObjectDefs::GetDefNumberByObjectId(int32_t objectId) const {
  for (size_t i = 0; i < FDefsList.size(); ++i) {
    if (FDefsList[i]->FObjectID == objectId) return static_cast<int32_t>(i);
  }
  return -1;
}

TKDBMetaObjectDef* TKDBMetaObjectDefs::GetDefByObjectId(int32_t objectId) const {
  const int32_t index = GetDefNumberByObjectId(objectId);
  return index < 0 ? nullptr : GetDef(index);
}

std::unique_ptr<TKDBMetaObjectDef> TKDBMetaObjectDefs::InternalAddCreated() {
  // Every derived list that uses AddCreated, LoadFromStream or Assign must override this method.
  throw EKDBException(KDBErrMethodNotOverridden, {"InternalAddCreated", ClassName()});
}

std::unique_ptr<TKDBMetaObjectDef> TKDBMetaObjectDefs::CreateDefLike(const TKDBMetaObjectDef&) {
  return InternalAddCreated();
}

void TKDBMetaObjectDefs::SaveDefToStream(TKDBStream& stream, const TKDBMetaObjectDef& def) const {
  def.SaveToStream(stream);
}

std::unique_ptr<TKDBMetaObjectDef> TKDBMetaObjectDefs::LoadDefFromStream(TKDBStream& stream) {
  // If LoadFromStream throws, the unique_ptr frees the partly read definition before it is
  // appended.
  std::unique_ptr<TKDBMetaObjectDef> def = InternalAddCreated();
  def->LoadFromStream(stream);
  return def;
}
