#pragma once
// What a session keeps by name or by object ID for its client: the last value each sequence
// gave the session (an autoinc field's counter, keyed by the field's object ID).

#include <cstdint>
#include <string>

class TKDBSessionNamedObject {
 public:
  // Made by name (object ID -1) or by object ID (empty name).
  explicit TKDBSessionNamedObject(std::string name) : FObjectID(-1), FName(std::move(name)) {}
  explicit TKDBSessionNamedObject(int32_t objectID) : FObjectID(objectID) {}
  virtual ~TKDBSessionNamedObject() = default;

  int32_t ObjectID() const { return FObjectID; }
  const std::string& Name() const { return FName; }

 private:
  int32_t FObjectID;
  std::string FName;  // at most 255 characters
};

class TKDBSessionNamedObjectSequenceValue : public TKDBSessionNamedObject {
 public:
  TKDBSessionNamedObjectSequenceValue(int32_t objectID, int64_t value)
      : TKDBSessionNamedObject(objectID), FValue(value) {}

  int64_t FValue;
};
