#pragma once
// What a table asks of the session it works for about generated values: the last value each
// sequence (an autoinc field, by its object ID) gave this session. Sessions implement it.

#include <cstdint>

class TKDBSequenceSession {
 public:
  virtual ~TKDBSequenceSession() = default;

  virtual bool IsMultiUser() const = 0;
  virtual void SetSequenceValue(int32_t objectID, int64_t value) = 0;
  // False when the session has no value for the sequence yet.
  virtual bool GetSequenceValue(int32_t objectID, int64_t& value) const = 0;
};
