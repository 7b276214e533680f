#pragma once
// Test helpers of the metadata tests: the stored bytes of a definition or list, loading from
// bytes, and a writer that spells out expected stored bytes item by item.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/KDBLittleEndian.h"
#include "engine/streams/KDBMemoryStream.h"

using TBytes = std::vector<uint8_t>;

inline TBytes StreamBytes(const TKDBMemoryStream& stream) {
  const auto* data = static_cast<const uint8_t*>(stream.Memory());
  return data ? TBytes(data, data + stream.GetSize()) : TBytes();
}

// The stored form Object writes.
template <typename TObject>
TBytes SavedBytes(const TObject& object) {
  TKDBMemoryStream stream;
  object.SaveToStream(stream);
  return StreamBytes(stream);
}

// Loads Object from Bytes and answers how many bytes it read.
template <typename TObject>
int64_t LoadBytes(TObject& object, const TBytes& bytes) {
  TKDBMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  object.LoadFromStream(stream);
  return stream.Position();
}

// Expected stored bytes, item by item.
class TStoredBytes {
 public:
  TStoredBytes& U8(uint8_t value) {
    FBytes.push_back(value);
    return *this;
  }
  TStoredBytes& I32(int32_t value) { return Put(value); }
  TStoredBytes& I64(int64_t value) { return Put(value); }
  TStoredBytes& Text(const std::string& text) {
    FBytes.insert(FBytes.end(), text.begin(), text.end());
    return *this;
  }
  // A length byte and the bytes.
  TStoredBytes& ShortString(const std::string& text) { return U8(static_cast<uint8_t>(text.size())).Text(text); }
  const TBytes& Bytes() const { return FBytes; }

 private:
  template <typename T>
  TStoredBytes& Put(T value) {
    uint8_t bytes[sizeof(T)];
    KDBPutLE(bytes, value);
    FBytes.insert(FBytes.end(), bytes, bytes + sizeof(T));
    return *this;
  }
  TBytes FBytes;
};
