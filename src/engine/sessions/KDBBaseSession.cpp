/*
 * Keeps the session's named objects in one owning list, found by object ID or by name; sequence
 * values are stored there as objects of their own type.
 */
#include "engine/sessions/KDBBaseSession.h"

#include <algorithm>

#include "engine/disk/KDBTableListFile.h"

void TKDBBaseSession::SetObject(std::unique_ptr<TKDBSessionNamedObject> value) {
  // An ID of -1 marks an object made by name, so the match is by name; when neither lookup finds
  // an entry, the pointer is null and the new object is only added.
  const TKDBSessionNamedObject* same =
      value->ObjectID() == -1 ? GetObjectByName(value->Name()) : GetObjectByID(value->ObjectID());
  std::erase_if(FSessionNamedObjectList, [same](const auto& object) { return object.get() == same; });
  FSessionNamedObjectList.push_back(std::move(value));
}

TKDBSessionNamedObject* TKDBBaseSession::GetObjectByName(const std::string& objectName) const {
  for (const auto& object : FSessionNamedObjectList)
    if (KDBSameTableName(object->Name(), objectName)) return object.get();
  return nullptr;
}

TKDBSessionNamedObject* TKDBBaseSession::GetObjectByID(int32_t id) const {
  for (const auto& object : FSessionNamedObjectList)
    if (object->ObjectID() == id) return object.get();
  return nullptr;
}

void TKDBBaseSession::DeleteObject(int32_t id) {
  const auto found = std::find_if(FSessionNamedObjectList.begin(), FSessionNamedObjectList.end(),
                                  [id](const auto& object) { return object->ObjectID() == id; });
  if (found != FSessionNamedObjectList.end()) FSessionNamedObjectList.erase(found);
}

void TKDBBaseSession::SetSequenceValue(int32_t objectID, int64_t value) {
  // dynamic_cast gives null both when no object has this ID and when the object with this ID is of
  // another type; in the second case SetObject below replaces that object with a sequence value.
  if (auto* known = dynamic_cast<TKDBSessionNamedObjectSequenceValue*>(GetObjectByID(objectID))) {
    known->FValue = value;
    return;
  }
  SetObject(std::make_unique<TKDBSessionNamedObjectSequenceValue>(objectID, value));
}

bool TKDBBaseSession::GetSequenceValue(int32_t objectID, int64_t& value) const {
  const auto* known = dynamic_cast<const TKDBSessionNamedObjectSequenceValue*>(GetObjectByID(objectID));
  // value is left untouched when false is returned.
  if (!known) return false;
  value = known->FValue;
  return true;
}
