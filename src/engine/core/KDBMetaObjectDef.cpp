/*
 * Implements the base definition's copy of its own fields and the owning list's edits and lookups
 * on a vector of unique pointers. Positions are checked by a local helper that raises
 * std::out_of_range. Lookups by object ID scan in list order. AddCreated depends on a subclass
 * overriding InternalAddCreated; the base version raises 30339 instead.
 */
#include "engine/core/KDBMetaObjectDef.h"

#include <stdexcept>

#include "engine/core/KDBException.h"

void TKDBMetaObjectDef::Assign(const TKDBMetaObjectDef& source) {
  FName = source.FName;
  FObjectID = source.FObjectID;
  FSchemaName = source.FSchemaName;
  FSchemaID = source.FSchemaID;
}

namespace {

// Accepts 0 to count-1; a negative index is rejected before the cast to size_t could turn it into
// a huge value.
void CheckIndex(int32_t index, size_t count) {
  if (index < 0 || static_cast<size_t>(index) >= count) {
    throw std::out_of_range("definition index " + std::to_string(index) + " out of range");
  }
}

}  // namespace

int32_t TKDBMetaObjectDefs::GetCount() const { return static_cast<int32_t>(FDefsList.size()); }

void TKDBMetaObjectDefs::Add(std::unique_ptr<TKDBMetaObjectDef> def) { FDefsList.push_back(std::move(def)); }

TKDBMetaObjectDef* TKDBMetaObjectDefs::AddCreated() {
  // If InternalAddCreated raises, nothing is appended.
  FDefsList.push_back(InternalAddCreated());
  return FDefsList.back().get();
}

std::unique_ptr<TKDBMetaObjectDef> TKDBMetaObjectDefs::InternalAddCreated() {
  throw EKDBException(30339, "The method '%s' not overrided in class '%s'", {"InternalAddCreated", ClassName()});
}

void TKDBMetaObjectDefs::Delete(int32_t index) {
  CheckIndex(index, FDefsList.size());
  FDefsList.erase(FDefsList.begin() + index);
}

void TKDBMetaObjectDefs::Insert(int32_t index, std::unique_ptr<TKDBMetaObjectDef> def) {
  // The bound is count+1, so index == count is allowed and appends: with 3 entries, Insert(3, def)
  // puts def last.
  CheckIndex(index, FDefsList.size() + 1);
  FDefsList.insert(FDefsList.begin() + index, std::move(def));
}

void TKDBMetaObjectDefs::Move(int32_t curIndex, int32_t newIndex) {
  CheckIndex(curIndex, FDefsList.size());
  CheckIndex(newIndex, FDefsList.size());
  // The definition is taken out before the erase, so the erase frees nothing; newIndex is then a
  // position in the shortened list. With A,B,C, Move(0,2) gives B,C,A.
  std::unique_ptr<TKDBMetaObjectDef> def = std::move(FDefsList[static_cast<size_t>(curIndex)]);
  FDefsList.erase(FDefsList.begin() + curIndex);
  FDefsList.insert(FDefsList.begin() + newIndex, std::move(def));
}

void TKDBMetaObjectDefs::Clear() { FDefsList.clear(); }

int32_t TKDBMetaObjectDefs::GetDefNumberByObjectId(int32_t objectId) const {
  for (size_t i = 0; i < FDefsList.size(); ++i) {
    // When object IDs repeat, the first in list order wins.
    if (FDefsList[i]->FObjectID == objectId) return static_cast<int32_t>(i);
  }
  return -1;
}

TKDBMetaObjectDef* TKDBMetaObjectDefs::GetDefByObjectId(int32_t objectId) const {
  const int32_t index = GetDefNumberByObjectId(objectId);
  return index < 0 ? nullptr : GetDef(index);
}
