/*
 * Maps a database file onto pages and guards it for several processes. The file holds fixed areas
 * followed by pages; byte locks cover the header, the tables, the free-space maps and the object
 * ID, and a rollback journal makes each header-locked section all-or-nothing. TKDBHeaderSection
 * joins these: the outermost section of this process takes the header byte lock, replays a journal
 * that an interrupted section left, then starts a new journal. While a section is open,
 * WriteFileBytes and ResizeFile save the regions they touch before changing them. A database must
 * be created or opened before headers, pages or object IDs are used; commits go through
 * ApplyChanges, which journals the session's pages and writes them between two header writes.
 * Pages are sealed with the file's cipher on write and checked on read, except the free-space map
 * pages.
 */
#include "engine/disk/KDBDiskPageManager.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDatabaseFreeSpaceManager.h"
#include "engine/disk/KDBFileCipher.h"
#include "engine/disk/KDBPageHeader.h"
#include "engine/disk/KDBPageSeal.h"
#include "engine/disk/KDBRetryLock.h"

namespace {

// Read-only sessions take object IDs without writing the counter; a random step keeps two of
// them from handing out the same numbers.
constexpr int32_t KDBReadOnlyObjectIDSpread = 9999;

// The free-space maps are stored plain.
bool IsMapPageType(uint16_t pageType) { return pageType == ptPFS || pageType == ptEAM; }

}  // namespace

// An empty password always gives a plain file; a password without a chosen algorithm gets the
// default one.
uint8_t KDBCipherForPassword(const TKDBPassword& password) {
  if (password.Password.empty()) return cryNone;
  return password.CryptoAlgorithm == cryNone ? uint8_t{KDBDefaultCryptoAlgorithm} : password.CryptoAlgorithm;
}

TKDBFileLockGuard::TKDBFileLockGuard(TKDBDiskPageManager& pageManager, bool (TKDBDiskPageManager::*lock)(),
                                     bool (TKDBDiskPageManager::*unlock)(), const TKDBErrorCode& notGranted)
    : FPageManager(pageManager), FUnlock(unlock) {
  // The lock is tried FLockTries times with FLockPauseMs between tries; on failure the constructor
  // throws, so the destructor never unlocks a lock that was not taken.
  if (!pageManager.RetryLockWith(lock)) throw EKDBException(notGranted);
}

TKDBFileLockGuard::~TKDBFileLockGuard() { (FPageManager.*FUnlock)(); }

TKDBHeaderSection::TKDBHeaderSection(TKDBDiskPageManager& pageManager, const TKDBErrorCode& notGranted, bool durable)
    : FPageManager(pageManager) {
  if (!pageManager.RetryLockWith(&TKDBDiskPageManager::LockDBHeader)) throw EKDBException(notGranted);
  // The header lock is counted per process, so a count of 1 after locking means no section of this
  // process was open yet; only that one owns the journal.
  FOutermost = pageManager.FLockDBHeaderCount == 1;
  TKDBRollbackJournal& journal = pageManager.FJournal;
  if (!FOutermost) {
    // A nested section joins the outer journal; asking for durability here raises it for the whole
    // outer section.
    if (durable) journal.SetDurable(true);
    return;
  }
  try {
    // A journal still on disk belongs to a section that some process did not finish: replaying it
    // puts the file back, and the pages that section had freshly taken go back to the maps. On
    // failure the lock is released by hand, since no destructor runs for a half-built object.
    pageManager.GiveBackFreshPages(journal.Recover());
  } catch (...) {
    pageManager.UnlockDBHeader();
    throw;
  }
  journal.Begin(durable);
}

TKDBHeaderSection::~TKDBHeaderSection() {
  // A section left without Done, through an exception or an early return, is undone here.
  if (!FFinished) RollBack();
  FPageManager.UnlockDBHeader();
}

void TKDBHeaderSection::Done() {
  // Only the outermost section ends the journal; a nested Done only keeps its own destructor from
  // rolling back.
  if (FOutermost) FPageManager.FJournal.End();
  FFinished = true;
}

void TKDBHeaderSection::RollBack() noexcept {
  FFinished = true;
  // A nested section cannot undo its writes alone; the outer section's rollback covers them.
  if (!FOutermost) return;
  try {
    FPageManager.GiveBackFreshPages(FPageManager.FJournal.RollBack());
  } catch (...) {
    // Either the journal is still there and the next section of any process puts the file back,
    // or the fresh pages stay taken: space lost, nothing wrong.
  }
}

TKDBDiskPageManager::TKDBDiskPageManager(std::recursive_mutex& cSect, TKDBFileSystem& fileSystem)
    : TKDBPageManager(cSect), FDatabaseFile(fileSystem), FLockTries(KDBLockTries), FLockPauseMs(KDBLockPauseMs) {
  SetFileOffsets(0, KDBLockedBytesSize);
}

TKDBDiskPageManager::~TKDBDiskPageManager() { ForgetKey(); }

// ---- opening and closing ---------------------------------------------------------------------

void TKDBDiskPageManager::SetFileOffsets(int64_t headerOffset, int64_t lockedBytesSize) {
  // Each area follows the one before it: with headerOffset 0 and lockedBytesSize 20, the cipher
  // header starts at 76, the lock bytes at 356, the last object ID at 376 and page 0 at 380.
  FOffsetToDBHeader = headerOffset;
  FOffsetToCryptoHeader = headerOffset + KDBDBHeaderSize;
  FOffsetToLockedBytes = FOffsetToCryptoHeader + KDBCryptoHeaderSize;
  FOffsetToLastObjectID = FOffsetToLockedBytes + lockedBytesSize;
  FOffsetToFirstPage = FOffsetToLastObjectID + KDBLastObjectIDSize;
}

void TKDBDiskPageManager::SetGeometry(uint16_t pageSize) { SetPageGeometry(pageSize, KDBDiskPageHeaderSize); }

void TKDBDiskPageManager::CreateAndOpenDatabase(const std::string& fileName, const TKDBPassword& password,
                                                uint16_t pageSize, uint16_t pageCountInExtent) {
  std::lock_guard lock(FCSect);
  if (GetIsOpened()) throw EKDBException(KDBErrDatabaseInUseOnCreate, {fileName});
  const uint8_t algorithm = KDBCipherForPassword(password);
  if (algorithm != cryNone && !KDBCryptoAlgorithmAvailable(algorithm))
    throw EKDBException(KDBErrCreateCipherUnavailable, {fileName, algorithm});
  // A page must hold more than its own header, or no room for data is left.
  if (pageSize <= KDBDiskPageHeaderSize || pageCountInExtent == 0)
    throw EKDBException(KDBErrInvalidPageGeometry, {pageSize, pageCountInExtent});
  SetGeometry(pageSize);
  // Drops the key and password of an earlier file before taking the new ones.
  ForgetKey();
  FPassword = password;
  FPassword.CryptoAlgorithm = algorithm;
  // The key first: deriving it takes a while, and a failure leaves no file behind.
  FCryptoHeader = KDBPlainCryptoHeader();
  if (algorithm != cryNone)
    FCipher = KDBNewFileCipher(static_cast<TKDBCryptoAlgorithm>(algorithm), password.Password, FCryptoHeader);
  FDatabaseFile.CreateAndOpenFile(fileName);
  SetFileOffsets(0, KDBLockedBytesSize);
  FLockDBHeaderCount = 0;
  FMultiUser = false;
  // The creating process is the only user of the new file until it closes it.
  FExclusive = true;
  FDBHeader = KDBNewDBHeader(pageSize, pageCountInExtent);
  if (FCipher) FDBHeader.Encrypted = KDBEncryptedFlag;
  FLockedBytes.LockedByteSize = KDBLockedBytesSize;
  // Written in file order without a header section; InitObjectID then sets the counter to zero, so
  // the first GetNextObjectID answers 1.
  WriteDBHeader();
  WriteCryptoHeader();
  WriteLockedBytes();
  InitObjectID();
  FDatabaseFreeSpaceManager = std::make_unique<TKDBDatabaseFreeSpaceManager>(*this);
}

bool TKDBDiskPageManager::IsReadOnlyFile(const std::string& fileName, bool& multiUser) {
  // Without write permission the check ends here, and multiUser is cleared as well.
  if (!FDatabaseFile.FileSystem().HasWritePermission(fileName)) {
    multiUser = false;
    return true;
  }
  // Whoever cannot open the file for writing in the mode it will use, or cannot write its first
  // byte back, has it read-only.
  TKDBDatabaseFile probe(FDatabaseFile.FileSystem());
  try {
    probe.OpenFile(fileName, amReadWrite, multiUser ? smShareDenyNone : smExclusive);
    uint8_t firstByte = 0;
    // Writing the first byte back leaves the content unchanged; an empty file reads 0 bytes and
    // skips the write, so then the open alone decides.
    if (probe.ReadBuffer(&firstByte, KDBErrReadDBHeader, 0, 1) == 1)
      probe.WriteBuffer(&firstByte, KDBErrWriteDBHeader, 0, 1);
    probe.CloseFile();
  } catch (const EKDBException&) {
    // Any engine error on the probe, such as a share conflict or a refused write, counts as
    // read-only.
    return true;
  }
  return false;
}

void TKDBDiskPageManager::OpenDatabase(const std::string& fileName, const TKDBPassword& password, bool& multiUser,
                                       bool exclusive, bool& repairNeeded, bool& readOnly) {
  std::lock_guard lock(FCSect);
  if (GetIsOpened()) throw EKDBException(KDBErrDatabaseInUseOnOpen, {fileName});
  ForgetKey();
  FPassword = password;
  // readOnly is both input and output: a caller's true stays, otherwise an existing file is
  // probed; a missing file skips the probe.
  if (!readOnly && FDatabaseFile.FileSystem().FileExists(fileName)) readOnly = IsReadOnlyFile(fileName, multiUser);
  TKDBAccessMode accessMode = amReadOnly;
  TKDBShareMode shareMode = smShareDenyNone;
  if (!readOnly) {
    accessMode = amReadWrite;
    // Exclusive applies only to a writable open; it then forces single-user mode, which the caller
    // sees through multiUser.
    if (exclusive) {
      shareMode = smExclusive;
      multiUser = false;
    }
  }
  // Single-user access is not enforced by the share mode but by the session slots.
  FDatabaseFile.OpenFile(fileName, accessMode, shareMode);
  // Reset before ReadFixedAreas, whose header section must find itself outermost so that the
  // journal is recovered.
  FLockDBHeaderCount = 0;
  FMultiUser = multiUser;
  FExclusive = exclusive;
  SetFileOffsets(0, KDBLockedBytesSize);
  ReadFixedAreas(repairNeeded);
  FDatabaseFreeSpaceManager = std::make_unique<TKDBDatabaseFreeSpaceManager>(*this);
  // Pages that a journal replay freed before the free-space manager existed are given back now.
  GiveBackFreshPagesFoundAtOpen();
}

void TKDBDiskPageManager::ReadFixedAreas(bool& repairNeeded) {
  {
    // Read inside a section so that a journal left by an interrupted commit is replayed first and
    // the header read is the restored one.
    TKDBHeaderSection section(*this, KDBErrDatabaseLockedOnOpen);
    int64_t headerOffset = 0;
    // With no signature found the header is assumed at offset 0, and the signature check below
    // then rejects the file.
    if (!FDatabaseFile.FindSignature(headerOffset)) headerOffset = 0;
    FOffsetToDBHeader = headerOffset;
    ReadDBHeader();
    // Example: a file at version 2.5, or one whose WriteChangesState is still 1 after a crash
    // during a commit, reports repairNeeded; the open still goes on.
    repairNeeded = FDBHeader.WriteChangesState != KDBWriteChangesClean || FDBHeader.Version < KDBFirstRepairFreeVersion;
    section.Done();
  }
  if (!FDBHeader.HasSignature())
    throw EKDBException(KDBErrInvalidSignature, {FDBHeader.SignatureText(), KDBSignature});
  if (FDBHeader.PageSize <= KDBDiskPageHeaderSize || FDBHeader.PageCountInExtent == 0)
    throw EKDBException(KDBErrInvalidDatabaseFormat);
  SetGeometry(FDBHeader.PageSize);
  // From here the offsets come from the stored sizes: a stored HeaderSize of 76 at offset 0 puts
  // the cipher header at 76.
  FOffsetToCryptoHeader = FOffsetToDBHeader + FDBHeader.HeaderSize;
  FOffsetToLockedBytes = FOffsetToCryptoHeader + KDBCryptoHeaderSize;
  ReadCryptoHeader();
  if (GetEncrypted()) UnlockCipher();
  // The lock area's offset assumed the standard cipher header size; a stored size that differs
  // means a layout this code cannot follow.
  if (FOffsetToCryptoHeader + FCryptoHeader.CryptoHeaderSize != FOffsetToLockedBytes)
    throw EKDBException(KDBErrInvalidDatabaseFormat);
  ReadLockedBytes();
  FOffsetToLastObjectID = FOffsetToLockedBytes + FLockedBytes.LockedByteSize;
  FOffsetToFirstPage = FOffsetToLastObjectID + KDBLastObjectIDSize;
  // Missing pages at the end show when they are read; missing fixed areas make no database.
  if (FLockedBytes.LockedByteSize < KDBDBHeaderByteOffset + 1 || FDatabaseFile.GetSize() < FOffsetToFirstPage)
    throw EKDBException(KDBErrInvalidDatabaseFormat);
}

void TKDBDiskPageManager::UnlockCipher() {
  const uint8_t algorithm = FCryptoHeader.CryptoAlgorithm;
  if (!KDBCryptoAlgorithmAvailable(algorithm))
    throw EKDBException(KDBErrOpenCipherUnavailable, {FDatabaseFile.FileName(), algorithm});
  FCipher = KDBUnlockFileCipher(FCryptoHeader, FPassword.Password);
  FPassword.CryptoAlgorithm = algorithm;
}

void TKDBDiskPageManager::ForgetKey() {
  FCipher.reset();
  KDBWipePassword(FPassword.Password);
  FPassword.CryptoAlgorithm = cryNone;
}

void TKDBDiskPageManager::CloseDatabase() {
  std::lock_guard lock(FCSect);
  // The file is closed only if it is open; the free-space manager, lock count, cached pages and
  // key are reset either way.
  CheckNoUncommittedPages();
  if (GetIsOpened()) FDatabaseFile.CloseFile();
  FDatabaseFreeSpaceManager.reset();
  // A count left above zero would make the next open's sections nested, and they would skip
  // journal recovery.
  FLockDBHeaderCount = 0;
  ClearPages();
  ForgetKey();
}

void TKDBDiskPageManager::SetFileCipher(std::unique_ptr<TKDBPageCipher> cipher, const TKDBCryptoHeader& cryptoHeader,
                                        const TKDBPassword& password) {
  std::lock_guard lock(FCSect);
  ForgetKey();
  FCipher = std::move(cipher);
  FPassword = password;
  FPassword.CryptoAlgorithm = GetCryptoAlgorithm();
  FCryptoHeader = cryptoHeader;
  WriteCryptoHeader();
  // Re-read first so that the header keeps what the file holds in its other fields; only the
  // Encrypted flag changes.
  ReadDBHeader();
  FDBHeader.Encrypted = FCipher ? KDBEncryptedFlag : 0;
  WriteDBHeader();
}

// ---- fixed areas -----------------------------------------------------------------------------

TKDBFreeSpaceManager& TKDBDiskPageManager::FreeSpace() const {
  // Null between opening the file and creating the manager, and after close.
  if (!FDatabaseFreeSpaceManager) throw EKDBException(KDBErrFreeSpaceNotOpened);
  return *FDatabaseFreeSpaceManager;
}

void TKDBDiskPageManager::CheckOpened(const TKDBErrorCode& notOpened) const {
  if (!GetIsOpened()) throw EKDBException(notOpened);
}

void TKDBDiskPageManager::ReadDBHeader() {
  CheckOpened(KDBErrReadDBHeaderNotOpened);
  TKDBDBHeaderBytes bytes;
  FDatabaseFile.ReadBuffer(bytes.data(), KDBErrReadDBHeader, FOffsetToDBHeader, bytes.size());
  FDBHeader = KDBDecodeDBHeader(bytes);
}

void TKDBDiskPageManager::WriteDBHeader() {
  CheckOpened(KDBErrWriteDBHeaderNotOpened);
  const TKDBDBHeaderBytes bytes = KDBEncodeDBHeader(FDBHeader);
  WriteFileBytes(bytes.data(), KDBErrWriteDBHeader, FOffsetToDBHeader, bytes.size());
}

void TKDBDiskPageManager::ReadCryptoHeader() {
  CheckOpened(KDBErrReadCryptoHeaderNotOpened);
  TKDBCryptoHeaderBytes bytes;
  FDatabaseFile.ReadBuffer(bytes.data(), KDBErrReadCryptoHeader, FOffsetToCryptoHeader, bytes.size());
  FCryptoHeader = KDBDecodeCryptoHeader(bytes);
}

void TKDBDiskPageManager::WriteCryptoHeader() {
  CheckOpened(KDBErrWriteCryptoHeaderNotOpened);
  const TKDBCryptoHeaderBytes bytes = KDBEncodeCryptoHeader(FCryptoHeader);
  WriteFileBytes(bytes.data(), KDBErrWriteCryptoHeader, FOffsetToCryptoHeader, bytes.size());
}

void TKDBDiskPageManager::ReadLockedBytes() {
  CheckOpened(KDBErrReadLockedBytesNotOpened);
  std::array<uint8_t, 2> bytes;
  // Only the 2-byte size is read; the other bytes of the area are lock targets with no data.
  FDatabaseFile.ReadBuffer(bytes.data(), KDBErrReadLockedBytes, FOffsetToLockedBytes, bytes.size());
  FLockedBytes.LockedByteSize = KDBGetLE<int16_t>(bytes.data());
}

void TKDBDiskPageManager::WriteLockedBytes() {
  CheckOpened(KDBErrWriteLockedBytesNotOpened);
  const TKDBLockedBytesBytes bytes = KDBEncodeLockedBytes(FLockedBytes);
  WriteFileBytes(bytes.data(), KDBErrWriteLockedBytes, FOffsetToLockedBytes, bytes.size());
}

int32_t TKDBDiskPageManager::GetNextObjectID() {
  std::lock_guard lock(FCSect);
  CheckOpened(KDBErrNextObjectIDNotOpened);
  // The object-ID byte lock makes the read, increment and write one step across processes; FCSect
  // covers the threads of this one.
  TKDBFileLockGuard idLock(*this, &TKDBDiskPageManager::LockLastObjectID, &TKDBDiskPageManager::UnlockLastObjectID,
                           KDBErrNextObjectIDLocked);
  std::array<uint8_t, 4> bytes;
  FDatabaseFile.ReadBuffer(bytes.data(), KDBErrReadLastObjectID, FOffsetToLastObjectID, bytes.size());
  // Example: a stored 41 gives 42, which a writable file stores back.
  int32_t objectID = KDBGetLE<int32_t>(bytes.data()) + 1;
  if (ReadOnly()) {
    // A read-only file cannot store the counter, so the ID is raised by a random step from 0 to
    // 9999 instead.
    objectID += std::uniform_int_distribution<int32_t>(0, KDBReadOnlyObjectIDSpread)(FRandom);
  } else {
    KDBPutLE(bytes.data(), objectID);
    FDatabaseFile.WriteBuffer(bytes.data(), KDBErrWriteLastObjectID, FOffsetToLastObjectID, bytes.size());
  }
  return objectID;
}

void TKDBDiskPageManager::InitObjectID() {
  TKDBFileLockGuard idLock(*this, &TKDBDiskPageManager::LockLastObjectID, &TKDBDiskPageManager::UnlockLastObjectID,
                           KDBErrInitObjectIDLocked);
  // The lock is taken, and can fail with KDBErrInitObjectIDLocked, even when nothing is written.
  if (ReadOnly()) return;
  const std::array<uint8_t, 4> zero{};
  FDatabaseFile.WriteBuffer(zero.data(), KDBErrInitLastObjectID, FOffsetToLastObjectID, zero.size());
}

// ---- byte locks ------------------------------------------------------------------------------

bool TKDBDiskPageManager::LockDBHeader() {
  // Only the first lock in this process takes the file byte; nested calls only count, so the
  // process holds one byte lock however deep its sections go.
  if (FLockDBHeaderCount > 0 || FDatabaseFile.LockByte(FOffsetToLockedBytes + KDBDBHeaderByteOffset)) {
    ++FLockDBHeaderCount;
    return true;
  }
  return false;
}

bool TKDBDiskPageManager::UnlockDBHeader() {
  if (FLockDBHeaderCount == 0) return false;
  // Example: a count going from 2 to 1 keeps the byte locked, and from 1 to 0 releases it; with a
  // count of 0 the call answers false and changes nothing.
  if (--FLockDBHeaderCount > 0) return true;
  return FDatabaseFile.UnlockByte(FOffsetToLockedBytes + KDBDBHeaderByteOffset);
}

// These byte locks are not counted: each lock needs exactly one unlock.
bool TKDBDiskPageManager::LockTables() { return FDatabaseFile.LockByte(FOffsetToLockedBytes + KDBTablesByteOffset); }

bool TKDBDiskPageManager::UnlockTables() {
  return FDatabaseFile.UnlockByte(FOffsetToLockedBytes + KDBTablesByteOffset);
}

bool TKDBDiskPageManager::LockFreeSpaceManager() {
  return FDatabaseFile.LockByte(FOffsetToLockedBytes + KDBFSMByteOffset);
}

bool TKDBDiskPageManager::UnlockFreeSpaceManager() {
  return FDatabaseFile.UnlockByte(FOffsetToLockedBytes + KDBFSMByteOffset);
}

bool TKDBDiskPageManager::LockLastObjectID() { return FDatabaseFile.LockByte(FOffsetToLastObjectID); }

bool TKDBDiskPageManager::UnlockLastObjectID() { return FDatabaseFile.UnlockByte(FOffsetToLastObjectID); }

void TKDBDiskPageManager::SetLockRetries(int32_t tries, uint32_t pauseMs) {
  FLockTries = tries;
  FLockPauseMs = pauseMs;
}

bool TKDBDiskPageManager::RetryLockWith(bool (TKDBDiskPageManager::*tryLock)()) {
  // The member pointer lets one retry helper serve every lock.
  return RetryLock(FLockTries, FLockPauseMs, [this, tryLock] { return (this->*tryLock)(); });
}

// ---- file size -------------------------------------------------------------------------------

void TKDBDiskPageManager::SetFileSizeForPages(int32_t pageCount) {
  // Example: 10 pages of 4096 bytes with page 0 at 380 give a file of 41340 bytes.
  ResizeFile(FOffsetToFirstPage + static_cast<int64_t>(pageCount) * GetPageSize());
}

void TKDBDiskPageManager::WriteFileBytes(const void* buffer, const TKDBErrorCode& error, int64_t offset,
                                         size_t count) {
  // Only writes inside a section are journaled; the fixed-area writes of CreateAndOpenDatabase go
  // straight through.
  if (FJournal.InSection()) FJournal.Save(RegionsCovering(offset, static_cast<int64_t>(count)));
  FDatabaseFile.WriteBuffer(buffer, error, offset, count);
}

void TKDBDiskPageManager::ResizeFile(int64_t size) {
  if (FJournal.InSection()) {
    // A cut loses the pages behind the new end; growing needs nothing but the old size, which
    // the journal keeps from its start.
    const int64_t oldSize = FDatabaseFile.GetSize();
    // Example: cutting 10 pages of 4096 bytes to 8, with page 0 at 380, saves the two pages at
    // 33148 and 37244.
    FJournal.Save(size < oldSize ? RegionsCovering(size, oldSize - size) : std::vector<TKDBFileRegion>{});
  }
  FDatabaseFile.SetSize(size);
}

std::vector<TKDBFileRegion> TKDBDiskPageManager::RegionsCovering(int64_t offset, int64_t count) const {
  std::vector<TKDBFileRegion> regions;
  const int64_t end = offset + count;
  // Any write before the last object ID saves that whole area, from 0 to FOffsetToLastObjectID, as
  // one region; the counter itself is not part of it.
  if (offset < FOffsetToLastObjectID) regions.push_back({0, FOffsetToLastObjectID});
  const int64_t pageSize = GetPageSize();
  // Pages are saved whole, with the start rounded down to a page boundary. Example with 4096-byte
  // pages and page 0 at 380: a 100-byte write at 5380 gives one region of 4096 bytes at 4476, and
  // a write that crosses a boundary gives two.
  int64_t pageOffset = FOffsetToFirstPage + std::max<int64_t>(0, offset - FOffsetToFirstPage) / pageSize * pageSize;
  for (; pageOffset < end; pageOffset += pageSize) regions.push_back({pageOffset, pageSize});
  return regions;
}

void TKDBDiskPageManager::ExtendFile(int32_t count) {
  // The file grows before the count changes, so a failed resize leaves TotalPageCount as it was;
  // the header itself is not written here.
  SetFileSizeForPages(FDBHeader.TotalPageCount + count);
  FDBHeader.TotalPageCount += count;
}

void TKDBDiskPageManager::TruncateFile(int32_t count) {
  // Counts below 1, or larger than the file's page count, are ignored.
  if (count < 1 || FDBHeader.TotalPageCount - count < 0) return;
  FDBHeader.TotalPageCount -= count;
  SetFileSizeForPages(FDBHeader.TotalPageCount);
  WriteDBHeader();
}

void TKDBDiskPageManager::TruncateDatabase() {
  std::lock_guard lock(FCSect);
  // Under the header lock and from the header in the file: another process may have allocated
  // pages at the end since this one last looked.
  TKDBHeaderSection section(*this, KDBErrDatabaseLockedOnTruncate);
  ReadDBHeader();
  // Example: with 10 pages and page 6 the last one used, pages 7, 8 and 9 are unused and 3 are
  // cut; with LastUsedPageNo -1 every page goes.
  const int32_t unused = FDBHeader.TotalPageCount - 1 - FDBHeader.LastUsedPageNo;
  if (unused > 0) TruncateFile(unused);
  section.Done();
}

// ---- direct page access ----------------------------------------------------------------------

int64_t TKDBDiskPageManager::GetPageFileOffset(int32_t pageNo) const {
  if (pageNo < 0) throw EKDBException(KDBErrNegativePageNo, {pageNo});
  // Example: page 2 of 4096 bytes with page 0 at 380 starts at 8572.
  return FOffsetToFirstPage + static_cast<int64_t>(pageNo) * GetPageSize();
}

void TKDBDiskPageManager::ReadPageRegion(void* buffer, int32_t pageNo, int32_t count, int32_t offset) {
  // The region must lie within one page: offset 4000 with count 200 on a 4096-byte page is
  // refused.
  if (offset < 0 || count < 0 || offset + count > GetPageSize())
    throw EKDBException(KDBErrReadPageRegionOffset, {offset, GetPageSize()});
  FDatabaseFile.ReadBuffer(buffer, KDBErrReadPageRegion, GetPageFileOffset(pageNo) + offset,
                           static_cast<size_t>(count));
}

void TKDBDiskPageManager::WritePageRegion(const void* buffer, int32_t pageNo, int32_t count, int32_t offset) {
  if (offset < 0 || count < 0 || offset + count > GetPageSize())
    throw EKDBException(KDBErrWritePageRegionOffset, {offset, GetPageSize()});
  WriteFileBytes(buffer, KDBErrWritePageRegion, GetPageFileOffset(pageNo) + offset, static_cast<size_t>(count));
}

int32_t TKDBDiskPageManager::InternalReadPageState(int32_t pageNo) {
  std::array<uint8_t, 4> bytes;
  // Only the 4-byte state field is read, straight from the file and without deciphering.
  FDatabaseFile.ReadBuffer(bytes.data(), KDBErrReadPageState, GetPageFileOffset(pageNo) + KDBPageStateOffset,
                           bytes.size());
  return KDBGetLE<int32_t>(bytes.data());
}

void TKDBDiskPageManager::InternalWritePageState(int32_t pageNo, int32_t state) {
  std::array<uint8_t, 4> bytes;
  KDBPutLE(bytes.data(), state);
  // Goes through WriteFileBytes, so inside a section the whole page is journaled first.
  WriteFileBytes(bytes.data(), KDBErrWritePageState, GetPageFileOffset(pageNo) + KDBPageStateOffset, bytes.size());
}

bool TKDBDiskPageManager::LockPageByte(int32_t pageNo, int32_t offset) {
  return FDatabaseFile.LockByte(GetPageFileOffset(pageNo) + offset);
}

bool TKDBDiskPageManager::UnlockPageByte(int32_t pageNo, int32_t offset) {
  return FDatabaseFile.UnlockByte(GetPageFileOffset(pageNo) + offset);
}

bool TKDBDiskPageManager::IsPageByteLocked(int32_t pageNo, int32_t offset) {
  return FDatabaseFile.IsByteLocked(GetPageFileOffset(pageNo) + offset);
}

bool TKDBDiskPageManager::IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t count) {
  return FDatabaseFile.IsRegionLocked(count, GetPageFileOffset(pageNo) + offset);
}

// ---- pages -----------------------------------------------------------------------------------

int32_t TKDBDiskPageManager::GetPageCount() { return FDBHeader.TotalPageCount; }

int32_t TKDBDiskPageManager::PageNoLimit() {
  const int64_t pagesInFile = (FDatabaseFile.GetSize() - GetPageFileOffset(0)) / GetPageSize();
  // The limit is the larger of the pages the file has room for and the header's page count, capped
  // to int32. Example: room for 12 pages with a header count of 10 gives 12; a file cut to 8 pages
  // still gives 10.
  return static_cast<int32_t>(std::clamp<int64_t>(pagesInFile, GetPageCount(), std::numeric_limits<int32_t>::max()));
}

bool TKDBDiskPageManager::IsPageTableStateValid(int32_t sessionID, const TKDBPage& page) {
  // With only this process writing the file, cached pages need no table-state check.
  if (!FMultiUser) return true;
  int32_t workState = 0;
  int32_t pageState = 0;
  // A page is valid only when the session's work state and the page's state for that session both
  // exist and match; a missing state counts as stale.
  return FTablePagesCacheManager.GetWorkTableState(sessionID, workState) && page.GetTableState(sessionID, pageState) &&
         pageState == workState;
}

void TKDBDiskPageManager::AssignPageTableState(int32_t sessionID, TKDBPage& page) {
  int32_t workState = 0;
  // A session with no work table state leaves the page's state as it is.
  if (FTablePagesCacheManager.GetWorkTableState(sessionID, workState)) page.SetTableState(sessionID, workState);
}

void TKDBDiskPageManager::RemovePage(int32_t sessionID, int32_t pageNo) {
  std::lock_guard lock(FCSect);
  // The page number is checked against the system pages before the base class handles it; GetPage
  // does the same.
  FreeSpace().CheckPageNoForSystemPages(pageNo);
  TKDBPageManager::RemovePage(sessionID, pageNo);
}

TKDBPage* TKDBDiskPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool synchronize, uint16_t pageType) {
  std::lock_guard lock(FCSect);
  FreeSpace().CheckPageNoForSystemPages(pageNo);
  return TKDBPageManager::GetPage(sessionID, pageNo, synchronize, pageType);
}

void TKDBDiskPageManager::ApplyChanges(int32_t sessionID, bool flush) {
  std::lock_guard lock(FCSect);
  // A session with nothing to commit takes no lock and writes nothing.
  if (!HasSessionChanges(sessionID)) return;
  CheckCanApplyChanges(sessionID);
  // Committing into a file that lost its name would lose the commit for everybody else.
  FDatabaseFile.CheckFileIdentity();
  // flush decides whether the journal of this section is made durable.
  TKDBHeaderSection section(*this, KDBErrDatabaseLockedOnCommit, flush);
  bool journalHoldsNewPages = false;
  try {
    // From here on the journal answers for the new pages: undone, it gives them back.
    FTakenPages.Forget(sessionID);
    JournalSessionChanges(sessionID);
    // Set only once the journal holds the added pages, so the handler below knows who gives them
    // back.
    journalHoldsNewPages = true;
    WriteCommit(sessionID);
    section.Done();
  } catch (...) {
    // Undoes the written regions and, once the journal holds them, gives back the added pages.
    section.RollBack();
    // What was written is undone; what the session had is gone with it.
    if (!journalHoldsNewPages)
      if (const TKDBSessionPageInfo* info = FindSessionPageInfo(sessionID))
        GiveBackPagesOfFailedCommit(info->AddedPageNumbers);
    // The session's changes are dropped on failure as well, so the same commit cannot be retried;
    // the caller gets the error.
    ForgetSessionChanges(sessionID);
    throw;
  }
}

void TKDBDiskPageManager::GiveBackPagesOfFailedCommit(const std::vector<int32_t>& pageNumbers) noexcept {
  try {
    // The journal of the undone section may have given some back already.
    std::vector<int32_t> stillTaken;
    for (const int32_t pageNo : pageNumbers)
      if (FreeSpace().IsTaken(pageNo)) stillTaken.push_back(pageNo);
    GiveBackFreshPages(stillTaken);
  } catch (...) {
    // The pages stay taken: space lost, nothing wrong; the commit's own failure is what counts.
  }
}

void TKDBDiskPageManager::NotePageTaken(int32_t sessionID, int32_t pageNo) {
  // The system session's pages are committed at once, under the header lock.
  if (sessionID >= 0) FTakenPages.Note(sessionID, pageNo, FDBHeader.State);
}

void TKDBDiskPageManager::ForgetTakenPages(int32_t sessionID) { FTakenPages.Forget(sessionID); }

std::set<int32_t> TKDBDiskPageManager::PagesTakenByTransactions(int32_t slotCount) {
  std::lock_guard lock(FCSect);
  std::set<int32_t> pages;
  // Collects over slots 0 to slotCount - 1, using the header state this process last read rather
  // than re-reading the file.
  for (int32_t slot = 0; slot < slotCount; ++slot)
    if (const std::optional<std::vector<int32_t>> taken = FTakenPages.LeftOn(slot, FDBHeader.State))
      pages.insert(taken->begin(), taken->end());
  return pages;
}

void TKDBDiskPageManager::GiveBackPagesLeftOn(int32_t slot) {
  std::lock_guard lock(FCSect);
  // A quick look without the header lock; the record is checked again under the section.
  if (!FTakenPages.Exists(slot)) return;
  // One section: the pages go back and the record goes with them, or neither does.
  TKDBHeaderSection section(*this, KDBErrDatabaseLockedOnOpen);
  // Re-read so that the state compared is the one on disk, which other processes may have
  // advanced.
  ReadDBHeader();
  const std::optional<std::vector<int32_t>> left = FTakenPages.LeftOn(slot, FDBHeader.State);
  // Returning here leaves the section unfinished; its destructor rolls back a journal in which
  // nothing was written.
  if (!left) return;
  for (const int32_t pageNo : *left)
    if (FreeSpace().IsTaken(pageNo)) FreeSpace().FreePage(pageNo);
  FTakenPages.RemoveLeft(slot);
  section.Done();
}

void TKDBDiskPageManager::JournalSessionChanges(int32_t sessionID) {
  const TKDBSessionPageInfo* info = FindSessionPageInfo(sessionID);
  if (!info) return;
  // Added pages are exempted rather than saved: if the commit is undone, they go back to the maps
  // by number instead of being restored.
  for (const int32_t pageNo : info->AddedPageNumbers) FJournal.Exempt(GetPageFileOffset(pageNo));
  // The header region also brings in the fixed area up to the last object ID, because
  // RegionsCovering saves that area whole.
  std::vector<TKDBFileRegion> regions = RegionsCovering(FOffsetToDBHeader, KDBDBHeaderSize);
  const auto addPage = [&](int32_t pageNo) { regions.push_back({GetPageFileOffset(pageNo), GetPageSize()}); };
  for (const TKDBPageElement& element : info->DirtyPages.Items()) addPage(element.PageNo);
  for (const int32_t pageNo : info->RemovedPageNumbers) addPage(pageNo);
  // Undone, the commit leaves its new pages to nobody: they go back to the maps then.
  FJournal.Save(regions, info->AddedPageNumbers);
}

void TKDBDiskPageManager::GiveBackFreshPages(const std::vector<int32_t>& pageNumbers) {
  // An empty list does nothing, even before the maps exist.
  if (pageNumbers.empty()) return;
  if (!FDatabaseFreeSpaceManager) {
    // Found while opening, before the maps can be read: given back once the file is open.
    FFreshPagesToGiveBack.insert(FFreshPagesToGiveBack.end(), pageNumbers.begin(), pageNumbers.end());
    return;
  }
  // A section of its own, inside the caller's lock: the pages go back whole or not at all.
  FJournal.Begin(false);
  try {
    for (const int32_t pageNo : pageNumbers) FreeSpace().FreePage(pageNo);
  } catch (...) {
    FJournal.RollBack();
    throw;
  }
  FJournal.End();
}

void TKDBDiskPageManager::GiveBackFreshPagesFoundAtOpen() {
  if (FFreshPagesToGiveBack.empty()) return;
  // The list is emptied before the attempt, so a failure leaves nothing queued for another try.
  const std::vector<int32_t> pageNumbers = std::exchange(FFreshPagesToGiveBack, {});
  // Only the header byte lock, not a section, because GiveBackFreshPages begins its own journal.
  TKDBFileLockGuard headerLock(*this, &TKDBDiskPageManager::LockDBHeader, &TKDBDiskPageManager::UnlockDBHeader,
                               KDBErrDatabaseLockedOnOpen);
  GiveBackFreshPages(pageNumbers);
}

void TKDBDiskPageManager::WriteCommit(int32_t sessionID) {
  // Re-read under the header lock, so that counts and state changed by other processes are kept.
  ReadDBHeader();
  // The header first says a commit is being written; a crash before the second header write leaves
  // 1 here, which the next open reports as repairNeeded.
  FDBHeader.WriteChangesState = KDBWriteChangesWriting;
  WriteDBHeader();
  WriteSessionChanges(sessionID);
  // Incremented through uint32_t, so that 2147483647 wraps to -2147483648 instead of overflowing a
  // signed int.
  FDBHeader.State = static_cast<int32_t>(static_cast<uint32_t>(FDBHeader.State) + 1);
  // Only after every page is written does the header go back to clean, with the new state.
  FDBHeader.WriteChangesState = KDBWriteChangesClean;
  WriteDBHeader();
}

void TKDBDiskPageManager::MarkChangesWritten() {
  std::lock_guard lock(FCSect);
  TKDBHeaderSection section(*this, KDBErrDatabaseLockedOnOpen, true);
  ReadDBHeader();
  FDBHeader.WriteChangesState = KDBWriteChangesClean;
  WriteDBHeader();
  section.Done();
}

void TKDBDiskPageManager::RecoverInterruptedChanges() {
  std::lock_guard lock(FCSect);
  // Nothing to do inside an open section of this process, which already ran recovery, or when no
  // journal is on disk.
  if (FLockDBHeaderCount > 0 || !FJournal.Exists()) return;
  // Opening the section replays the journal; Done then ends the new, empty one.
  TKDBHeaderSection section(*this, KDBErrDatabaseLockedOnOpen);
  section.Done();
}

void TKDBDiskPageManager::SynchronizePage(TKDBPage& page) {
  // In single-user mode no other process changes pages, so the cached copy is kept.
  if (!FMultiUser) return;
  std::array<uint8_t, 4> bytes;
  size_t bytesRead = 0;
  const bool read = FDatabaseFile.TryReadBuffer(bytes.data(), GetPageFileOffset(page.PageNo()) + KDBPageStateOffset,
                                                bytes.size(), bytesRead) &&
                    bytesRead == bytes.size();
  // A state that cannot be read, as for a page beyond the end of the file, counts as removed.
  const int32_t fileState = read ? KDBGetLE<int32_t>(bytes.data()) : KDBPageStateRemoved;
  // An unchanged state keeps the cached content, and a removed page takes only the stamp; any
  // other state means another process rewrote the page, so it is read again.
  if (fileState == KDBPageStateRemoved || fileState == page.State())
    page.SetState(fileState);
  else
    InternalReadPage(page);
}

void TKDBDiskPageManager::InternalAddPage(TKDBPage& page) {
  // -1 asks the free-space manager for any free page, whose number becomes the page's.
  page.SetPageNo(FreeSpace().GetPage(-1));
  page.AllocPageBuffer();
}

void TKDBDiskPageManager::InternalRemovePage(int32_t pageNo) {
  // Readers that still cache the page see the stamp and know it is gone.
  StampPageRemoved(pageNo);
  FreeSpace().FreePage(pageNo);
}

void TKDBDiskPageManager::StampPageRemoved(int32_t pageNo) {
  // The keyed check covers the stamp: a removed page still reads as the page it was, for those
  // who go through every page (a password change, the checker on pages left taken).
  if (FCipher && FCipher->KeyedPageChecks()) {
    FCipherScratch.resize(GetPageSize());
    size_t bytesRead = 0;
    // Restamped inside its seal only after a full read of a page that starts with "KDBP" and that
    // KDBRestampSealedPage accepts; only the page header is then written back. Any other page gets
    // the plain state write below.
    if (FDatabaseFile.TryReadBuffer(FCipherScratch.data(), GetPageFileOffset(pageNo), GetPageSize(), bytesRead) &&
        bytesRead == GetPageSize() && std::equal(FCipherScratch.begin(), FCipherScratch.begin() + 4, "KDBP") &&
        KDBRestampSealedPage(*FCipher, pageNo, FCipherScratch.data(), GetPageSize(), KDBPageStateRemoved)) {
      WritePageRegion(FCipherScratch.data(), pageNo, KDBDiskPageHeaderSize, 0);
      return;
    }
  }
  InternalWritePageState(pageNo, KDBPageStateRemoved);
}

TKDBPageImageResult TKDBDiskPageManager::ReadPageImage(int32_t pageNo, uint8_t* buffer) {
  size_t bytesRead = 0;
  // A page beyond the end of the file is as unreadable as one the system fails to read.
  if (!FDatabaseFile.TryReadBuffer(buffer, GetPageFileOffset(pageNo), GetPageSize(), bytesRead) ||
      bytesRead != GetPageSize())
    return pirMissing;
  return DecipherPageImage(pageNo, buffer);
}

TKDBPageImageResult TKDBDiskPageManager::DecipherPageImage(int32_t pageNo, uint8_t* buffer) {
  // Plain files, and pages that do not start with the marker, are taken as read without
  // deciphering.
  if (!GetEncrypted() || !std::equal(buffer, buffer + 4, "KDBP")) return pirRead;
  const TKDBDiskPageHeader header = KDBDecodePageHeader(buffer);
  // Free-space map pages are never enciphered; see EnciphersPage.
  if (IsMapPageType(header.PageType)) return pirRead;
  // A plain page where an enciphered one belongs was never written by the engine: copied in from
  // another file, it would slip rows past the password, and be written back plain.
  if (header.Cipherype == cryNone) return KDBPageTypeStaysPlain(header.PageType) ? pirRead : pirPlainPage;
  // A page sealed with an algorithm other than that of the file's cipher cannot be read with this
  // key.
  if (!FCipher || header.Cipherype != FCipher->Algorithm()) return pirCipherUnavailable;
  // Unsealing works in place in buffer; a bad CRC and a bad MAC are reported apart.
  switch (KDBUnsealPage(*FCipher, pageNo, buffer, GetPageSize())) {
    case pcrSound: return pirRead;
    case pcrBadCRC: return pirBadCRC;
    case pcrBadMAC: break;
  }
  return pirBadMAC;
}

bool TKDBDiskPageManager::InternalReadPage(TKDBPage& page) {
  if (!page.HasBuffer()) page.AllocPageBuffer();
  const TKDBPageImageResult result = ReadPageImage(page.PageNo(), page.PageBuffer());
  if (result != pirRead) {
    // Whatever the buffer holds now is not the page: a cached copy must be read again.
    page.SetState(KDBPageStateRemoved);
    if (result == pirBadCRC || result == pirBadMAC) throw EKDBException(KDBErrDecryptPage, {page.PageNo()});
    if (result == pirCipherUnavailable)
      throw EKDBException(KDBErrPageCipherUnavailable, {page.PageNo(), page.GetPageHeader().Cipherype});
    if (result == pirPlainPage) throw EKDBException(KDBErrPlainPageInEncipheredFile, {page.PageNo()});
    // A missing page is not an error: the caller gets false.
    return false;
  }
  // A page stored plain in an enciphered file (one of a direct-access file) is written back plain.
  if (GetEncrypted()) page.SetEncryptionEnabled(page.GetPageHeader().Cipherype != cryNone);
  page.SetReloaded(true);
  return true;
}

bool TKDBDiskPageManager::EnciphersPage(const TKDBPage& page) const {
  // Map pages stay plain even in an enciphered file, as on the read side.
  return FCipher && page.EncryptionEnabled() && !IsMapPageType(page.PageType());
}

void TKDBDiskPageManager::InternalWritePage(TKDBPage& page) {
  // The state advances before the write, so the page on disk carries the new state that
  // SynchronizePage compares.
  page.SetState(KDBNextPageState(page.State()));
  const int64_t offset = GetPageFileOffset(page.PageNo());
  if (!EnciphersPage(page)) {
    WriteFileBytes(page.PageBuffer(), KDBErrWritePage, offset, GetPageSize());
    return;
  }
  // Sealed in a scratch copy, so the cached page keeps its plain body.
  FCipherScratch.assign(page.PageBuffer(), page.PageBuffer() + GetPageSize());
  KDBSealPage(*FCipher, page.PageNo(), FCipherScratch.data(), GetPageSize());
  // The cached header says how the page is stored, as the one in the file does.
  std::copy_n(FCipherScratch.begin(), KDBDiskPageHeaderSize, page.PageBuffer());
  // Goes through WriteFileBytes, so inside a section the old page is journaled before it is
  // overwritten.
  WriteFileBytes(FCipherScratch.data(), KDBErrWritePage, offset, GetPageSize());
}
