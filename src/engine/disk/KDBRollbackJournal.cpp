#include "engine/disk/KDBRollbackJournal.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "platform/os/OSError.h"

namespace {

constexpr std::array<uint8_t, 8> KDBJournalMagic{'K', 'D', 'B', 'J', 'R', 'N', 'L', '1'};
constexpr int64_t KDBJournalHeaderSize = 28;
constexpr int64_t KDBJournalRecordHeaderSize = 16;

uint32_t Crc(uint32_t crc, const uint8_t* bytes, size_t count) {
  return static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(count)));
}

constexpr int64_t KDBFreshPagesRecord = -1;

uint32_t RecordCrc(uint64_t nonce, const uint8_t* recordHeader, const uint8_t* region, size_t length) {
  uint8_t nonceBytes[8];
  KDBPutLE(nonceBytes, nonce);
  uint32_t crc = Crc(0, nonceBytes, sizeof nonceBytes);
  crc = Crc(crc, recordHeader, 12);
  return Crc(crc, region, length);
}

// The header and records of a journal file as read back.
struct TKDBJournalContents {
  bool Valid = false;
  uint64_t Nonce = 0;
  int64_t DatabaseSize = 0;
  std::vector<TKDBFileRegion> Regions;
  std::vector<std::vector<uint8_t>> Images;
  std::vector<int32_t> FreshPages;
};

TKDBJournalContents DecodeJournal(const std::vector<uint8_t>& bytes) {
  TKDBJournalContents contents;
  if (static_cast<int64_t>(bytes.size()) < KDBJournalHeaderSize ||
      !std::equal(KDBJournalMagic.begin(), KDBJournalMagic.end(), bytes.begin()) ||
      KDBGetLE<uint32_t>(bytes.data() + 24) != Crc(0, bytes.data(), 24))
    return contents;
  contents.Valid = true;
  contents.Nonce = KDBGetLE<uint64_t>(bytes.data() + 8);
  contents.DatabaseSize = KDBGetLE<int64_t>(bytes.data() + 16);
  size_t position = KDBJournalHeaderSize;
  while (position + KDBJournalRecordHeaderSize <= bytes.size()) {
    const uint8_t* record = bytes.data() + position;
    const int64_t offset = KDBGetLE<int64_t>(record);
    const int32_t length = KDBGetLE<int32_t>(record + 8);
    if (offset < KDBFreshPagesRecord || length <= 0 || position + KDBJournalRecordHeaderSize + length > bytes.size())
      break;
    const uint8_t* image = record + KDBJournalRecordHeaderSize;
    if (KDBGetLE<uint32_t>(record + 12) != RecordCrc(contents.Nonce, record, image, static_cast<size_t>(length))) break;
    if (offset == KDBFreshPagesRecord) {
      for (int32_t i = 0; i + 4 <= length; i += 4) contents.FreshPages.push_back(KDBGetLE<int32_t>(image + i));
    } else {
      contents.Regions.push_back({offset, length});
      contents.Images.emplace_back(image, image + length);
    }
    position += KDBJournalRecordHeaderSize + static_cast<size_t>(length);
  }
  return contents;
}

std::vector<uint8_t> ReadWholeFile(TKDBFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

TKDBRollbackJournal::TKDBRollbackJournal(TKDBDatabaseFile& database)
    : FDatabase(database), FRandom(std::random_device{}()) {}

TKDBRollbackJournal::~TKDBRollbackJournal() { CloseJournal(); }

std::string TKDBRollbackJournal::FileNameFor(const std::string& databaseFileName) {
  return databaseFileName + "-journal";
}

bool TKDBRollbackJournal::Exists() const { return FileSystem().FileExists(FileNameFor(FDatabase.FileName())); }

void TKDBRollbackJournal::Begin(bool durable) {
  CloseJournal();
  FStarted = false;
  FSavedOffsets.clear();
  FInSection = true;
  FDurable = durable;
}

void TKDBRollbackJournal::StartJournal() {
  FFileName = FileNameFor(FDatabase.FileName());
  FDatabaseSize = FDatabase.GetSize();
  FNonce = FRandom();
  std::array<uint8_t, KDBJournalHeaderSize> header{};
  std::copy(KDBJournalMagic.begin(), KDBJournalMagic.end(), header.begin());
  KDBPutLE(header.data() + 8, FNonce);
  KDBPutLE(header.data() + 16, FDatabaseSize);
  KDBPutLE(header.data() + 24, Crc(0, header.data(), 24));
  try {
    FJournal = FileSystem().CreateFile(FFileName, fsDenyNone);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotWriteJournal, {FFileName, error.what()});
  }
  // The header goes out with the first records, in one write.
  FPendingHeader.assign(header.begin(), header.end());
  FJournalSize = 0;
  FStarted = true;
}

void TKDBRollbackJournal::Save(const std::vector<TKDBFileRegion>& regions, const std::vector<int32_t>& freshPages) {
  if (!FStarted) StartJournal();
  // The fresh pages first: what an undone change must give back is known before anything else.
  std::vector<uint8_t> records = std::move(FPendingHeader);
  FPendingHeader.clear();
  EncodeFreshPages(freshPages, records);
  const std::vector<uint8_t> regionRecords = EncodeRecords(regions);
  records.insert(records.end(), regionRecords.begin(), regionRecords.end());
  if (!records.empty()) AppendToJournal(records);
}

std::vector<uint8_t> TKDBRollbackJournal::EncodeRecords(const std::vector<TKDBFileRegion>& regions) {
  std::vector<uint8_t> records;
  for (const TKDBFileRegion& region : regions) {
    if (!FSavedOffsets.insert(region.Offset).second) continue;
    const int64_t length = std::min(region.Length, FDatabaseSize - region.Offset);
    if (length <= 0) continue;
    const size_t start = records.size();
    records.resize(start + KDBJournalRecordHeaderSize + static_cast<size_t>(length));
    uint8_t* record = records.data() + start;
    uint8_t* image = record + KDBJournalRecordHeaderSize;
    FDatabase.ReadBuffer(image, KDBErrReadBeforeImage, region.Offset, static_cast<size_t>(length));
    KDBPutLE(record, region.Offset);
    KDBPutLE(record + 8, static_cast<int32_t>(length));
    KDBPutLE(record + 12, RecordCrc(FNonce, record, image, static_cast<size_t>(length)));
  }
  return records;
}

void TKDBRollbackJournal::EncodeFreshPages(const std::vector<int32_t>& freshPages, std::vector<uint8_t>& records) const {
  if (freshPages.empty()) return;
  const size_t start = records.size();
  const size_t length = freshPages.size() * 4;
  records.resize(start + KDBJournalRecordHeaderSize + length);
  uint8_t* record = records.data() + start;
  uint8_t* pages = record + KDBJournalRecordHeaderSize;
  for (size_t i = 0; i < freshPages.size(); ++i) KDBPutLE(pages + i * 4, freshPages[i]);
  KDBPutLE(record, KDBFreshPagesRecord);
  KDBPutLE(record + 8, static_cast<int32_t>(length));
  KDBPutLE(record + 12, RecordCrc(FNonce, record, pages, length));
}

void TKDBRollbackJournal::AppendToJournal(const std::vector<uint8_t>& bytes) {
  try {
    FJournal->WriteAt(FJournalSize, bytes.data(), bytes.size());
    if (FDurable) FJournal->Flush();
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotWriteJournal, {FFileName, error.what()});
  }
  FJournalSize += static_cast<int64_t>(bytes.size());
}

void TKDBRollbackJournal::End() {
  FInSection = false;
  if (!FStarted) return;
  if (FDurable) FDatabase.FlushFileBuffers();
  CloseJournal();
  RemoveJournal(FDurable);
  FStarted = false;
}

std::vector<int32_t> TKDBRollbackJournal::RollBack() {
  FInSection = false;
  if (!FStarted) return {};
  CloseJournal();
  std::vector<int32_t> freshPages = PutBack();
  RemoveJournal(true);
  FStarted = false;
  return freshPages;
}

std::vector<int32_t> TKDBRollbackJournal::Recover() {
  if (!Exists()) return {};
  FFileName = FileNameFor(FDatabase.FileName());
  if (FDatabase.AccessMode() == amReadOnly) throw EKDBException(KDBErrJournalNeedsWriter, {FDatabase.FileName()});
  std::vector<int32_t> freshPages = PutBack();
  RemoveJournal(true);
  return freshPages;
}

std::vector<int32_t> TKDBRollbackJournal::PutBack() {
  TKDBJournalContents contents;
  try {
    const std::unique_ptr<TKDBFile> journal = FileSystem().OpenFile(FFileName, faRead, fsDenyNone);
    contents = DecodeJournal(ReadWholeFile(*journal));
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotReadJournal, {FFileName, error.what()});
  }
  // A journal without a valid header was cut short before anything it protects was touched.
  if (!contents.Valid) return {};
  for (size_t i = 0; i < contents.Regions.size(); ++i)
    FDatabase.WriteBuffer(contents.Images[i].data(), KDBErrRestoreBeforeImage, contents.Regions[i].Offset,
                          contents.Images[i].size());
  FDatabase.SetSize(contents.DatabaseSize);
  FDatabase.FlushFileBuffers();
  return contents.FreshPages;
}

void TKDBRollbackJournal::RemoveJournal(bool syncFolder) {
  try {
    FileSystem().DeleteFile(FFileName);
    if (syncFolder) FileSystem().SyncFolder(FFileName);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotRemoveJournal, {FFileName, error.what()});
  }
}

void TKDBRollbackJournal::CloseJournal() {
  if (!FJournal) return;
  try {
    FJournal->Close();
  } catch (const EOSError&) {
    // Closing releases the descriptor whatever it reports; the journal's bytes were written.
  }
  FJournal.reset();
}
