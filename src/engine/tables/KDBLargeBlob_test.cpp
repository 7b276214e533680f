// A BLOB of 100 MiB written through its field's stream, stored with its row, committed and read
// back, with only a bounded part of it in memory at any time; the large values of an enciphered
// file, which never go to a temporary file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestFolder.h"
#include "engine/tables/KDBTableTestSupport.h"

namespace {

// The 100 MiB value is written and read in 1 MiB chunks, that is 100 of them.
constexpr int64_t ValueSize = 100LL * 1024 * 1024;
constexpr int32_t ChunkSize = 1024 * 1024;

// The value's bytes from offset on, made again for every comparison instead of kept.
void FillChunk(std::vector<uint8_t>& chunk, int64_t offset) {
  // The seed depends on the offset, so any chunk can be produced again on its own for comparison.
  uint64_t state = 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(offset);
  // Each xorshift step gives 8 bytes, lowest byte first. A final group shorter than 8 takes only
  // the bytes that fit.
  for (size_t i = 0; i < chunk.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (size_t j = 0; j < 8 && i + j < chunk.size(); ++j) chunk[i + j] = static_cast<uint8_t>(state >> (8 * j));
  }
}

// The most memory the process has held, in MiB (VmHWM).
int64_t PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
  return -1;
}

TEST(KDBLargeBlob, AHundredMiBValueIsStoredAndReadBackWithBoundedMemory) {
  TTestFolder folder;
  const std::string path = folder.File("large.kdb");
  TTableTestDatabase::Create(path, 4096);
  TTableTestDatabase db(path);
  TKDBFieldDefs fields;
  fields.AddFieldDef("ID", aftAutoIncInteger);
  fields.AddFieldDef("Data", aftBlob);
  TTestCursor cursor("Přílohy", db.SessionID());
  TKDBDiskTableData table(db.Files(), "Přílohy");
  table.CreateTable(cursor, fields, {}, {});
  table.OpenTable(cursor);
  // The peak is taken after the table is open, so only handling the value counts against the
  // bound.
  const int64_t peakBefore = PeakResidentMiB();

  cursor.NewRow(table);
  std::vector<uint8_t> chunk(ChunkSize);
  {
    auto stream = table.CreateBlobStream(cursor, true, false, 1);
    for (int64_t offset = 0; offset < ValueSize; offset += ChunkSize) {
      FillChunk(chunk, offset);
      stream->WriteBuffer(chunk.data(), ChunkSize);
    }
    // The row takes the value from the stream before the stream's scope ends.
    table.WriteBLOBFieldToRecordBuffer(cursor, 1, *stream);
  }
  EXPECT_NE(table.BlobManager().Cache(cursor.RecordBuffer.data(), 1)->BlobStream, nullptr)
      << "a large value waits for its row outside memory";
  // The autoinc ID must be filled in before the row is inserted.
  table.FieldManager().ApplyAutoincsToRecordBuffer(cursor.Values, cursor.RecordBuffer.data());
  ASSERT_TRUE(table.InsertRecord(cursor));
  // Writing 100 MiB must never hold more than one page above the dirty-page limit.
  EXPECT_LE(db.Files().PageManager().PeakDirtyPageCount(), db.Files().PageManager().DirtyPageLimit() + 1);
  table.CloseTable(cursor);

  TTestCursor reader("Přílohy", db.SessionID());
  table.OpenTable(reader);
  reader.FirstPosition = true;
  // FirstPosition with grmNext reads the only row.
  ASSERT_EQ(table.GetRecordBuffer(reader, grmNext), grrOK);
  {
    auto stream = table.CreateBlobStream(reader, false, true, 1);
    ASSERT_EQ(stream->GetSize(), ValueSize);
    std::vector<uint8_t> read(ChunkSize);
    stream->SetPosition(0);
    for (int64_t offset = 0; offset < ValueSize; offset += ChunkSize) {
      FillChunk(chunk, offset);
      stream->ReadBuffer(read.data(), ChunkSize);
      ASSERT_EQ(read, chunk) << "at " << offset;
    }
  }
  table.ClearBLOBFieldsInRecordBuffer(reader.RecordBuffer.data(), true);
  table.CloseTable(reader);
#if !defined(__SANITIZE_ADDRESS__)  // the address checker keeps freed memory aside on purpose
  // The growth must stay below 40 MiB for a 100 MiB value.
  EXPECT_LT(PeakResidentMiB() - peakBefore, 40) << "MiB more than before the value";
#else
  (void)peakBefore;
#endif
}

// Whether some temporary file of the engine lies in the folder.
bool HoldsTemporaryFiles(const std::string& folder) {
  // Any entry at all in the folder counts.
  return !std::filesystem::is_empty(folder);
}

TEST(KDBLargeBlob, AValueOfAnEncipheredFileNeverGoesToATemporaryFile) {
  TTestFolder folder;
  const std::string temporary = folder.File("tmp");
  std::filesystem::create_directory(temporary);
  const char* outerTemporary = std::getenv("TMPDIR");
  // The outer setting is kept so that it can be put back after the test.
  const std::string restore = outerTemporary ? outerTemporary : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  std::vector<uint8_t> value(3 * ChunkSize);
  FillChunk(value, 0);
  // Only the file without a password is expected to use temporary files.
  for (const std::string password : {"", "heslo"}) {
    SCOPED_TRACE("password '" + password + "'");
    const std::string path = folder.File("values" + password + ".kdb");
    TTableTestDatabase::Create(path, 4096, 4, password);
    TTableTestDatabase db(path, false, password);
    TKDBFieldDefs fields;
    fields.AddFieldDef("Data", aftBlob);
    TTestCursor cursor("Přílohy", db.SessionID());
    TKDBDiskTableData table(db.Files(), "Přílohy");
    table.CreateTable(cursor, fields, {}, {});
    table.OpenTable(cursor);
    cursor.NewRow(table);
    {
      auto stream = table.CreateBlobStream(cursor, true, false, 0);
      stream->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
      table.WriteBLOBFieldToRecordBuffer(cursor, 0, *stream);
      // The 3 MiB value lands in a temporary file only for the file without a password.
      EXPECT_EQ(HoldsTemporaryFiles(temporary), password.empty()) << "written, and waiting for its row";
    }
    ASSERT_TRUE(table.InsertRecord(cursor));
    table.CloseTable(cursor);

    TTestCursor reader("Přílohy", db.SessionID());
    table.OpenTable(reader);
    reader.FirstPosition = true;
    ASSERT_EQ(table.GetRecordBuffer(reader, grmNext), grrOK);
    {
      auto stream = table.CreateBlobStream(reader, false, true, 0);
      EXPECT_EQ(HoldsTemporaryFiles(temporary), password.empty()) << "read";
      std::vector<uint8_t> read(value.size());
      stream->SetPosition(0);
      stream->ReadBuffer(read.data(), static_cast<int32_t>(read.size()));
      EXPECT_EQ(read, value);
    }
    table.ClearBLOBFieldsInRecordBuffer(reader.RecordBuffer.data(), true);
    table.CloseTable(reader);
  }
  // TMPDIR is restored, or unset again if it was not set before.
  if (outerTemporary) setenv("TMPDIR", restore.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
