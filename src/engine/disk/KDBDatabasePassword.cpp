#include "engine/disk/KDBDatabasePassword.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBFileCipher.h"
#include "engine/disk/KDBPageSeal.h"

namespace {

// The pages saved to the journal in one go.
constexpr int64_t KDBPasswordBatchBytes = 1 << 20;

// What the file will be keyed with: no cipher for a plain file.
struct TKDBNewKey {
  std::unique_ptr<TKDBPageCipher> Cipher;
  TKDBCryptoHeader Header = KDBPlainCryptoHeader();
};

uint8_t CipherForPassword(const std::string& fileName, const TKDBPassword& password) {
  const uint8_t algorithm = KDBCipherForPassword(password);
  if (algorithm != cryNone && !KDBCryptoAlgorithmAvailable(algorithm))
    throw EKDBException(KDBErrPasswordChangeCipherUnavailable, {fileName, algorithm});
  return algorithm;
}

// Opens the file exclusively for writing. A file that comes out read-only is either one this
// process may not write or one another process has open: the second gets the usual error of
// an exclusive open.
void OpenExclusively(TKDBDiskPageManager& pages, const std::string& fileName, const TKDBPassword& password,
                     TKDBFileSystem& fileSystem) {
  bool multiUser = false;
  bool repairNeeded = false;
  bool readOnly = false;
  pages.OpenDatabase(fileName, password, multiUser, true, repairNeeded, readOnly);
  if (!readOnly) return;
  pages.CloseDatabase();
  TKDBDatabaseFile probe(fileSystem);
  probe.OpenFile(fileName, amReadWrite, smExclusive);
  throw EKDBException(KDBErrPasswordChangeReadOnly, {fileName});
}

bool IsDirectAccessPageType(uint16_t pageType) {
  return pageType == ptActiveSessionList || pageType == ptTableLocks;
}

// Stores a plain page image as the new key wants it (with the check the new key's pages carry);
// false for what is left as it is (no page, a free-space map).
bool StoreUnderNewKey(TKDBPageCipher* cipher, int32_t pageNo, uint8_t* image, uint16_t pageSize) {
  if (!std::equal(image, image + 4, "KDBP")) return false;
  TKDBDiskPageHeader header = KDBDecodePageHeader(image);
  if (header.PageType == ptPFS || header.PageType == ptEAM) return false;
  if (cipher && !IsDirectAccessPageType(header.PageType)) {
    KDBSealPage(*cipher, pageNo, image, pageSize);
    return true;
  }
  header.Cipherype = cryNone;
  header.CRC32 = 0;
  header.MACType = pctCRC;
  KDBEncodePageHeader(header, image);
  return true;
}

// Reads the pages [first, last) as the old key has them, stores them under the new key, saves
// the ones that change to the journal in one go and writes them.
void ReencipherBatch(TKDBDiskPageManager& pages, TKDBPageCipher* cipher, int32_t first, int32_t last,
                     std::vector<uint8_t>& batch) {
  const uint16_t pageSize = pages.GetPageSize();
  std::vector<int32_t> changed;
  for (int32_t pageNo = first; pageNo < last; ++pageNo) {
    uint8_t* image = batch.data() + static_cast<size_t>(pageNo - first) * pageSize;
    switch (pages.ReadPageImage(pageNo, image)) {
      case pirRead: break;
      case pirMissing: throw EKDBException(KDBErrPasswordChangeReadPage, {pageNo});
      case pirBadCRC:
      case pirBadMAC: throw EKDBException(KDBErrDecryptPage, {pageNo});
      case pirCipherUnavailable:
        throw EKDBException(KDBErrPageCipherUnavailable, {pageNo, KDBDecodePageHeader(image).Cipherype});
      case pirPlainPage: throw EKDBException(KDBErrPlainPageInEncipheredFile, {pageNo});
    }
    if (StoreUnderNewKey(cipher, pageNo, image, pageSize)) changed.push_back(pageNo);
  }
  std::vector<TKDBFileRegion> regions;
  for (const int32_t pageNo : changed) regions.push_back({pages.GetPageFileOffset(pageNo), pageSize});
  pages.Journal().Save(regions);
  for (const int32_t pageNo : changed)
    pages.WritePageRegion(batch.data() + static_cast<size_t>(pageNo - first) * pageSize, pageNo, pageSize, 0);
}

int32_t PagesInFile(TKDBDiskPageManager& pages) {
  const int64_t pageBytes = pages.DatabaseFile().GetSize() - pages.OffsetToFirstPage();
  return static_cast<int32_t>(std::min<int64_t>(std::max(pages.GetDBHeader().TotalPageCount, 0),
                                                std::max<int64_t>(pageBytes, 0) / pages.GetPageSize()));
}

void ReencipherFile(TKDBDiskPageManager& pages, TKDBNewKey key, const TKDBPassword& newPassword,
                    const TKDBCopyProgress& progress) {
  TKDBHeaderSection section(pages, KDBErrDatabaseLockedOnPasswordChange, true);
  pages.ReadDBHeader();
  const int32_t total = PagesInFile(pages);
  const auto perBatch = static_cast<int32_t>(std::max<int64_t>(1, KDBPasswordBatchBytes / pages.GetPageSize()));
  std::vector<uint8_t> batch(static_cast<size_t>(std::min(perBatch, std::max(total, 1))) * pages.GetPageSize());
  for (int32_t first = 0; first < total; first += perBatch) {
    const int32_t last = std::min(total, first + perBatch);
    ReencipherBatch(pages, key.Cipher.get(), first, last, batch);
    if (progress) progress(last, total);
  }
  // The header last: until it is written, the file is still the old key's.
  pages.SetFileCipher(std::move(key.Cipher), key.Header, newPassword);
  section.Done();
}

}  // namespace

void KDBChangeDatabasePassword(const std::string& fileName, const TKDBPassword& oldPassword,
                               const TKDBPassword& newPassword, const TKDBCopyProgress& progress,
                               TKDBFileSystem& fileSystem) {
  const uint8_t algorithm = CipherForPassword(fileName, newPassword);
  std::recursive_mutex cSect;
  TKDBDiskPageManager pages(cSect, fileSystem);
  OpenExclusively(pages, fileName, oldPassword, fileSystem);
  TKDBNewKey key;
  if (algorithm != cryNone)
    key.Cipher = KDBNewFileCipher(static_cast<TKDBCryptoAlgorithm>(algorithm), newPassword.Password, key.Header);
  ReencipherFile(pages, std::move(key), newPassword, progress);
  pages.CloseDatabase();
}
