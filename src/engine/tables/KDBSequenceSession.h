#pragma once
// What a table asks of the session it works for about generated values: the last value each
// sequence (an autoinc field, by its object ID) gave this session. Sessions implement it.

#include <cstdint>
#include <map>

class TKDBSequenceSession {
 public:
  virtual ~TKDBSequenceSession() = default;

  virtual bool IsMultiUser() const = 0;
  virtual void SetSequenceValue(int32_t objectID, int64_t value) = 0;
  // False when the session has no value for the sequence yet.
  virtual bool GetSequenceValue(int32_t objectID, int64_t& value) const = 0;
};

// The last values of one session, kept in memory.
class TKDBSequenceValues : public TKDBSequenceSession {
 public:
  explicit TKDBSequenceValues(bool multiUser = false) : FMultiUser(multiUser) {}
  bool IsMultiUser() const override { return FMultiUser; }
  void SetSequenceValue(int32_t objectID, int64_t value) override { FValues[objectID] = value; }
  bool GetSequenceValue(int32_t objectID, int64_t& value) const override {
    const auto found = FValues.find(objectID);
    if (found == FValues.end()) return false;
    value = found->second;
    return true;
  }

 private:
  bool FMultiUser;
  std::map<int32_t, int64_t> FValues;
};
