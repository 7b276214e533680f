/*
 * Checks the exact stored bytes of a value, round trips of several types through one stream, and
 * the error code and message when the stream is cut short at each field. A memory stream with a
 * capacity provokes the short writes: its writes store only what fits and return the shorter
 * count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"
#include "engine/streams/KDBMemoryStream.h"
#include "engine/streams/KDBVariantStream.h"

namespace {

// A stream over a byte vector that takes at most Capacity bytes in all.
// A memory stream that refuses to grow past a capacity, to provoke short writes.
class TVectorStream : public TKDBMemoryStream {
 public:
  explicit TVectorStream(int64_t capacity = INT64_MAX) : FCapacity(capacity) {}
  // Holds exactly the given bytes, rewound, so reads run out where those bytes end.
  explicit TVectorStream(const std::vector<uint8_t>& bytes) : FCapacity(static_cast<int64_t>(bytes.size())) {
    TKDBMemoryStream::Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    Rewind();
  }

  int32_t Write(const void* buffer, int32_t count) override {
    // The room left is clamped at 0, so a write past the capacity stores nothing and returns 0.
    const int64_t room = FCapacity - GetSize();
    return TKDBMemoryStream::Write(buffer, static_cast<int32_t>(std::min<int64_t>(count, std::max<int64_t>(room, 0))));
  }
  void Rewind() { SetPosition(0); }
  std::vector<uint8_t> Bytes() const {
    const auto* data = static_cast<const uint8_t*>(Memory());
    return std::vector<uint8_t>(data, data + GetSize());
  }

 private:
  int64_t FCapacity;
};

TEST(KDBVariantStream, TheStoredFormFieldByField) {
  TKDBVariant v;
  v.SetAsInteger(0x01020304);
  TVectorStream stream;
  SaveVariantToStream(v, stream);
  // Type byte, null flag 0, size 4 in little-endian order, then the image of 0x01020304, also
  // little-endian.
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{7, 0, 4, 0, 0, 0, 4, 3, 2, 1}));

  TKDBVariant null(bftDate);
  TVectorStream nullStream;
  SaveVariantToStream(null, nullStream);
  // A NULL value stores only its type and the 0xFF flag.
  EXPECT_EQ(nullStream.Bytes(), (std::vector<uint8_t>{15, 0xFF}));
}

TEST(KDBVariantStream, ValuesComeBackWithTypeSizeAndImage) {
  const std::function<void(TKDBVariant&)> setters[] = {
      [](TKDBVariant& v) { v.SetAsInteger(-7); },
      [](TKDBVariant& v) { v.SetAsAnsiString("Žluťoučký kůň"); },
      [](TKDBVariant& v) { v.SetAsWideString(u"čaj"); },
      [](TKDBVariant& v) { v.SetAsExtended(-1.25L); },
      [](TKDBVariant& v) { v.SetAsKDBDateTime({734900, 43200000}); },
      [](TKDBVariant& v) { v.SetData("", 0, bftClob, true); },
      [](TKDBVariant& v) { v.Clear(bftTime); },
  };
  // All values go into one stream back to back, so each load must stop exactly at the end of its
  // own value.
  TVectorStream stream;
  for (const auto& set : setters) {
    TKDBVariant v;
    set(v);
    SaveVariantToStream(v, stream);
  }
  stream.Rewind();
  for (const auto& set : setters) {
    TKDBVariant expected;
    set(expected);
    TKDBVariant loaded;
    loaded.SetAsInteger(99);  // loading replaces whatever was there
    LoadVariantFromStream(loaded, stream);
    EXPECT_EQ(loaded.DataType(), expected.DataType());
    EXPECT_EQ(loaded.IsNull(), expected.IsNull());
    EXPECT_EQ(loaded.DataSize(), expected.DataSize());
    if (!expected.IsNull()) {
      EXPECT_EQ(std::memcmp(loaded.Data(), expected.Data(), expected.DataSize()), 0);
    }
  }
  // Nothing is left over: the loads consumed exactly what the saves wrote.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(KDBVariantStream, ShortWritesAndReadsRaiseOneCodePerField) {
  TKDBVariant v;
  v.SetAsAnsiString("abc");  // stored as 2 + 4 + 4 bytes
  // Capacities 0, 1, 4 and 9 stop the write at the type, the flag, the size (2 of its 4 bytes fit)
  // and the image (3 of its 4 bytes fit).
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
      SaveVariantToStream(v, stream);
      ADD_FAILURE() << "no error for " << w.Capacity;
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), w.Code);
      EXPECT_STREQ(e.what(), w.Message);
    }
  }

  TVectorStream whole;
  SaveVariantToStream(v, whole);
  // Each cut stream ends inside a different field. The last two fail the size check: one has 2
  // bytes where 4 are announced, and the other announces 0x7FFFFFFF bytes.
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
      LoadVariantFromStream(loaded, stream);
      ADD_FAILURE() << "no error for " << r.Message;
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), r.Code);
      EXPECT_STREQ(e.what(), r.Message);
    }
    // Loading clears the value first, so after a failed read it is NULL.
    EXPECT_TRUE(loaded.IsNull());
  }
}

}  // namespace
