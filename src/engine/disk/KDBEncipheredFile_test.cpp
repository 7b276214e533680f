// Enciphered database files: what reaches the disk, passwords, damaged pages, the pages that
// stay plain, and changing the password (also when the change is interrupted).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "RunProcess.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDatabasePassword.h"
#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBDiskTestSupport.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/disk/KDBPageGuard.h"
#include "engine/disk/KDBPageSeal.h"
#include "engine/streams/KDBChecksum.h"

namespace {

// Byte offset of page 0 in the file. PageOffset adds whole pages of KDBDefaultPageSize from here.
constexpr int64_t KFirstPageOffset = 380;
// Offsets into the database header that tests read or patch directly: the cipher byte at 78, and
// 16 salt bytes from 340 that are all zero in a plain file.
constexpr int64_t KCryptoAlgorithmOffset = 76 + 2;
constexpr int64_t KSaltOffset = 76 + 264;
// Page numbers the tests check against the cipher type in page headers. The sessions file page
// stays plain, while the table list page is enciphered along with the file.
constexpr int32_t KSessionsFilePageNo = 3;
constexpr int32_t KTableListPageNo = 4;
// A text and a number as a row would hold them.
const std::string KSecretText = "Dodavatel: Mlékárna Kunín, faktura 2024/0815";
constexpr int32_t KSecretNumber = 73514829;
// The password of the file in the test data that kdb made before pages had keyed checks.
const std::string KOldFilePassword = "tajné heslo";

// The text's bytes followed by the number as 4 little-endian bytes. This image is searched for in
// raw files and compared at the start of a page's data.
std::vector<uint8_t> SecretBytes() {
  std::vector<uint8_t> bytes(KSecretText.begin(), KSecretText.end());
  bytes.resize(bytes.size() + 4);
  KDBPutLE(bytes.data() + KSecretText.size(), KSecretNumber);
  return bytes;
}

// True when the page data starts with the secret's bytes. Only as many bytes as the secret has are
// compared.
bool PageHoldsSecret(const TKDBPageGuard& page) {
  const std::vector<uint8_t> secret = SecretBytes();
  return std::equal(secret.begin(), secret.end(), page->GetPageData());
}

// An empty haystack with a non-empty needle gives end, so an empty or unreadable file holds
// nothing.
bool Holds(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

bool HoldsText(const std::vector<uint8_t>& bytes, const std::string& text) {
  return Holds(bytes, std::vector<uint8_t>(text.begin(), text.end()));
}

// The needle uses the same little-endian encoding as SecretBytes, so the number is found only
// where it lies unenciphered.
bool HoldsNumber(const std::vector<uint8_t>& bytes, int32_t number) {
  std::vector<uint8_t> needle(4);
  KDBPutLE(needle.data(), number);
  return Holds(bytes, needle);
}

// Each test gets a fresh folder and database path. The helpers create the database, reopen it with
// a password, read pages back and run the checker, and each closes the manager it opens.
class KDBEncipheredFileTest : public ::testing::Test {
 protected:
  // A database with its system files and one committed record page that holds the secret;
  // answers that page's number.
  // The writes a change from oldPassword to "nové" makes; the file is put back as it was.
  int64_t WritesOfPasswordChange(const std::string& oldPassword) {
    // The file's bytes are kept so the change can be counted on the real file and then undone.
    // Tests use the count to pick the 2nd, a middle and the last write.
    const std::vector<uint8_t> before = ReadFileBytes(FPath);
    TKDBFaultFileSystem counter;
    // No fault is armed on counter, so every call passes through and is only counted.
    KDBChangeDatabasePassword(FPath, {oldPassword, 0}, {"nové", 0}, {}, counter);
    WriteFileBytes(FPath, before);
    return counter.Count(fcWrite);
  }

  // The guard's scope ends before the extra pages are added. ApplyChanges then commits the
  // secret's page and all extra pages as one change of session 0, and the database is closed, so
  // everything is on disk when the page number is returned.
  int32_t CreateWithSecret(const std::string& password, int32_t extraPages = 0) {
    TKDBDiskDatabaseFiles::CreateDatabase(FPath, {password, 0}, KDBDefaultPageSize, KDBDefaultPageCountInExtent, 4);
    auto manager = Opened(password);
    int32_t pageNo = -1;
    {
      TKDBPageGuard page = TKDBPageGuard::Add(*manager, 0, ptTableRecord);
      const std::vector<uint8_t> secret = SecretBytes();
      std::copy(secret.begin(), secret.end(), page->GetPageData());
      pageNo = page->PageNo();
    }
    for (int32_t i = 0; i < extraPages; ++i) TKDBPageGuard::Add(*manager, 0, ptTableRecord);
    manager->ApplyChanges(0);
    manager->CloseDatabase();
    return pageNo;
  }

  // The file system is a parameter so a fault file system can be put under the manager. The three
  // flags are locals whose values after OpenDatabase are not looked at.
  std::unique_ptr<TKDBDiskPageManager> Opened(const std::string& password,
                                              TKDBFileSystem& fileSystem = KDBOSFileSystem()) {
    auto manager = std::make_unique<TKDBDiskPageManager>(FCSect, fileSystem);
    bool multiUser = false, repairNeeded = false, readOnly = false;
    manager->OpenDatabase(FPath, {password, 0}, multiUser, false, repairNeeded, readOnly);
    return manager;
  }

  // The secret as a session reads it from the page.
  std::vector<uint8_t> SecretRead(const std::string& password, int32_t pageNo) {
    // A fresh manager reads exactly SecretBytes().size() bytes from the page's data. This shows
    // what a session sees after the file was changed on disk.
    auto manager = Opened(password);
    std::vector<uint8_t> bytes;
    {
      TKDBPageGuard page = TKDBPageGuard::Get(*manager, 0, pageNo, false, ptTableRecord);
      bytes.assign(page->GetPageData(), page->GetPageData() + SecretBytes().size());
    }
    manager->CloseDatabase();
    return bytes;
  }

  // Opens and closes again. A wrong password shows up as the raised code and message, instead of
  // an exception escaping the test.
  TKDBRaised OpenRaises(const std::string& password) {
    return KDBRaisedBy([&] { Opened(password)->CloseDatabase(); });
  }

  // For example, page 4 lies at 380 + 4 * KDBDefaultPageSize.
  static int64_t PageOffset(int32_t pageNo) {
    return KFirstPageOffset + static_cast<int64_t>(pageNo) * KDBDefaultPageSize;
  }

  // Decodes the header at the start of a page inside a whole-file image. The image must reach that
  // page.
  static TKDBDiskPageHeader HeaderIn(const std::vector<uint8_t>& bytes, int32_t pageNo) {
    return KDBDecodePageHeader(bytes.data() + PageOffset(pageNo));
  }

  // Copies one whole page image, header included, out of a file image.
  static std::vector<uint8_t> PageIn(const std::vector<uint8_t>& bytes, int32_t pageNo) {
    const auto at = bytes.begin() + PageOffset(pageNo);
    return std::vector<uint8_t>(at, at + KDBDefaultPageSize);
  }

  // Runs the checker on a freshly opened manager and returns only its problem texts. An empty list
  // means the file passed.
  std::vector<std::string> Problems(const std::string& password) {
    auto manager = Opened(password);
    const TKDBCheckReport report = TKDBDatabaseChecker(*manager).Run();
    manager->CloseDatabase();
    return report.Problems;
  }

  TTestFolder FFolder;
  // Each test's database lives in its own scratch folder. The journal name is derived from the
  // database path, and tests check that the journal is gone after a change completes or is put
  // back.
  std::string FPath = FFolder.File("enciphered.kdbpr");
  std::string FJournal = TKDBRollbackJournal::FileNameFor(FPath);
  std::recursive_mutex FCSect;
};

// The exact code and message raised when an open or a password change gets a password that does
// not match.
const TKDBRaised KIncorrectPassword{30445, "Cannot open database - incorrect password - Native error: 30445"};

}  // namespace

// An empty password makes a plain file: the raw bytes hold the text and the number, header byte 43
// is 0, and the cipher byte, salt and page cipher types are zero. With a password, each of these
// flips.
TEST_F(KDBEncipheredFileTest, SecretsReachTheDiskOnlyInAPlainFile) {
  for (const std::string password : {"", "heslo"}) {
    SCOPED_TRACE("password '" + password + "'");
    const int32_t pageNo = CreateWithSecret(password);
    // CreateWithSecret has closed the database, so the committed pages are all in the file being
    // read.
    const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    const bool plain = password.empty();
    EXPECT_EQ(HoldsText(bytes, KSecretText), plain);
    EXPECT_EQ(HoldsNumber(bytes, KSecretNumber), plain);
    EXPECT_EQ(bytes[43], plain ? 0 : 0xFF) << "Encrypted";
    EXPECT_EQ(bytes[KCryptoAlgorithmOffset], plain ? 0 : 1) << "the default cipher";
    const std::vector<uint8_t> salt(bytes.begin() + KSaltOffset, bytes.begin() + KSaltOffset + 16);
    EXPECT_EQ(salt == std::vector<uint8_t>(16, 0), plain) << "the salt";
    EXPECT_EQ(HeaderIn(bytes, pageNo).Cipherype, plain ? 0 : 1);
    EXPECT_EQ(HeaderIn(bytes, KTableListPageNo).Cipherype, plain ? 0 : 1);
  }
}

// A password that differs only in its accents, and the empty password, are both refused with the
// same code and message.
TEST_F(KDBEncipheredFileTest, OnlyItsPasswordOpensAnEncipheredFileAndItsPlainPagesWork) {
  const int32_t pageNo = CreateWithSecret("Správné heslo");
  EXPECT_EQ(OpenRaises("Spravne heslo"), KIncorrectPassword);
  EXPECT_EQ(OpenRaises(""), KIncorrectPassword);

  // The free-space maps and the session slots file are stored plain: the PFS page marks pages 0
  // to the secret's page in use, the slots file's header says 10, then 4 slots.
  const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
  for (const int32_t plainPage : {0, 1, KSessionsFilePageNo})
    EXPECT_EQ(HeaderIn(bytes, plainPage).Cipherype, 0) << "page " << plainPage;
  // Each page in use sets one bit of this byte, so pages 0 to pageNo give pageNo + 1 low bits. For
  // example, a page number of 5 gives 0b111111, which is 63.
  EXPECT_EQ(bytes[KFirstPageOffset + 40], (1 << (pageNo + 1)) - 1);
  // The slots file's data starts 40 bytes into its page, after the page header. The slot count is
  // read as a little-endian int32 right after the first byte.
  const int64_t slotsData = KFirstPageOffset + KSessionsFilePageNo * KDBDefaultPageSize + 40;
  EXPECT_EQ(bytes[slotsData], 10);
  EXPECT_EQ(KDBGetLE<int32_t>(bytes.data() + slotsData + 1), 4);

  std::recursive_mutex cSect;
  TKDBDatabaseOpenOptions options;
  options.Password = {"Správné heslo", 0};
  // The database is opened through the files object in multi-user mode, so two sessions take slots
  // 0 and 1 through locks on the plain sessions page.
  TKDBDiskDatabaseFiles database(cSect, FPath, options);
  bool multiUser = true, repairNeeded = false;
  EXPECT_EQ(database.ConnectSession(multiUser, repairNeeded), 0);
  EXPECT_EQ(database.ConnectSession(multiUser, repairNeeded), 1) << "the slot locks on a plain page work";
  EXPECT_EQ(database.MaxSessionCount(), 4);
  TKDBDiskPageManager& manager = database.PageManager();
  EXPECT_EQ(manager.GetCryptoAlgorithm(), 1);
  // The options gave cipher 0, yet the manager reports cipher 1, the default, both directly and in
  // the password it keeps.
  EXPECT_EQ(manager.GetPassword().CryptoAlgorithm, 1);
  {
    TKDBPageGuard page = TKDBPageGuard::Get(manager, 0, pageNo, false, ptTableRecord);
    EXPECT_TRUE(PageHoldsSecret(page));
  }
  EXPECT_TRUE(TKDBDatabaseChecker(manager).Run().Problems.empty());
  // Sessions are disconnected in the reverse of the order they connected.
  database.DisconnectSession(1);
  database.DisconnectSession(0);
}

// Whatever is changed, moved or brought in without the password, the page is refused by name,
// by the engine and by the checker; also the CRC a file enciphered before keyed checks would
// carry, in place of the keyed check.
TEST_F(KDBEncipheredFileTest, EveryForgedEncipheredPageIsRefusedByName) {
  // One extra record page follows the secret's page. It is the target of a page copied over it.
  const int32_t pageNo = CreateWithSecret("heslo", 1);
  const int32_t nextPageNo = pageNo + 1;
  const std::vector<uint8_t> original = ReadFileBytes(FPath);
  ASSERT_EQ(HeaderIn(original, nextPageNo).PageType, ptTableRecord);
  // The second file, made at the same path under another password, must put the secret on the same
  // page number, so its page can be swapped in like for like.
  std::filesystem::remove(FPath);
  ASSERT_EQ(CreateWithSecret("jiné heslo", 1), pageNo);
  const std::vector<uint8_t> otherFile = ReadFileBytes(FPath);

  // withCRC is the genuine enciphered page with its header rewritten the way a file without keyed
  // checks would have it: check type 0 and the CRC of the plain data area. That data area is the
  // secret padded with zeros to the page size less the 40-byte header.
  std::vector<uint8_t> withCRC = PageIn(original, pageNo);
  std::vector<uint8_t> plainData = SecretBytes();
  plainData.resize(KDBDefaultPageSize - 40);
  TKDBDiskPageHeader crcHeader = KDBDecodePageHeader(withCRC.data());
  crcHeader.MACType = 0;
  crcHeader.CRC32 = KDBPageCheckCRC(plainData.data(), plainData.size());
  KDBEncodePageHeader(crcHeader, withCRC.data());

  struct TForgery {
    std::string Name;
    int32_t PageNo;                // where the forged page lies
    int64_t FlippedByte;           // a byte of that page whose lowest bit is flipped, or -1
    std::vector<uint8_t> PutThere; // else the page image put there
  };
  // Offsets below 40 hit single header fields, and 40 + 1000 hits the enciphered data. Each change
  // on its own must make the keyed check fail.
  const std::vector<TForgery> forgeries = {
      {"a bit of the enciphered data", pageNo, 40 + 1000, {}},
      {"a bit of the state stamp", pageNo, 4, {}},
      {"a bit of the page type", pageNo, 8, {}},
      {"a bit of the next page", pageNo, 10, {}},
      {"a bit of the owner", pageNo, 22, {}},
      {"a bit of the record ID", pageNo, 30, {}},
      {"a bit of the check type", pageNo, 21, {}},
      {"a bit of the check in the CRC field", pageNo, 15, {}},
      {"a bit of the check in the reserved bytes", pageNo, 39, {}},
      {"the page copied over the next one", nextPageNo, -1, PageIn(original, pageNo)},
      {"the same page of a file with another password", pageNo, -1, PageIn(otherFile, pageNo)},
      {"the CRC of the plain data in place of the keyed check", pageNo, -1, withCRC},
  };
  for (const TForgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.Name);
    // Every forgery starts from the untouched file, so only one change is in force at a time.
    std::vector<uint8_t> forged = original;
    const int64_t at = PageOffset(forgery.PageNo);
    if (forgery.FlippedByte >= 0) forged[static_cast<size_t>(at + forgery.FlippedByte)] ^= 0x01;
    else std::copy(forgery.PutThere.begin(), forgery.PutThere.end(), forged.begin() + at);
    WriteFileBytes(FPath, forged);

    // The database header is untouched, so the open succeeds. The refusal comes only when the
    // forged page is read.
    auto manager = Opened("heslo");
    const std::string expected = "Decrypt page error. Check CRC failed. PageNo: " + std::to_string(forgery.PageNo) +
                                 " - Native error: 30446";
    // Reading twice checks that a page which failed to unseal is not kept for the second read to
    // return.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      EXPECT_EQ(KDBRaisedBy([&] { TKDBPageGuard::Get(*manager, 0, forgery.PageNo, false, KDBAnyPageType); }),
                (TKDBRaised{30446, expected}))
          << "attempt " << attempt << ": a page that failed is not kept";
    }
    // The checker, run on the same manager, must name the forged page exactly once.
    const std::vector<std::string> problems = TKDBDatabaseChecker(*manager).Run().Problems;
    manager->CloseDatabase();
    EXPECT_EQ(std::count(problems.begin(), problems.end(),
                         "Page " + std::to_string(forgery.PageNo) +
                             " fails its keyed check: it was changed on disk, or was put here from another place or "
                             "another file."),
              1);
  }
  // Putting the genuine file back and reading the secret shows that the refusals came from the
  // forgeries alone.
  WriteFileBytes(FPath, original);
  EXPECT_EQ(SecretRead("heslo", pageNo), SecretBytes()) << "the file as written passes";
}

// The check stored in the clear tells nothing of the data: the same data on the same page of two
// files under different passwords, with headers alike but for their stamps, gets unrelated
// checks, and neither is the CRC of the data.
TEST_F(KDBEncipheredFileTest, TheStoredCheckIsNoFunctionOfThePlainData) {
  // Both files put the secret on the same page number, so their page images differ only in what
  // depends on the password and the stamps.
  const int32_t pageNo = CreateWithSecret("heslo");
  const std::vector<uint8_t> first = PageIn(ReadFileBytes(FPath), pageNo);
  std::filesystem::remove(FPath);
  ASSERT_EQ(CreateWithSecret("jiné heslo"), pageNo);
  const std::vector<uint8_t> second = PageIn(ReadFileBytes(FPath), pageNo);
  std::vector<uint8_t> plainData = SecretBytes();
  plainData.resize(KDBDefaultPageSize - 40);
  // The CRC of the padded plain data area, which neither stored check may equal.
  const uint32_t crc = KDBPageCheckCRC(plainData.data(), plainData.size());

  // Header bytes 14 to 17 and 32 to 39, the CRC field and reserved bytes that the forgery test
  // also flips, together hold the check.
  const auto checkBytes = [](const std::vector<uint8_t>& page) {
    std::vector<uint8_t> check(page.begin() + 14, page.begin() + 18);
    check.insert(check.end(), page.begin() + 32, page.begin() + 40);
    return check;
  };
  // Zeroes the stamp at bytes 4 to 7 and the check bytes, and keeps only the 40 header bytes, so
  // the rest of the two headers can be compared.
  const auto headerWithoutCheck = [](std::vector<uint8_t> page) {
    std::fill(page.begin() + 4, page.begin() + 8, uint8_t{0});
    std::fill(page.begin() + 14, page.begin() + 18, uint8_t{0});
    std::fill(page.begin() + 32, page.begin() + 40, uint8_t{0});
    return std::vector<uint8_t>(page.begin(), page.begin() + 40);
  };
  for (const std::vector<uint8_t>* page : {&first, &second}) {
    EXPECT_EQ(KDBDecodePageHeader(page->data()).MACType, 1);
    EXPECT_NE(KDBDecodePageHeader(page->data()).CRC32, crc);
  }
  EXPECT_EQ(headerWithoutCheck(first), headerWithoutCheck(second));
  EXPECT_NE(checkBytes(first), checkBytes(second));
}

// A removed page is stamped in place; its keyed check goes with the stamp, so that whoever goes
// through every page of the file (a password change here) still reads it.
TEST_F(KDBEncipheredFileTest, ARemovedPageKeepsAKeyedCheckThatHolds) {
  // Two extra pages follow the secret's page. The one right after it is removed and the removal
  // committed.
  const int32_t pageNo = CreateWithSecret("heslo", 2);
  const int32_t removedPageNo = pageNo + 1;
  {
    auto manager = Opened("heslo");
    manager->RemovePage(0, removedPageNo);
    manager->ApplyChanges(0);
    std::vector<uint8_t> image(KDBDefaultPageSize);
    // The raw image is read while the manager is still open, and its state shows the removed stamp
    // written over the page.
    EXPECT_EQ(manager->ReadPageImage(removedPageNo, image.data()), pirRead);
    EXPECT_EQ(KDBDecodePageHeader(image.data()).State, KDBPageStateRemoved);
    manager->CloseDatabase();
  }
  // The change reads every page under the old key, and a page that fails to decipher stops it.
  // Reading the secret under the new password shows that the removed page passed.
  KDBChangeDatabasePassword(FPath, {"heslo", 0}, {"nové", 0});
  EXPECT_EQ(SecretRead("nové", pageNo), SecretBytes());
  // The removed page keeps its removed state after being enciphered again.
  EXPECT_EQ(HeaderIn(ReadFileBytes(FPath), removedPageNo).State, KDBPageStateRemoved);
}

// A file enciphered before pages had keyed checks (made by kdb then: a table with a row) opens,
// and the pages it writes keep the CRC it uses, until its password is changed: then every page
// has a keyed check, and the file refuses pages with the CRC from then on.
TEST_F(KDBEncipheredFileTest, AFileEncipheredBeforeKeyedChecksOpensAndKeepsItsCRCUntilThePasswordChanges) {
  // The test works on a copy, so the file in the test data is never written.
  std::filesystem::copy_file(std::string(KDB_TEST_DATA_DIR) + "/enciphered-with-crc.dbpr", FPath);
  // Collects the check types of the enciphered pages, walking whole pages until the next one would
  // run past the end of the file. Plain pages are skipped.
  const auto checkTypes = [&] {
    std::set<int> types;
    const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    for (int32_t pageNo = 0; PageOffset(pageNo + 1) <= static_cast<int64_t>(bytes.size()); ++pageNo)
      if (HeaderIn(bytes, pageNo).Cipherype != 0) types.insert(HeaderIn(bytes, pageNo).MACType);
    return types;
  };
  EXPECT_EQ(checkTypes(), std::set<int>{0});
  int32_t pageNo = -1;
  {
    auto manager = Opened(KOldFilePassword);
    // The manager reports keyed checks off for this file, so pages it writes keep the CRC.
    EXPECT_FALSE(manager->KeyedPageChecks());
    EXPECT_EQ(TKDBDatabaseChecker(*manager).Run().Problems, std::vector<std::string>{});
    {
      TKDBPageGuard page = TKDBPageGuard::Add(*manager, 0, ptTableRecord);
      const std::vector<uint8_t> secret = SecretBytes();
      std::copy(secret.begin(), secret.end(), page->GetPageData());
      pageNo = page->PageNo();
    }
    manager->ApplyChanges(0);
    manager->CloseDatabase();
  }
  std::vector<uint8_t> plainData = SecretBytes();
  plainData.resize(KDBDefaultPageSize - 40);
  // The page added under the old scheme stores the CRC of its plain data area: the secret followed
  // by zeros.
  EXPECT_EQ(HeaderIn(ReadFileBytes(FPath), pageNo).CRC32, KDBPageCheckCRC(plainData.data(), plainData.size()));
  EXPECT_EQ(checkTypes(), std::set<int>{0});
  EXPECT_EQ(SecretRead(KOldFilePassword, pageNo), SecretBytes());

  // Damage still shows by its CRC.
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  // Flipping one bit of the enciphered data is still caught, here by the CRC and not by a keyed
  // check.
  PatchFileBytes(FPath, PageOffset(pageNo) + 40, {static_cast<uint8_t>(before[PageOffset(pageNo) + 40] ^ 0x01)});
  EXPECT_EQ(Problems(KOldFilePassword),
            std::vector<std::string>{"Page " + std::to_string(pageNo) +
                                     " does not decipher: its data area does not match the CRC in its header (it "
                                     "was changed on disk)."});
  WriteFileBytes(FPath, before);

  // Changing to the same password still rewrites every page, which moves all enciphered pages to
  // check type 1.
  KDBChangeDatabasePassword(FPath, {KOldFilePassword, 0}, {KOldFilePassword, 0});
  EXPECT_EQ(checkTypes(), std::set<int>{1});
  auto manager = Opened(KOldFilePassword);
  // From here on the file reports keyed checks, so a page carrying only a CRC is refused.
  EXPECT_TRUE(manager->KeyedPageChecks());
  EXPECT_EQ(TKDBDatabaseChecker(*manager).Run().Problems, std::vector<std::string>{});
  manager->CloseDatabase();
  EXPECT_EQ(SecretRead(KOldFilePassword, pageNo), SecretBytes());
}

// A page of a plain file copied over a page of an enciphered one: its rows would be read
// without the password and written back plain. It is refused, and the checker names it.
TEST_F(KDBEncipheredFileTest, APlainPageCopiedIntoAnEncipheredFileIsRefused) {
  // One enciphered file and one plain file, each with the secret on the same page number, give a
  // plain page that fits the slot exactly.
  const int32_t pageNo = CreateWithSecret("heslo");
  const std::vector<uint8_t> enciphered = ReadFileBytes(FPath);
  std::filesystem::remove(FPath);
  ASSERT_EQ(CreateWithSecret(""), pageNo);
  const std::vector<uint8_t> plain = ReadFileBytes(FPath);
  std::vector<uint8_t> forged = enciphered;
  // The same offset as PageOffset(pageNo), held as a signed distance for iterator arithmetic.
  const auto page = static_cast<std::ptrdiff_t>(KFirstPageOffset + static_cast<int64_t>(pageNo) * KDBDefaultPageSize);
  std::copy(plain.begin() + page, plain.begin() + page + KDBDefaultPageSize, forged.begin() + page);
  ASSERT_EQ(HeaderIn(forged, pageNo).Cipherype, 0);
  WriteFileBytes(FPath, forged);

  auto manager = Opened("heslo");
  // The code raised here is 30746, not the 30446 raised for a failed keyed check.
  EXPECT_EQ(KDBRaisedBy([&] { TKDBPageGuard::Get(*manager, 0, pageNo, false, ptTableRecord); }).Code, 30746);
  const std::vector<std::string> problems = TKDBDatabaseChecker(*manager).Run().Problems;
  manager->CloseDatabase();
  // The checker reports exactly one problem, and it names the plain page as plain.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "Page " + std::to_string(pageNo) +
                             " is stored plain, though the file is enciphered (it was put into the file from elsewhere).");
}

// For each cipher number this build lacks, creating a file raises 30447 and leaves no file behind,
// and a file whose header names that cipher fails to open with 30448.
TEST_F(KDBEncipheredFileTest, CiphersThisBuildLacksAreRefusedByName) {
  CreateWithSecret("heslo");
  const std::vector<uint8_t> original = ReadFileBytes(FPath);
  const std::string other = FFolder.File("other.kdbpr");
  for (const uint8_t algorithm : {2, 7, 8, 255}) {
    const std::string cipher = std::to_string(algorithm);
    TKDBDiskPageManager creator(FCSect);
    EXPECT_EQ(KDBRaisedBy([&] { creator.CreateAndOpenDatabase(other, {"heslo", algorithm}); }),
              (TKDBRaised{30447, "Cannot create database '" + other + "' - cipher " + cipher +
                                     " is not available - Native error: 30447"}));
    EXPECT_FALSE(std::filesystem::exists(other));

    // The cipher byte of the same file is patched on each round. The whole file is written back
    // only after the loop.
    PatchFileBytes(FPath, KCryptoAlgorithmOffset, {algorithm});
    EXPECT_EQ(OpenRaises("heslo"), (TKDBRaised{30448, "Cannot open database '" + FPath + "' - cipher " + cipher +
                                                          " is not available - Native error: 30448"}));
  }
  WriteFileBytes(FPath, original);
  // Asking for cipher 3 as the new cipher is refused with 30805 by the password change itself.
  EXPECT_EQ(KDBRaisedBy([&] { KDBChangeDatabasePassword(FPath, {"heslo", 0}, {"nové", 3}); }),
            (TKDBRaised{30805, "Cannot change the password of database '" + FPath +
                                   "' - cipher 3 is not available - Native error: 30805"}));
}

TEST_F(KDBEncipheredFileTest, ChangingThePasswordReenciphersEveryPage) {
  // 300 extra pages push the file past 256 pages, so progress is reported twice: after the first
  // batch of 256 pages, then at the total.
  const int32_t pageNo = CreateWithSecret("", 300);
  // The page stamp before any change. Every step must leave it as it was.
  const int32_t stateBefore = HeaderIn(ReadFileBytes(FPath), pageNo).State;
  const int32_t pages = FileDBHeader(FPath).TotalPageCount;
  ASSERT_GT(pages, 256) << "more than one batch of 1 MiB";
  struct TStep {
    std::string From;
    std::string To;
  };
  // The steps go from plain to enciphered, then from one password to another, then back to plain,
  // each starting from the file the previous step left.
  for (const TStep& step : {TStep{"", "první"}, TStep{"první", "druhé"}, TStep{"druhé", ""}}) {
    SCOPED_TRACE("'" + step.From + "' to '" + step.To + "'");
    std::vector<std::pair<int64_t, int64_t>> progress;
    KDBChangeDatabasePassword(FPath, {step.From, 0}, {step.To, 0},
                              [&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
    EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{256, pages}, {pages, pages}}));
    const bool plain = step.To.empty();
    const std::vector<uint8_t> bytes = ReadFileBytes(FPath);
    EXPECT_EQ(HoldsText(bytes, KSecretText), plain);
    EXPECT_EQ(bytes[43], plain ? 0 : 0xFF);
    EXPECT_EQ(HeaderIn(bytes, pageNo).Cipherype, plain ? 0 : 1);
    // A plain page stores zero in its CRC field, while an enciphered page stores a nonzero check
    // there.
    EXPECT_EQ(HeaderIn(bytes, pageNo).CRC32 == 0, plain);
    EXPECT_EQ(HeaderIn(bytes, pageNo).MACType, plain ? 0 : 1) << "a keyed check";
    EXPECT_EQ(HeaderIn(bytes, KTableListPageNo).Cipherype, plain ? 0 : 1);
    EXPECT_EQ(HeaderIn(bytes, KSessionsFilePageNo).Cipherype, 0);
    EXPECT_EQ(HeaderIn(bytes, pageNo).State, stateBefore) << "page stamps stay";
    // No journal remains after a change that completes.
    EXPECT_FALSE(std::filesystem::exists(FJournal));
    if (!step.From.empty() && !plain) {
      EXPECT_EQ(OpenRaises(step.From), KIncorrectPassword);
    }
    auto manager = Opened(step.To);
    {
      TKDBPageGuard page = TKDBPageGuard::Get(*manager, 0, pageNo, false, ptTableRecord);
      EXPECT_TRUE(PageHoldsSecret(page));
    }
    EXPECT_TRUE(TKDBDatabaseChecker(*manager).Run().Problems.empty());
    manager->CloseDatabase();
  }
}

// A wrong old password is refused before anything is written, and so is a change while another
// handle holds the file open (30364). The bytes stay as they were.
TEST_F(KDBEncipheredFileTest, ARefusedPasswordChangeLeavesTheFileAsItWas) {
  const int32_t pageNo = CreateWithSecret("heslo");
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  EXPECT_EQ(KDBRaisedBy([&] { KDBChangeDatabasePassword(FPath, {"jiné", 0}, {"nové", 0}); }), KIncorrectPassword);
  {
    TKDBDatabaseFile holder;
    holder.OpenFile(FPath, amReadWrite, smShareDenyNone);
    EXPECT_EQ(KDBRaisedBy([&] { KDBChangeDatabasePassword(FPath, {"heslo", 0}, {"nové", 0}); }).Code, 30364)
        << "a file in use cannot be opened exclusively";
  }
  EXPECT_EQ(ReadFileBytes(FPath), before);

  // A page that no longer deciphers stops the change before anything is written for good.
  const int64_t dataArea = KFirstPageOffset + static_cast<int64_t>(pageNo) * KDBDefaultPageSize + 40;
  // Flipping every bit of one data byte makes the page fail to decipher.
  PatchFileBytes(FPath, dataArea, {static_cast<uint8_t>(before[dataArea] ^ 0xFF)});
  const std::vector<uint8_t> damaged = ReadFileBytes(FPath);
  // The change raises the decipher error 30446, leaves the damaged bytes unchanged and leaves no
  // journal.
  EXPECT_EQ(KDBRaisedBy([&] { KDBChangeDatabasePassword(FPath, {"heslo", 0}, {"nové", 0}); }).Code, 30446);
  EXPECT_EQ(ReadFileBytes(FPath), damaged);
  EXPECT_FALSE(std::filesystem::exists(FJournal));
}

TEST_F(KDBEncipheredFileTest, AFailedWriteUndoesThePasswordChange) {
  const int32_t pageNo = CreateWithSecret("staré", 20);
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  // Counted on this same file and then undone, so each round starts from before.
  const int64_t writes = WritesOfPasswordChange("staré");
  // The 2nd write, a middle write and the last write fail in turn. After each failure the file
  // must match before byte for byte, with no journal left.
  for (const int64_t nth : {int64_t{2}, writes / 2, writes}) {
    SCOPED_TRACE("write " + std::to_string(nth) + " of " + std::to_string(writes) + " fails");
    TKDBFaultFileSystem faults;
    // Twice: a failed write is tried once more.
    faults.FailCall(fcWrite, nth, EIO, 2);
    EXPECT_NE(KDBRaisedBy([&] { KDBChangeDatabasePassword(FPath, {"staré", 0}, {"nové", 0}, {}, faults); }).Code, 0);
    EXPECT_FALSE(std::filesystem::exists(FJournal));
    EXPECT_EQ(ReadFileBytes(FPath), before);
  }
  EXPECT_EQ(SecretRead("staré", pageNo), SecretBytes());
}

TEST_F(KDBEncipheredFileTest, AKilledPasswordChangeIsPutBackByTheNextOpener) {
  const int32_t pageNo = CreateWithSecret("", 20);
  const std::vector<uint8_t> before = ReadFileBytes(FPath);
  const int64_t writes = WritesOfPasswordChange("");
  // A child process changes the plain file's password to the one in its environment and dies after
  // the nth write. 128 + SIGKILL is the status expected from that death.
  for (const int64_t nth : {int64_t{2}, writes / 2, writes}) {
    SCOPED_TRACE("killed after write " + std::to_string(nth) + " of " + std::to_string(writes));
    // Each round starts again from the saved plain file.
    WriteFileBytes(FPath, before);
    const TProcessResult child =
        RunProcess(KDB_DISK_TEST_CHILD, {FPath, "passwd", std::to_string(nth)}, {"KDB_CHILD_NEW_PASSWORD=nové"});
    EXPECT_EQ(child.ExitCode, 128 + SIGKILL) << child.Err;
    EXPECT_TRUE(std::filesystem::exists(FJournal));
    // Opening with the old empty password plays the journal back. Afterwards the journal is gone
    // and the file matches the saved bytes.
    EXPECT_EQ(SecretRead("", pageNo), SecretBytes()) << "the next opener puts the plain file back";
    EXPECT_FALSE(std::filesystem::exists(FJournal));
    EXPECT_EQ(ReadFileBytes(FPath), before);
  }
}

TEST_F(KDBEncipheredFileTest, TheJournalOfACommitHoldsPagesAsTheFileDoes) {
  // For a plain file and an enciphered one alike, the killed commit leaves a journal. That journal
  // holds the secret in the clear only when the file itself is plain, and the next open puts the
  // page back.
  for (const std::string password : {"", "heslo"}) {
    SCOPED_TRACE("password '" + password + "'");
    const int32_t pageNo = CreateWithSecret(password);
    // The commit overwriting the secret's page dies after its journal and its first write.
    const TProcessResult child =
        RunProcess(KDB_DISK_TEST_CHILD, {FPath, "commit", "2", "all", std::to_string(pageNo)},
                   {"KDB_CHILD_PASSWORD=" + password});
    EXPECT_EQ(child.ExitCode, 128 + SIGKILL) << child.Err;
    ASSERT_TRUE(std::filesystem::exists(FJournal));
    const std::vector<uint8_t> journal = ReadFileBytes(FJournal);
    EXPECT_EQ(HoldsText(journal, KSecretText), password.empty());
    EXPECT_EQ(HoldsNumber(journal, KSecretNumber), password.empty());
    EXPECT_EQ(SecretRead(password, pageNo), SecretBytes()) << "put back";
  }
}

// The same data enciphered under the tweaks of pages 7 and 8 and the control-block tweak gives
// three different results. Deciphering page 8 in place, with source and target the same buffer,
// restores the data.
TEST(KDBPageCipher, EqualAreasEncipherDifferentlyOnEveryPageAndComeBack) {
  TKDBCipherSalt salt{};
  salt[0] = 1;
  TKDBPageCipher cipher(cryAES256XTS, "heslo", salt);
  std::vector<uint8_t> plain(KDBDefaultPageSize - 40);
  // A nonzero pattern of i * 7 truncated to a byte, for example 0, 7, 14, ..., 252, 3.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> page7(plain.size()), page8(plain.size()), control(plain.size());
  cipher.Encipher(plain.data(), page7.data(), plain.size(), TKDBPageCipher::PageTweak(7));
  cipher.Encipher(plain.data(), page8.data(), plain.size(), TKDBPageCipher::PageTweak(8));
  cipher.Encipher(plain.data(), control.data(), plain.size(), TKDBPageCipher::ControlBlockTweak());
  EXPECT_NE(page7, plain);
  EXPECT_NE(page7, page8);
  EXPECT_NE(page7, control);
  cipher.Decipher(page8.data(), page8.data(), page8.size(), TKDBPageCipher::PageTweak(8));
  EXPECT_EQ(page8, plain) << "deciphered in place";

  // Only the first salt byte changes. Under the same password it must give another key.
  salt[0] = 2;
  TKDBPageCipher otherSalt(cryAES256XTS, "heslo", salt);
  std::vector<uint8_t> other(plain.size());
  otherSalt.Encipher(plain.data(), other.data(), plain.size(), TKDBPageCipher::PageTweak(7));
  EXPECT_NE(other, page7) << "the salt makes another key";
}

// The same page image, header and plain data alike, sealed under two keys: unrelated checks,
// neither the CRC of the data, and each refused under the other key.
TEST(KDBPageSeal, TheSameImageSealedUnderTwoKeysGetsUnrelatedChecks) {
  // Two ciphers that differ only in one salt byte, both with keyed checks turned on before
  // sealing.
  TKDBCipherSalt salt{};
  std::vector<std::unique_ptr<TKDBPageCipher>> ciphers;
  for (const uint8_t saltByte : {1, 2}) {
    salt[0] = saltByte;
    ciphers.push_back(std::make_unique<TKDBPageCipher>(cryAES256XTS, "heslo", salt));
    ciphers.back()->SetKeyedPageChecks(true);
  }
  // A zeroed page with only the page type set in its header and the secret at the start of its
  // data area, at byte 40.
  std::vector<uint8_t> plain(KDBDefaultPageSize);
  TKDBDiskPageHeader header;
  header.PageType = ptTableRecord;
  KDBEncodePageHeader(header, plain.data());
  const std::vector<uint8_t> secret = SecretBytes();
  std::copy(secret.begin(), secret.end(), plain.begin() + 40);
  // The CRC over the data area alone, from byte 40 to the end, which neither sealed page may
  // store.
  const uint32_t crc = KDBPageCheckCRC(plain.data() + 40, plain.size() - 40);

  std::vector<std::vector<uint8_t>> sealed;
  for (const auto& cipher : ciphers) {
    sealed.push_back(plain);
    KDBSealPage(*cipher, 7, sealed.back().data(), sealed.back().size());
    EXPECT_NE(KDBDecodePageHeader(sealed.back().data()).CRC32, crc);
  }
  EXPECT_NE(std::vector<uint8_t>(sealed[0].begin() + 14, sealed[0].begin() + 18),
            std::vector<uint8_t>(sealed[1].begin() + 14, sealed[1].begin() + 18));
  EXPECT_NE(std::vector<uint8_t>(sealed[0].begin() + 32, sealed[0].begin() + 40),
            std::vector<uint8_t>(sealed[1].begin() + 32, sealed[1].begin() + 40));
  // Each sealed image is unsealed on a fresh copy, because unsealing works in place. Under the
  // other key the result is pcrBadMAC; under its own key it is pcrSound, with the data deciphered.
  for (size_t own = 0; own < 2; ++own) {
    std::vector<uint8_t> image = sealed[own];
    EXPECT_EQ(KDBUnsealPage(*ciphers[1 - own], 7, image.data(), image.size()), pcrBadMAC);
    image = sealed[own];
    EXPECT_EQ(KDBUnsealPage(*ciphers[own], 7, image.data(), image.size()), pcrSound);
    EXPECT_TRUE(std::equal(plain.begin() + 40, plain.end(), image.begin() + 40)) << "deciphered";
  }
}
