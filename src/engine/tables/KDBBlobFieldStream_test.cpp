/*
 * Tests the BLOB field stream over a real page store: values are written through a stream, stored
 * with the row, read back and compared. This runs for each compression algorithm and for sizes on
 * both sides of the shared-page limit. Other tests check when a stream starts empty, that only a
 * written stream changes the row, that a block size of 0 is refused, and that a failed open drops
 * the field's cache. TearDown requires every cache released, so each test clears the caches it
 * opens for reading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "KDBRaised.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/btree/KDBBTreeTestSupport.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/tables/KDBBlobFieldStream.h"
#include "engine/tables/KDBDiskBlobManager.h"
#include "engine/tables/KDBDiskRecordManager.h"

namespace {

constexpr int32_t Session = 0;
constexpr int32_t TableID = 12;
// Field number of the BLOB field, the second of the two fields Build defines.
constexpr int32_t Obr = 1;

// Bytes that do not compress, so that the stored size follows the value's size.
std::vector<uint8_t> Noise(size_t size) {
  // Seeded by the size, so Noise of one size always gives the same bytes and the expected value
  // can be rebuilt.
  std::mt19937 random(static_cast<uint32_t>(size));
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// Rows of (N INTEGER, Obr BLOB) on 512-byte pages, the BLOB field with the compression given
// to Build; rows go through the record manager as the table data sends them.
class KDBBlobFieldStreamTest : public ::testing::Test {
 protected:
  void Build(TKDBCompressionAlgorithm algorithm, uint8_t mode, int32_t blockSize) {
    TKDBFieldDefs defs;
    defs.AddFieldDef("N", aftInteger);
    TKDBFieldDef* obr = defs.AddFieldDef("Obr", aftBlob);
    obr->FBLOBCompressionAlgorithm = algorithm;
    obr->FBLOBCompressionMode = mode;
    obr->FBLOBBlockSize = blockSize;
    FFields.AssignFieldDefs(defs);
    // Both managers get their page indexes in the session before ApplyChanges, the same call
    // Insert makes after each row.
    FBlobs = std::make_unique<TKDBDiskBlobManager>(PageManager(), FFields, TableID);
    FBlobs->CreateBlobPageIndex(Session);
    FRows = std::make_unique<TKDBDiskRecordManager>(PageManager(), FFields.FFieldDefs, TableID);
    FRows->Init(FFields.FFieldDefs.GetMemoryRecordBufferSize(), FFields.FFieldDefs.GetDiskRecordBufferSize());
    FRows->CreateRecordPageIndex(Session);
    PageManager().ApplyChanges(Session);
  }
  TKDBDiskPageManager& PageManager() { return FDatabase.PageManager(); }
  int32_t PageDataSize() { return PageManager().GetPageDataSize(); }

  std::vector<uint8_t> NewRow() const {
    std::vector<uint8_t> row(static_cast<size_t>(FFields.FFieldDefs.GetMemoryRecordBufferSize()));
    InitMemRecordBuffer(FFields.FFieldDefs, row.data());
    return row;
  }
  std::unique_ptr<TKDBBlobFieldStream> Open(std::vector<uint8_t>* row, bool toInsert, bool forRead) {
    return TKDBBlobFieldStream::Open(*FBlobs, Session, row ? row->data() : nullptr, Obr, toInsert, forRead);
  }
  // Writes the value in pieces through a stream opened for writing (it starts empty), then
  // takes it into the row.
  void WriteThroughStream(std::vector<uint8_t>& row, const std::vector<uint8_t>& value) {
    std::unique_ptr<TKDBBlobFieldStream> stream = Open(&row, false, false);
    // Pieces of 100 bytes do not line up with the 128-byte blocks these tests use, so writes cross
    // block borders; 300 bytes go as three pieces.
    for (size_t done = 0; done < value.size(); done += 100)
      stream->WriteBuffer(value.data() + done, static_cast<int32_t>(std::min<size_t>(100, value.size() - done)));
    FBlobs->CopyBlobFromStreamToRecordBuffer(row.data(), Obr, *stream);
  }
  // Reads the whole value through a new stream opened for reading and lets go of its cache as a
  // cursor does when it closes a stream it did not write.
  std::vector<uint8_t> ReadThroughStream(std::vector<uint8_t>& row) {
    std::unique_ptr<TKDBBlobFieldStream> stream = Open(&row, false, true);
    std::vector<uint8_t> value(static_cast<size_t>(stream->GetSize()));
    stream->ReadBuffer(value.data(), static_cast<int32_t>(value.size()));
    EXPECT_FALSE(stream->Modified());
    // The stream was only read, so copying it back leaves the row's value as it was. Clearing with
    // false then releases the cache, as TearDown requires.
    FBlobs->CopyBlobFromStreamToRecordBuffer(row.data(), Obr, *stream);
    FBlobs->ClearBlobInRecordBuffer(row.data(), Obr, false);
    return value;
  }
  TKDBPageItemID Insert(const std::vector<uint8_t>& value) {
    std::vector<uint8_t> row = NewRow();
    WriteThroughStream(row, value);
    FBlobs->WriteBlobs(Session, row.data());
    TKDBPageItemID id;
    EXPECT_TRUE(FRows->AddRecord(Session, row.data(), id));
    PageManager().ApplyChanges(Session);
    return id;
  }
  std::vector<uint8_t> RowAt(TKDBPageItemID id) {
    std::vector<uint8_t> row = NewRow();
    TKDBNavigationInfo navigation;
    navigation.RecordID = id;
    navigation.RecordBuffer = row.data();
    FRows->GetRecordBuffer(Session, navigation);
    EXPECT_EQ(navigation.GetRecordResult, grrOK);
    return row;
  }
  bool StoredOnPagesOfItsOwn(const std::vector<uint8_t>& row) const {
    // A value on pages of its own has KDBLargeBlobItemNo as the item number in the row's locator.
    return TKDBDiskBlobManager::Locator(row.data(), *FFields.FFieldDefs.GetFieldDef(Obr)).PageItemNo ==
           KDBLargeBlobItemNo;
  }
  void TearDown() override {
    if (FBlobs) {
      // Every test must leave no BLOB cache behind, which is why each stream opened for reading is
      // followed by ClearBlobInRecordBuffer.
      EXPECT_NO_THROW(FBlobs->CheckCachesReleased());
    }
  }

  // Pages of 512 bytes keep the shared-page limit small, so a few hundred bytes are enough to
  // cross it.
  TBTreeTestDatabase FDatabase{512};
  TKDBBaseFieldManager FFields;
  std::unique_ptr<TKDBDiskBlobManager> FBlobs;
  std::unique_ptr<TKDBDiskRecordManager> FRows;
};

struct TCompression {
  TKDBCompressionAlgorithm Algorithm;
  uint8_t Mode;
  const char* Name;
};
// Names each parameter by its algorithm in test output.
void PrintTo(const TCompression& compression, std::ostream* out) { *out << compression.Name; }

class KDBBlobFieldStreamRoundTrip : public KDBBlobFieldStreamTest,
                                    public ::testing::WithParamInterface<TCompression> {};

// Sizes around the shared-page limit, and values of several blocks stored on shared pages and
// on pages of their own.
TEST_P(KDBBlobFieldStreamRoundTrip, AValueWrittenThroughItsStreamIsReadBackFromTheStoredRow) {
  Build(GetParam().Algorithm, GetParam().Mode, 128);
  // limit is the largest value kept on a shared page, as the next test checks for uncompressed
  // values.
  const size_t limit = static_cast<size_t>(PageDataSize() - 25);
  // Size 0 stores NULL. 5 * 128 + 7 is 647 bytes: five full blocks and 7 bytes in a sixth. 6000
  // bytes span many pages.
  for (size_t size : {size_t{0}, size_t{1}, limit, limit + 1, size_t{5 * 128 + 7}, size_t{6000}}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> value = Noise(size);
    std::vector<uint8_t> row = RowAt(Insert(value));
    // An empty value is stored as NULL, and any other as not NULL.
    EXPECT_EQ(IsNullBit(Obr, row.data()), size == 0);
    EXPECT_EQ(ReadThroughStream(row), value);
  }
}

INSTANTIATE_TEST_SUITE_P(, KDBBlobFieldStreamRoundTrip,
                         ::testing::Values(TCompression{acaNone, 0, "None"}, TCompression{acaZLIB, 6, "ZLIB"},
                                           TCompression{acaBZIP, 1, "BZIP"}, TCompression{acaPPM, 3, "PPM"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(KDBBlobFieldStreamTest, WithoutCompressionTheValueIsItsStoredBytesAtTheSharedPageLimit) {
  Build(acaNone, 0, 128);
  const size_t limit = static_cast<size_t>(PageDataSize() - 25);
  // Without compression the stored size equals the value's size, so exactly limit bytes stay on a
  // shared page and one byte more moves the value to pages of its own.
  EXPECT_FALSE(StoredOnPagesOfItsOwn(RowAt(Insert(Noise(limit)))));
  EXPECT_TRUE(StoredOnPagesOfItsOwn(RowAt(Insert(Noise(limit + 1)))));
}

TEST_F(KDBBlobFieldStreamTest, AStreamStartsEmptyUnlessItReadsARowsValue) {
  Build(acaZLIB, 6, 128);
  std::vector<uint8_t> row = RowAt(Insert(Noise(300)));
  std::vector<uint8_t> nullRow = NewRow();
  // Only a row's stream opened neither for inserting nor for writing gets the 300 stored bytes.
  // Inserting, writing, no row and a NULL field all start at 0. The block size is the field's in
  // every case.
  struct TCase {
    std::vector<uint8_t>* Row;
    bool ToInsert;
    bool ForRead;
    int64_t Size;
  } cases[] = {
      {&row, false, true, 300}, {&row, true, true, 0}, {&row, false, false, 0},
      {nullptr, false, true, 0}, {&nullRow, false, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ToInsert << c.ForRead << (c.Row == &row));
    std::unique_ptr<TKDBBlobFieldStream> stream = Open(c.Row, c.ToInsert, c.ForRead);
    EXPECT_EQ(stream->GetSize(), c.Size);
    EXPECT_EQ(stream->BlockSize(), 128);
    EXPECT_FALSE(stream->Modified());
    // Cleared after every case with a row, so that TearDown finds no cache left by the open.
    if (c.Row) FBlobs->ClearBlobInRecordBuffer(c.Row->data(), Obr, false);
  }
}

TEST_F(KDBBlobFieldStreamTest, OnlyAWrittenStreamChangesTheRow) {
  Build(acaBZIP, 1, 128);
  const std::vector<uint8_t> value = Noise(300);
  const TKDBPageItemID id = Insert(value);
  std::vector<uint8_t> row = RowAt(id);
  const std::vector<uint8_t> stored = row;

  // Opened for writing and closed untouched: the stored value stays.
  std::unique_ptr<TKDBBlobFieldStream> untouched = Open(&row, false, false);
  FBlobs->CopyBlobFromStreamToRecordBuffer(row.data(), Obr, *untouched);
  EXPECT_EQ(FBlobs->Cache(row.data(), Obr), nullptr);
  FBlobs->WriteBlobs(Session, row.data());
  EXPECT_EQ(row, stored);

  // Writing 0 bytes before the end changes nothing either; cutting the value does.
  std::unique_ptr<TKDBBlobFieldStream> stream = Open(&row, false, true);
  EXPECT_EQ(stream->Write(value.data(), 10), 0);
  EXPECT_FALSE(stream->Modified());
  stream->SetSize(0);
  EXPECT_TRUE(stream->Modified());
  FBlobs->CopyBlobFromStreamToRecordBuffer(row.data(), Obr, *stream);
  // SetSize(0) empties the value, and the copy back records it as NULL.
  EXPECT_TRUE(IsNullBit(Obr, row.data()));
  FBlobs->WriteBlobs(Session, row.data());
  EXPECT_EQ(TKDBDiskBlobManager::Locator(row.data(), *FFields.FFieldDefs.GetFieldDef(Obr)),
            (TKDBPageItemID{-1, KDBLargeBlobItemNo}));
}

TEST_F(KDBBlobFieldStreamTest, ABlockSizeOfZeroIsRefused) {
  // With block size 0, a new row's field is refused whether opened for reading or writing, since
  // the descriptor is built first.
  Build(acaZLIB, 6, 0);
  std::vector<uint8_t> row = NewRow();
  for (bool forRead : {false, true})
    EXPECT_EQ(KDBRaisedBy([&] { Open(&row, false, forRead); }),
              (TKDBRaised{20149, "Stream block size = 0 is not allowed - Native error: 20149"}));
}

// A value that cannot be opened takes its cache with it, a change not yet stored included.
TEST_F(KDBBlobFieldStreamTest, AValueThatCannotBeOpenedDropsTheFieldsCache) {
  Build(acaZLIB, 6, 128);
  struct TCase {
    int64_t UncompressedSize;
    int32_t NumBlocks;
    std::vector<uint8_t> Stored;
    int32_t Code;
  } cases[] = {
      {-1, 0, {1, 2, 3}, 20248},
      {10, 1, {1, 2, 3, 4, 5}, 10082},  // a block header cut short
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    std::vector<uint8_t> row = NewRow();
    // Installs a cache with the given block count, size and stored bytes straight into the row,
    // without going through a stream.
    FBlobs->SetValue(row.data(), Obr, TKDBDiskBLOBCache{c.NumBlocks, c.UncompressedSize, true, c.Stored, nullptr});
    EXPECT_EQ(KDBRaisedBy([&] { Open(&row, false, true); }).Code, c.Code);
    // Open's catch has cleared the cache, which also keeps TearDown's check passing.
    EXPECT_EQ(FBlobs->Cache(row.data(), Obr), nullptr);
  }

  // Not NULL, yet nothing stored: the value cannot be read.
  std::vector<uint8_t> row = NewRow();
  // With the bit clear, Open takes the row path and fails there with 20162.
  SetNullBit(false, Obr, row.data());
  EXPECT_EQ(KDBRaisedBy([&] { Open(&row, false, true); }),
            (TKDBRaised{20162, "Cannot read BLOB field value - Native error: 20162"}));
}

}  // namespace
