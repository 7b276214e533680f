#pragma once
// The byte stream a typed value is saved to and loaded from: what the value needs of a stream
// and nothing more. Read and Write answer the number of bytes actually moved.

#include <cstdint>

class TKDBStream {
 public:
  virtual ~TKDBStream() = default;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
};
