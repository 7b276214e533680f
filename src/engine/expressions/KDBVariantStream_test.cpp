/*
 * Tests TKDBVariant's stored form over an in-memory byte stream. The tests check the exact bytes
 * for an integer and for a null, then a round trip of several types saved one after another into
 * one stream and loaded back in the same order. They also check that a write or read cut short
 * inside each field raises that field's own error code with its exact message, and that a failed
 * load leaves the target null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/KDBException.h"
#include "engine/expressions/KDBVariant.h"

namespace {

// A stream over a byte vector that takes at most Capacity bytes in all.
class TVectorStream : public TKDBStream {
 public:
  // Unlimited capacity by default; a smaller capacity makes Write accept fewer bytes than asked,
  // which is how a full stream is simulated.
  explicit TVectorStream(size_t capacity = SIZE_MAX) : FCapacity(capacity) {}
  // Capacity equals the given bytes, so the stream only serves reads of them.
  explicit TVectorStream(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)), FCapacity(FBytes.size()) {}

  int32_t Read(void* buffer, int32_t count) override {
    // At the end of the data Read moves fewer bytes than asked; that short count is what triggers
    // the read errors.
    const size_t n = std::min(static_cast<size_t>(count), FBytes.size() - FPosition);
    if (n > 0) std::memcpy(buffer, FBytes.data() + FPosition, n);
    FPosition += n;
    return static_cast<int32_t>(n);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    // Example: capacity 4 with 2 bytes already written, so writing the 4-byte size moves only 2
    // and returns 2.
    const size_t n = std::min(static_cast<size_t>(count), FCapacity - FBytes.size());
    FBytes.insert(FBytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
    // Position follows the end after every write, so Position equals Size during a save and Rewind
    // is needed before loading.
    FPosition = FBytes.size();
    return static_cast<int32_t>(n);
  }
  int64_t Position() const override { return static_cast<int64_t>(FPosition); }
  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
  void Rewind() { FPosition = 0; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

 private:
  std::vector<uint8_t> FBytes;
  size_t FCapacity;
  size_t FPosition = 0;
};

// Expected bytes: type 7, null flag 0, the size 4 low byte first, then the image of 0x01020304 low
// byte first; a null date stores only its type 15 and the 0xFF marker.
TEST(KDBVariantStream, TheStoredFormFieldByField) {
  TKDBVariant v;
  v.SetAsInteger(0x01020304);
  TVectorStream stream;
  v.SaveToStream(stream);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{7, 0, 4, 0, 0, 0, 4, 3, 2, 1}));

  TKDBVariant null(bftDate);
  TVectorStream nullStream;
  null.SaveToStream(nullStream);
  EXPECT_EQ(nullStream.Bytes(), (std::vector<uint8_t>{15, 0xFF}));
}

TEST(KDBVariantStream, ValuesComeBackWithTypeSizeAndImage) {
  // Each setter runs twice, once for the value that is saved and once for the value the loaded one
  // is compared with.
  const std::function<void(TKDBVariant&)> setters[] = {
      [](TKDBVariant& v) { v.SetAsInteger(-7); },
      [](TKDBVariant& v) { v.SetAsAnsiString("Žluťoučký kůň"); },
      [](TKDBVariant& v) { v.SetAsWideString(u"čaj"); },
      [](TKDBVariant& v) { v.SetAsExtended(-1.25L); },
      [](TKDBVariant& v) { v.SetAsKDBDateTime({734900, 43200000}); },
      [](TKDBVariant& v) { v.SetData("", 0, bftClob, true); },
      [](TKDBVariant& v) { v.Clear(bftTime); },
  };
  TVectorStream stream;
  for (const auto& set : setters) {
    TKDBVariant v;
    set(v);
    v.SaveToStream(stream);
  }
  stream.Rewind();
  for (const auto& set : setters) {
    TKDBVariant expected;
    set(expected);
    TKDBVariant loaded;
    loaded.SetAsInteger(99);  // loading replaces whatever was there
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.DataType(), expected.DataType());
    EXPECT_EQ(loaded.IsNull(), expected.IsNull());
    EXPECT_EQ(loaded.DataSize(), expected.DataSize());
    if (!expected.IsNull()) {
      EXPECT_EQ(std::memcmp(loaded.Data(), expected.Data(), expected.DataSize()), 0);
    }
  }
  // All values were loaded, with no byte left over and none read past.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(KDBVariantStream, ShortWritesAndReadsRaiseOneCodePerField) {
  TKDBVariant v;
  v.SetAsAnsiString("abc");  // stored as 2 + 4 + 4 bytes
  // Each capacity stops the save inside one field: 0 at the type byte, 1 at the null flag, 4
  // leaves 2 bytes for the size, 9 leaves 3 bytes of the 4-byte image; Position in the message is
  // where that block began.
  const struct {
    size_t Capacity;
    int32_t Code;
    const char* Message;
  } writes[] = {
      {0, 10179, "Cannot write to stream. Position = 0, Stream size = 0, Block size = 1, Bytes Write = 0 - Native error: 10179"},
      {1, 10180, "Cannot write to stream. Position = 1, Stream size = 1, Block size = 1, Bytes Write = 0 - Native error: 10180"},
      {4, 10181, "Cannot write to stream. Position = 2, Stream size = 4, Block size = 4, Bytes Write = 2 - Native error: 10181"},
      {9, 10182, "Cannot write to stream. Position = 6, Stream size = 9, Block size = 4, Bytes Write = 3 - Native error: 10182"},
  };
  for (const auto& w : writes) {
    TVectorStream stream(w.Capacity);
    try {
      v.SaveToStream(stream);
      ADD_FAILURE() << "no error for " << w.Capacity;
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), w.Code);
      EXPECT_STREQ(e.what(), w.Message);
    }
  }

  TVectorStream whole;
  v.SaveToStream(whole);
  // Reads fail on the type (empty), the flag (one byte) and the size (2 of 4 bytes); the last two
  // get past the size but fail the room check before any image byte is read, hence Bytes Read = 0.
  const struct {
    std::vector<uint8_t> Bytes;
    int32_t Code;
    const char* Message;
  } reads[] = {
      {{}, 10183, "Cannot read from stream. Position = 0, Stream size = 0, Block size = 1, Bytes Read = 0 - Native error: 10183"},
      {{3}, 10184, "Cannot read from stream. Position = 1, Stream size = 1, Block size = 1, Bytes Read = 0 - Native error: 10184"},
      {{3, 0, 4, 0}, 10185, "Cannot read from stream. Position = 2, Stream size = 4, Block size = 4, Bytes Read = 2 - Native error: 10185"},
      {{3, 0, 4, 0, 0, 0, 'a', 'b'}, 10186, "Cannot read from stream. Position = 6, Stream size = 8, Block size = 4, Bytes Read = 0 - Native error: 10186"},
      {{3, 0, 0xFF, 0xFF, 0xFF, 0x7F}, 10186, "Cannot read from stream. Position = 6, Stream size = 6, Block size = 2147483647, Bytes Read = 0 - Native error: 10186"},
  };
  for (const auto& r : reads) {
    TVectorStream stream(r.Bytes);
    TKDBVariant loaded;
    try {
      loaded.LoadFromStream(stream);
      ADD_FAILURE() << "no error for " << r.Message;
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), r.Code);
      EXPECT_STREQ(e.what(), r.Message);
    }
    // LoadFromStream clears first and sets the fields only after a full read, so every failure
    // leaves the value null.
    EXPECT_TRUE(loaded.IsNull());
  }
}

}  // namespace
