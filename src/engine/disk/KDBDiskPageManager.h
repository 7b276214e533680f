#pragma once
// The page manager of a database file: the file's fixed areas, its byte locks, the pages read
// from and written to the file, and a session's commit written in one step under the header
// lock.
//
// Commit protocol: under the header lock the header is written with WriteChangesState 1, then
// the removed pages are freed and the dirty pages written, then the header is written again
// with State one higher and WriteChangesState 2. Everything a commit (or any other change made
// under the header lock) overwrites goes to the rollback journal first (KDBRollbackJournal.h), so
// that a writer dying half way leaves a journal, not a torn file: whoever takes the header lock
// next puts the file back as it was before the change.
//
// In multi-user mode every commit advances the State stamp of each page it writes; a cached page
// is checked against its stamp in the file before use (Synchronize) unless the session already
// checked it under the current state of the table it works with.
//
// Enciphered files: the data area of every page is enciphered on its way to the file and
// deciphered on its way back (KDBPageCipher.h), so that cached pages are always plain. The
// page header stays plain; its Cipherype says whether the data area is enciphered, and the page
// carries the check the file's pages carry (KDBPageSeal.h). The free-space maps and the pages of
// direct-access files (whose bytes are read and written in place) are always stored plain.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/KDBErrorCodes.h"
#include "engine/disk/KDBDatabaseFile.h"
#include "engine/disk/KDBDiskHeaders.h"
#include "engine/disk/KDBDiskTablePagesCacheManager.h"
#include "engine/disk/KDBFreeSpaceManager.h"
#include "engine/disk/KDBPageCipher.h"
#include "engine/disk/KDBPageManager.h"
#include "engine/disk/KDBRollbackJournal.h"
#include "engine/disk/KDBTakenPagesRecord.h"

inline constexpr uint16_t KDBDefaultPageSize = 4096;
inline constexpr uint16_t KDBDefaultPageCountInExtent = 8;
inline constexpr int32_t KDBDefaultMaxConnections = 500;

// The password of a database and the cipher it selects (a TKDBCryptoAlgorithm ordinal; 0 with a
// password means the default cipher).
struct TKDBPassword {
  std::string Password;
  uint8_t CryptoAlgorithm = 0;
};

// The cipher ordinal a file gets for the password: none without one, the default when it names
// none.
uint8_t KDBCipherForPassword(const TKDBPassword& password);

// What became of reading a page image straight from the file.
enum TKDBPageImageResult : uint8_t {
  pirRead,               // the page as the engine sees it, its data area deciphered
  pirMissing,            // the file ends before the page
  pirBadCRC,             // deciphered, the data area does not match the header's CRC32
  pirBadMAC,             // deciphered, the page's keyed check fails or it lacks the check it must carry
  pirCipherUnavailable,  // enciphered with a cipher this file is not keyed for
  pirPlainPage,          // stored plain in an enciphered file, though of a type that must not be
};

class TKDBDiskPageManager : public TKDBPageManager {
 public:
  // The database file lives in the given file system, which must outlive the manager.
  explicit TKDBDiskPageManager(std::recursive_mutex& cSect, TKDBFileSystem& fileSystem = KDBOSFileSystem());
  ~TKDBDiskPageManager() override;

  // Creates the file with its fixed areas and no pages, opened exclusively; enciphered when the
  // password is not empty. 10461 when this manager already has a file open, 30447 for a cipher
  // that is not available.
  void CreateAndOpenDatabase(const std::string& fileName, const TKDBPassword& password,
                             uint16_t pageSize = KDBDefaultPageSize,
                             uint16_t pageCountInExtent = KDBDefaultPageCountInExtent);
  // Opens an existing file. ReadOnly, when not set, is decided by the file (then MultiUser may be
  // switched off); Exclusive switches MultiUser off. RepairNeeded reports a file left in the
  // middle of a commit or of an old version. An enciphered file needs its password (30445) and
  // a cipher that is available (30448). On failure the file stays open until CloseDatabase.
  void OpenDatabase(const std::string& fileName, const TKDBPassword& password, bool& multiUser, bool exclusive,
                    bool& repairNeeded, bool& readOnly);
  // Closes the file and forgets its pages, its key and its password; 20097 while a session has
  // uncommitted pages.
  void CloseDatabase();

  // The fixed areas.
  void ReadDBHeader();
  void WriteDBHeader();
  void ReadCryptoHeader();
  void WriteCryptoHeader();
  void ReadLockedBytes();
  void WriteLockedBytes();
  TKDBDBHeader& GetDBHeader() { return FDBHeader; }
  // Takes the next object ID from the counter in the file.
  int32_t GetNextObjectID();
  void InitObjectID();

  // One-byte file locks, one attempt each. The header lock nests: only the outermost lock and
  // unlock touch the file.
  bool LockDBHeader();
  bool UnlockDBHeader();
  bool LockTables();
  bool UnlockTables();
  bool LockFreeSpaceManager();
  bool UnlockFreeSpaceManager();
  bool LockLastObjectID();
  bool UnlockLastObjectID();
  // How long blocking locks are retried (default 4500 tries, 20 ms apart).
  void SetLockRetries(int32_t tries, uint32_t pauseMs);
  // Takes a lock through RetryLock with the retries above; false when it was not granted.
  bool RetryLockWith(bool (TKDBDiskPageManager::*tryLock)());

  // Grows the file by count pages / cuts count pages from its end (and writes the header).
  void ExtendFile(int32_t count);
  void TruncateFile(int32_t count);
  // The header says the file's changes were all written (after a repair).
  void MarkChangesWritten();
  // Cuts every page behind the last used one.
  void TruncateDatabase();

  int64_t GetPageFileOffset(int32_t pageNo) const;
  // Direct access to bytes of a page in the file, past the cache.
  void ReadPageRegion(void* buffer, int32_t pageNo, int32_t count, int32_t offset);
  void WritePageRegion(const void* buffer, int32_t pageNo, int32_t count, int32_t offset);
  int32_t InternalReadPageState(int32_t pageNo);
  void InternalWritePageState(int32_t pageNo, int32_t state);
  bool LockPageByte(int32_t pageNo, int32_t offset);
  bool UnlockPageByte(int32_t pageNo, int32_t offset);
  bool IsPageByteLocked(int32_t pageNo, int32_t offset);
  bool IsPageRegionLocked(int32_t pageNo, int32_t offset, int32_t count);
  // Reads a whole page straight from the file, past the cache, its data area deciphered where
  // it is enciphered: for those who examine or rewrite the file page by page. A page that fails
  // its check is still handed out, deciphered.
  TKDBPageImageResult ReadPageImage(int32_t pageNo, uint8_t* buffer);
  // Deciphers the data area of a page image as read from the file, in place.
  TKDBPageImageResult DecipherPageImage(int32_t pageNo, uint8_t* buffer);
  // Gives the open file another cipher header, cipher and password (no cipher: a plain file)
  // and writes the cipher header and the database header's Encrypted flag. The pages are the
  // caller's: inside a durable header section, they must already be stored as the new header
  // says.
  void SetFileCipher(std::unique_ptr<TKDBPageCipher> cipher, const TKDBCryptoHeader& cryptoHeader,
                     const TKDBPassword& password);

  int32_t GetPageCount() override;
  // The pages the file holds now: another process that took pages has made the file longer.
  int32_t PageNoLimit() override;
  bool IsPageTableStateValid(int32_t sessionID, const TKDBPage& page) override;
  void AssignPageTableState(int32_t sessionID, TKDBPage& page) override;
  void RemovePage(int32_t sessionID, int32_t pageNo) override;
  TKDBPage* GetPage(int32_t sessionID, int32_t pageNo, bool synchronize, uint16_t pageType) override;
  void ApplyChanges(int32_t sessionID) override { ApplyChanges(sessionID, false); }
  // Commits the session's changes; with flush they are on the disk when this returns. A commit
  // that fails after it began to write leaves the file as it was before and the session without
  // its changes.
  void ApplyChanges(int32_t sessionID, bool flush);
  void SynchronizePage(TKDBPage& page) override;
  bool EnciphersPages() const override { return FCipher != nullptr; }
  // Puts back what a writer that died in the middle of a change left in the journal, if it left
  // one. Cheap when there is none: readers call it before they trust what the file holds.
  void RecoverInterruptedChanges();
  // Page transfers of the file, also used by the free-space manager for its own pages.
  bool InternalReadPage(TKDBPage& page) override;
  void InternalWritePage(TKDBPage& page) override;

  const TKDBPassword& GetPassword() const { return FPassword; }
  bool GetEncrypted() const { return FDBHeader.Encrypted != 0; }
  // The cipher ordinal of the open file: 0 for a plain file.
  uint8_t GetCryptoAlgorithm() const { return FCipher ? uint8_t{FCipher->Algorithm()} : uint8_t{cryNone}; }
  // Whether the pages of the open enciphered file carry keyed checks (KDBPageSeal.h).
  bool KeyedPageChecks() const { return FCipher && FCipher->KeyedPageChecks(); }
  bool GetIsOpened() const { return FDatabaseFile.IsOpened(); }
  bool MultiUser() const { return FMultiUser; }
  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FDatabaseFile.AccessMode() == amReadOnly; }
  TKDBDatabaseFile& DatabaseFile() { return FDatabaseFile; }
  TKDBRollbackJournal& Journal() { return FJournal; }
  // Gives back the pages a transaction of a process that held the slot had taken and never
  // committed (see TKDBTakenPagesRecord); the caller holds the slot.
  void GiveBackPagesLeftOn(int32_t slot);
  bool HasPagesLeftOn(int32_t slot) { return FTakenPages.Exists(slot); }
  // The pages the records of the first slotCount slots list: taken by a transaction still
  // running, or left by a process that died in one.
  std::set<int32_t> PagesTakenByTransactions(int32_t slotCount);
  // Removes a list of taken pages of the slot without giving anything back (a new file).
  void DropPagesLeftOn(int32_t slot) { FTakenPages.RemoveLeft(slot); }
  TKDBFreeSpaceManager* FreeSpaceManager() const { return FDatabaseFreeSpaceManager.get(); }
  TKDBDiskTablePagesCacheManager& TablePagesCacheManager() { return FTablePagesCacheManager; }
  int64_t OffsetToDBHeader() const { return FOffsetToDBHeader; }
  int64_t OffsetToLockedBytes() const { return FOffsetToLockedBytes; }
  int64_t OffsetToLastObjectID() const { return FOffsetToLastObjectID; }
  int64_t OffsetToFirstPage() const { return FOffsetToFirstPage; }

 protected:
  void InternalAddPage(TKDBPage& page) override;
  void InternalRemovePage(int32_t pageNo) override;
  void NotePageTaken(int32_t sessionID, int32_t pageNo) override;
  void ForgetTakenPages(int32_t sessionID) override;

 private:
  void SetFileOffsets(int64_t headerOffset, int64_t lockedBytesSize);
  void SetGeometry(uint16_t pageSize);
  // Whether the existing file can only be read; a file without write permission also switches
  // multi-user mode off.
  bool IsReadOnlyFile(const std::string& fileName, bool& multiUser);
  void ReadFixedAreas(bool& repairNeeded);
  // Keys the cipher of an enciphered file with the password kept at open.
  void UnlockCipher();
  void ForgetKey();
  // Whether a page goes to the file enciphered.
  bool EnciphersPage(const TKDBPage& page) const;
  // Writes the stamp of a removed page; a page with a keyed check gets one for its new stamp.
  void StampPageRemoved(int32_t pageNo);
  void CheckOpened(const TKDBErrorCode& notOpened) const;
  // The allocator of the open file; 30455 when no file is open.
  TKDBFreeSpaceManager& FreeSpace() const;
  void SetFileSizeForPages(int32_t pageCount);
  // Every write and size change of the file goes through these two: inside a write section they
  // journal what they are about to overwrite.
  void WriteFileBytes(const void* buffer, const TKDBErrorCode& error, int64_t offset, size_t count);
  void ResizeFile(int64_t size);
  // The journal's units: the fixed areas up to the object-ID counter (which has its own lock and
  // is never put back), and each page.
  std::vector<TKDBFileRegion> RegionsCovering(int64_t offset, int64_t count) const;
  // Saves what the session's commit will overwrite, in one go: the header, the pages it changed
  // and the pages it removes; the pages it added are free in the committed file and need nothing.
  void JournalSessionChanges(int32_t sessionID);
  void WriteCommit(int32_t sessionID);
  // Pages an undone change had taken from the maps and nothing refers to go back.
  void GiveBackFreshPages(const std::vector<int32_t>& pageNumbers);
  void GiveBackFreshPagesFoundAtOpen();
  // After a commit failed before its journal held its new pages: those still taken go back
  // (the caller holds the header lock). Their space is lost when that fails too.
  void GiveBackPagesOfFailedCommit(const std::vector<int32_t>& pageNumbers) noexcept;

  std::unique_ptr<TKDBFreeSpaceManager> FDatabaseFreeSpaceManager;
  TKDBDatabaseFile FDatabaseFile;
  TKDBRollbackJournal FJournal{FDatabaseFile};
  TKDBTakenPagesRecord FTakenPages{FDatabaseFile};
  TKDBDBHeader FDBHeader;
  TKDBCryptoHeader FCryptoHeader;
  TKDBPassword FPassword;
  // Set while an enciphered file is open.
  std::unique_ptr<TKDBPageCipher> FCipher;
  // A page on its way to the file, enciphered: the cached page stays plain.
  std::vector<uint8_t> FCipherScratch;
  TKDBLockedBytes FLockedBytes;
  int32_t FLockDBHeaderCount = 0;
  std::vector<int32_t> FFreshPagesToGiveBack;
  bool FExclusive = false;
  bool FMultiUser = false;
  TKDBDiskTablePagesCacheManager FTablePagesCacheManager;
  int32_t FLockTries;
  uint32_t FLockPauseMs;

  int64_t FOffsetToDBHeader = 0;
  int64_t FOffsetToCryptoHeader = 0;
  int64_t FOffsetToLockedBytes = 0;
  int64_t FOffsetToLastObjectID = 0;
  int64_t FOffsetToFirstPage = 0;

  friend class TKDBHeaderSection;
};

// A write section: the header lock, held while the file's shared areas change, with the journal
// that makes the change all or nothing. The outermost section of a manager takes the lock (raising
// notGranted when it is not granted), first puts back what a writer that died left, and ends the
// journal with Done; a section left without Done puts back what it changed. Inner sections only
// nest the lock.
class TKDBHeaderSection {
 public:
  TKDBHeaderSection(TKDBDiskPageManager& pageManager, const TKDBErrorCode& notGranted, bool durable = false);
  TKDBHeaderSection(const TKDBHeaderSection&) = delete;
  TKDBHeaderSection& operator=(const TKDBHeaderSection&) = delete;
  ~TKDBHeaderSection();

  // The section's changes become permanent (on the disk, for a durable section).
  void Done();
  // Puts back what the section changed. When that fails too, the journal stays for the next
  // writer to put back.
  void RollBack() noexcept;

 private:
  TKDBDiskPageManager& FPageManager;
  bool FOutermost = false;
  bool FFinished = false;
};

// Holds one of the manager's byte locks, taken through RetryLock; raises NotGranted when it is
// not granted, releases it on destruction.
class TKDBFileLockGuard {
 public:
  TKDBFileLockGuard(TKDBDiskPageManager& pageManager, bool (TKDBDiskPageManager::*lock)(),
                    bool (TKDBDiskPageManager::*unlock)(), const TKDBErrorCode& notGranted);
  TKDBFileLockGuard(const TKDBFileLockGuard&) = delete;
  TKDBFileLockGuard& operator=(const TKDBFileLockGuard&) = delete;
  ~TKDBFileLockGuard();

 private:
  TKDBDiskPageManager& FPageManager;
  bool (TKDBDiskPageManager::*FUnlock)();
};
