/*
 * Keeps a rollback journal beside the database file. Within a section opened by Begin, Save copies
 * the current bytes of regions about to change, and the numbers of fresh pages, into the journal.
 * The journal file and its header are created lazily on the first Save. End deletes the journal
 * once the database is flushed. RollBack, or Recover at open, writes the saved bytes back,
 * restores the file size and returns the fresh pages to the caller. Every CRC is seeded with a
 * random nonce chosen per journal, so records left over from another journal fail. Reading stops
 * at the first record that fails.
 */
#include "engine/disk/KDBRollbackJournal.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskHeaders.h"
#include "platform/os/OSError.h"

namespace {

// This magic marks the form whose header carries the database State; the next one marks the older
// form without it.
constexpr std::array<uint8_t, 8> KDBJournalMagic{'K', 'D', 'B', 'J', 'R', 'N', 'L', '2'};
constexpr std::array<uint8_t, 8> KDBJournalMagicWithoutState{'K', 'D', 'B', 'J', 'R', 'N', 'L', '1'};
// Header layout as StartJournal writes it: magic at 0, nonce at 8, database size at 16, State at
// 24, and the header CRC at 28. The older form has no State and keeps its CRC at 24.
constexpr int64_t KDBJournalHeaderSize = 32;
constexpr int64_t KDBJournalHeaderSizeWithoutState = 28;
// A record header holds an int64 offset, an int32 length and a CRC at 12, followed by length
// bytes.
constexpr int64_t KDBJournalRecordHeaderSize = 16;

uint32_t Crc(uint32_t crc, const uint8_t* bytes, size_t count) {
  return static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(count)));
}

// An offset of -1 marks a record that holds fresh page numbers instead of file bytes.
constexpr int64_t KDBFreshPagesRecord = -1;

// The CRC covers the nonce, then the record header's first 12 bytes (everything except the CRC
// itself), then the data.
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
  std::optional<int32_t> DatabaseState;  // none in a journal of the older form
  std::vector<TKDBFileRegion> Regions;
  std::vector<std::vector<uint8_t>> Images;
  std::vector<int32_t> FreshPages;
};

bool StartsWith(const std::vector<uint8_t>& bytes, const std::array<uint8_t, 8>& magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// The size of the journal's header when it checks out, else 0.
int64_t ValidHeaderSize(const std::vector<uint8_t>& bytes) {
  const bool withState = StartsWith(bytes, KDBJournalMagic);
  if (!withState && !StartsWith(bytes, KDBJournalMagicWithoutState)) return 0;
  const int64_t size = withState ? KDBJournalHeaderSize : KDBJournalHeaderSizeWithoutState;
  if (static_cast<int64_t>(bytes.size()) < size) return 0;
  // The header CRC covers every header byte before its own last 4.
  const size_t checked = static_cast<size_t>(size - 4);
  return KDBGetLE<uint32_t>(bytes.data() + checked) == Crc(0, bytes.data(), checked) ? size : 0;
}

TKDBJournalContents DecodeJournal(const std::vector<uint8_t>& bytes) {
  TKDBJournalContents contents;
  const int64_t headerSize = ValidHeaderSize(bytes);
  if (headerSize == 0) return contents;
  contents.Valid = true;
  contents.Nonce = KDBGetLE<uint64_t>(bytes.data() + 8);
  contents.DatabaseSize = KDBGetLE<int64_t>(bytes.data() + 16);
  if (headerSize == KDBJournalHeaderSize) contents.DatabaseState = KDBGetLE<int32_t>(bytes.data() + 24);
  size_t position = static_cast<size_t>(headerSize);
  // Reading stops at a record that is cut short, has an offset below -1 or a non-positive length,
  // or fails its CRC. The torn tail of an interrupted append is therefore ignored, along with
  // anything after it.
  while (position + KDBJournalRecordHeaderSize <= bytes.size()) {
    const uint8_t* record = bytes.data() + position;
    const int64_t offset = KDBGetLE<int64_t>(record);
    const int32_t length = KDBGetLE<int32_t>(record + 8);
    if (offset < KDBFreshPagesRecord || length <= 0 || position + KDBJournalRecordHeaderSize + length > bytes.size())
      break;
    const uint8_t* image = record + KDBJournalRecordHeaderSize;
    if (KDBGetLE<uint32_t>(record + 12) != RecordCrc(contents.Nonce, record, image, static_cast<size_t>(length))) break;
    if (offset == KDBFreshPagesRecord) {
      // Only whole 4-byte numbers are read; 1 to 3 trailing bytes are skipped.
      for (int32_t i = 0; i + 4 <= length; i += 4) contents.FreshPages.push_back(KDBGetLE<int32_t>(image + i));
    } else {
      contents.Regions.push_back({offset, length});
      contents.Images.emplace_back(image, image + length);
    }
    position += KDBJournalRecordHeaderSize + static_cast<size_t>(length);
  }
  return contents;
}

// Whether the file's State is the one the journal began with, the next one, or a write of the
// next one over it torn after some bytes.
bool StateBelongsToJournal(int32_t fileState, int32_t journalState) {
  // Example: a journal State of 0xFF, whose next value is 0x100, gives before = FF 00 00 00 and
  // after = 00 01 00 00. A write torn after one byte leaves 00 00 00 00, which matches at written
  // = 1. The +1 is done in uint32, so 0x7FFFFFFF wraps instead of overflowing.
  uint8_t file[4], before[4], after[4];
  KDBPutLE(file, fileState);
  KDBPutLE(before, journalState);
  KDBPutLE(after, static_cast<int32_t>(static_cast<uint32_t>(journalState) + 1));
  for (int written = 0; written <= 4; ++written) {
    if (std::equal(after, after + written, file) && std::equal(before + written, before + 4, file + written))
      return true;
  }
  return false;
}

std::vector<uint8_t> ReadWholeFile(TKDBFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  // The vector is trimmed to the count ReadAt returns, in case fewer bytes were read than the size
  // reported.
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

std::string TKDBRollbackJournal::SetAsideNameFor(const std::string& journalFileName) {
  return journalFileName + ".unmatched";
}

const std::string& TKDBRollbackJournal::JournalName() const {
  // The canonical path makes different spellings of the database path lead to the same journal.
  // The name is cached and recomputed only when the database's file name changes.
  if (FJournalOfPath.empty() || FNameOfPath != FDatabase.FileName()) {
    FNameOfPath = FDatabase.FileName();
    FJournalOfPath = FileNameFor(FileSystem().CanonicalPath(FNameOfPath));
  }
  return FJournalOfPath;
}

bool TKDBRollbackJournal::Exists() const { return FileSystem().FileExists(JournalName()); }

int32_t TKDBRollbackJournal::DatabaseState() {
  // The database header starts the file.
  TKDBDBHeaderBytes header{};
  FDatabase.ReadBuffer(header.data(), KDBErrReadBeforeImage, 0, header.size());
  return KDBDecodeDBHeader(header).State;
}

// Begin resets the section without creating a file. Clearing the saved offsets lets the new
// section record the first image of every offset again.
void TKDBRollbackJournal::Begin(bool durable) {
  CloseJournal();
  FStarted = false;
  FSavedOffsets.clear();
  FInSection = true;
  FDurable = durable;
}

void TKDBRollbackJournal::StartJournal() {
  FFileName = JournalName();
  // The size and State are taken before the section changes anything; PutBack restores the size,
  // and the State ties the journal to this file.
  FDatabaseSize = FDatabase.GetSize();
  FDatabaseState = DatabaseState();
  FNonce = FRandom();
  std::array<uint8_t, KDBJournalHeaderSize> header{};
  std::copy(KDBJournalMagic.begin(), KDBJournalMagic.end(), header.begin());
  KDBPutLE(header.data() + 8, FNonce);
  KDBPutLE(header.data() + 16, FDatabaseSize);
  KDBPutLE(header.data() + 24, FDatabaseState);
  KDBPutLE(header.data() + 28, Crc(0, header.data(), 28));
  try {
    FJournal = FileSystem().CreateFile(FFileName, fsDenyNone);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotWriteJournal, {FFileName, error.what()});
  }
  // The header goes out with the first records, in one write.
  FPendingHeader.assign(header.begin(), header.end());
  // Starting from 0 makes the first append also sync the folder.
  FJournalSize = 0;
  FStarted = true;
}

void TKDBRollbackJournal::Save(const std::vector<TKDBFileRegion>& regions, const std::vector<int32_t>& freshPages) {
  if (!FStarted) StartJournal();
  // The fresh pages first: what an undone change must give back is known before anything else.
  std::vector<uint8_t> records = std::move(FPendingHeader);
  // The moved-from vector is only valid but unspecified, so clear makes sure later saves send no
  // header again.
  FPendingHeader.clear();
  EncodeFreshPages(freshPages, records);
  const std::vector<uint8_t> regionRecords = EncodeRecords(regions);
  records.insert(records.end(), regionRecords.begin(), regionRecords.end());
  // Nothing is written when no header is pending, no pages are fresh and every region was already
  // saved.
  if (!records.empty()) AppendToJournal(records);
}

std::vector<uint8_t> TKDBRollbackJournal::EncodeRecords(const std::vector<TKDBFileRegion>& regions) {
  std::vector<uint8_t> records;
  for (const TKDBFileRegion& region : regions) {
    // Only the first image of an offset in a section is kept, because later copies would hold
    // bytes the section had already changed.
    if (!FSavedOffsets.insert(region.Offset).second) continue;
    // Only bytes inside the size at journal start are saved; anything beyond is dropped by
    // restoring that size. Example: with a size of 8192, a 512-byte region at 8000 saves 192
    // bytes, and one at 8192 saves nothing.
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
    // A new journal's name must be on the disk too before the file is overwritten.
    if (FDurable && FJournalSize == 0) FileSystem().SyncFolder(FFileName);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotWriteJournal, {FFileName, error.what()});
  }
  // The size advances only after a write succeeds, so a failed write does not move the next
  // append.
  FJournalSize += static_cast<int64_t>(bytes.size());
}

void TKDBRollbackJournal::End() {
  FInSection = false;
  if (!FStarted) return;
  // The database is flushed before the journal is deleted. Otherwise a crash could leave changes
  // half on disk with no journal left to undo them.
  if (FDurable) FDatabase.FlushFileBuffers();
  CloseJournal();
  RemoveJournal(FDurable);
  FStarted = false;
}

std::vector<int32_t> TKDBRollbackJournal::RollBack() {
  FInSection = false;
  if (!FStarted) return {};
  // The write handle is closed before PutBack reopens the file for reading.
  CloseJournal();
  std::vector<int32_t> freshPages = PutBackAndRemove();
  FStarted = false;
  return freshPages;
}

std::vector<int32_t> TKDBRollbackJournal::Recover() {
  if (!Exists()) return {};
  FFileName = JournalName();
  // Playing a journal writes to the database, so a read-only opening is refused rather than left
  // unrecovered.
  if (FDatabase.AccessMode() == amReadOnly) throw EKDBException(KDBErrJournalNeedsWriter, {FDatabase.FileName()});
  return PutBackAndRemove();
}

std::vector<int32_t> TKDBRollbackJournal::PutBackAndRemove() {
  std::optional<std::vector<int32_t>> freshPages = PutBack();
  if (!freshPages) return {};  // set aside: nothing of it was played, and it is gone from its name
  RemoveJournal(true);
  return std::move(*freshPages);
}

std::optional<std::vector<int32_t>> TKDBRollbackJournal::PutBack() {
  TKDBJournalContents contents;
  try {
    const std::unique_ptr<TKDBFile> journal = FileSystem().OpenFile(FFileName, faRead, fsDenyNone);
    contents = DecodeJournal(ReadWholeFile(*journal));
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotReadJournal, {FFileName, error.what()});
  }
  // A journal without a valid header was cut short before anything it protects was touched.
  if (!contents.Valid) return std::vector<int32_t>{};
  // Only journals of the newer form carry a State; older ones are played without this test.
  if (contents.DatabaseState && !StateBelongsToJournal(DatabaseState(), *contents.DatabaseState)) {
    SetAside();
    return std::nullopt;
  }
  for (size_t i = 0; i < contents.Regions.size(); ++i)
    FDatabase.WriteBuffer(contents.Images[i].data(), KDBErrRestoreBeforeImage, contents.Regions[i].Offset,
                          contents.Images[i].size());
  // Restoring the size removes whatever the section appended past the original end.
  FDatabase.SetSize(contents.DatabaseSize);
  // The restored bytes reach the disk before the caller deletes the journal.
  FDatabase.FlushFileBuffers();
  return contents.FreshPages;
}

void TKDBRollbackJournal::SetAside() {
  const std::string setAside = SetAsideNameFor(FFileName);
  std::string name = setAside;
  // The first free name is taken: the set-aside name, then the same name with .2, .3 and so on.
  for (int number = 2; FileSystem().FileExists(name); ++number) name = setAside + "." + std::to_string(number);
  try {
    FileSystem().RenameFile(FFileName, name);
    // The folder is synced so that the rename survives a crash.
    FileSystem().SyncFolder(name);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrCannotSetJournalAside, {FFileName, error.what()});
  }
}

void TKDBRollbackJournal::RemoveJournal(bool syncFolder) {
  try {
    FileSystem().DeleteFile(FFileName);
    // End syncs the folder only when durable; rollback and recovery always sync.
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
