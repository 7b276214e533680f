// The database checker: the system directory, the session slots file, the table list and the
// page chains of all internal files.

#include <algorithm>
#include <set>

#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBInternalFileHeader.h"
#include "engine/disk/KDBSystemDirectory.h"
#include "engine/disk/KDBTableListFile.h"
#include "engine/disk/KDBTableLocksFile.h"

namespace {

// No internal file comes near this; a larger uncompressed size can only come from damage.
constexpr int32_t KDBMaxCheckedUncompressedSize = 0x10000000;

// Gives the algorithm's name for the decompression message. It is reached only after acaNone has
// returned early and values above acaPPM were turned away, and every value other than zlib and
// bzip2 is named LZMA.
const char* AlgorithmName(uint8_t algorithm) {
  switch (algorithm) {
    case acaZLIB: return "zlib";
    case acaBZIP: return "bzip2";
    default: return "LZMA";
  }
}

}  // namespace

// Reads the directory at its fixed page and keeps the first entry for the session slots file and
// the first for the table list. The session slots file's size is taken as the number of slots.
// That count goes to CheckTableList to size the locks files and is kept in FSessionSlots for
// CheckTablePages. When the slots file cannot be walked, the count stays 0.
void TKDBDatabaseChecker::CheckSystemFiles() {
  // Pages count from 0, so the directory exists only when the header counts more pages than its
  // page number.
  if (FTotalPageCount <= KDBSystemDirectoryPageNo) {
    Problem("The file has no system directory: it holds only ", FTotalPageCount, " pages.");
    FAllFilesWalked = false;
    return;
  }
  const auto directory = TransactedContents("the system directory", KDBSystemDirectoryPageNo, ptFileSystemDirectory);
  if (!directory) return;
  // A remainder is only reported: the decoded entries are still checked below.
  if (directory->size() % KDBSystemDirectoryItemSize != 0)
    Problem("The system directory's ", directory->size(), " bytes are not a whole number of ",
            KDBSystemDirectoryItemSize, "-byte entries.");
  // -1 means "not listed yet". The first entry of each type wins, and any later one is named as a
  // second file.
  int32_t sessionsPageNo = -1;
  int32_t tablesPageNo = -1;
  for (const TKDBSystemDirectoryListItem& item : KDBDecodeSystemDirectory(*directory)) {
    // The pointer picks which start page an entry fills, so unknown, duplicate and first entries
    // share one test.
    int32_t* known = item.FileID == dbftActiveSessionsList ? &sessionsPageNo
                     : item.FileID == dbftTablesList      ? &tablesPageNo
                                                          : nullptr;
    if (!known)
      Problem("The system directory lists a file of unknown type ", static_cast<int>(item.FileID), " at page ",
              item.FirstPageNo, ".");
    else if (*known != -1)
      Problem("The system directory lists a second file of type ", static_cast<int>(item.FileID), " at page ",
              item.FirstPageNo, ".");
    else
      *known = item.FirstPageNo;
  }
  // 0 stands for "slot count unknown". CheckTableFiles then skips the locks file size comparison.
  int32_t maxSessionCount = 0;
  if (sessionsPageNo == -1) {
    Problem("The system directory does not list the session slots file.");
    FAllFilesWalked = false;
  } else if (const auto size = CheckDirectFile("the session slots file", sessionsPageNo, ptActiveSessionList)) {
    // WalkFile has already turned away negative sizes, so only 0 reaches this message. It is still
    // stored, and that again switches off the locks size check.
    if (*size < 1) Problem("The session slots file has no slot.");
    maxSessionCount = *size;
    FSessionSlots = maxSessionCount;
  }
  if (tablesPageNo == -1) {
    Problem("The system directory does not list the table list.");
    FAllFilesWalked = false;
  } else {
    CheckTableList(tablesPageNo, maxSessionCount);
  }
}

// Tests run from cheapest to costliest: range against the header, presence in the truncated file,
// free-space map pages, ownership, the read, then signature and type. Any false ends the caller's
// walk. A page marked free is only reported, and the walk goes on. FUsage is indexed only after
// pageNo < FPageCount is known, and -1 (unknown) is not reported.
bool TKDBDatabaseChecker::CheckChainPage(const std::string& name, int32_t pageNo, uint16_t pageType,
                                         std::vector<uint8_t>& page) {
  if (pageNo < 0 || pageNo >= FTotalPageCount) {
    Problem(name, " links to page ", pageNo, ", which is outside the file.");
    return false;
  }
  if (pageNo >= FPageCount) {
    Problem(name, ": its page ", pageNo, " is missing from the truncated file.");
    return false;
  }
  if (FMaps.IsSystemPage(pageNo)) {
    Problem(name, " links to page ", pageNo, ", which is a free-space map page.");
    return false;
  }
  // Done before the read. A page this file already claimed is a cycle, and a page another file
  // claimed is shared. Either way the walk stops, so no chain can be followed forever.
  if (const auto owner = FOwners.find(pageNo); owner != FOwners.end()) {
    if (owner->second == name)
      Problem(name, ": its page chain loops back to page ", pageNo, ".");
    else
      Problem("Page ", pageNo, " belongs both to ", owner->second, " and to ", name, ".");
    return false;
  }
  if (!ReadPage(pageNo, page)) {
    Problem(name, ": its page ", pageNo, " cannot be read.");
    return false;
  }
  const TKDBDiskPageHeader header = KDBDecodePageHeader(page.data());
  // The signature and the type must both match. A page without the signature is still reported
  // with whatever type its header bytes decode to.
  if (!std::equal(page.begin(), page.begin() + 4, "KDBP") || header.PageType != pageType) {
    Problem("Page ", pageNo, " of ", name, " has the page type ", header.PageType, " instead of ", pageType, " (",
            PageTypeName(pageType), ").");
    return false;
  }
  if (FUsage[static_cast<size_t>(pageNo)] == 0) Problem("Page ", pageNo, " of ", name, " is marked free.");
  return true;
}

// Follows NextPageNo from the start page until -1. Each page is claimed in FOwners as it is
// walked, and the file's lengths come from the internal header on its first page. The chain is
// then measured against the pages Size needs. Too few pages gives nullopt, since the contents
// cannot be read whole. Too many is only reported.
std::optional<TKDBDatabaseChecker::TKDBWalkedFile> TKDBDatabaseChecker::WalkFile(const std::string& name,
                                                                                 int32_t startPageNo,
                                                                                 uint16_t pageType) {
  if (startPageNo == -1) {
    Problem(name, " is missing: it has no start page.");
    return Unwalked();
  }
  TKDBWalkedFile file{name, {}};
  std::vector<uint8_t> page;
  // The update decodes the next link from the page that CheckChainPage has just read into page.
  for (int32_t pageNo = startPageNo; pageNo != -1; pageNo = KDBDecodePageHeader(page.data()).NextPageNo) {
    if (!CheckChainPage(name, pageNo, pageType, page)) return Unwalked();
    // Claimed before the next link is followed, so a link back to any earlier page of this chain
    // is caught as a loop.
    FOwners[pageNo] = name;
    file.Pages.push_back(pageNo);
    // Only the first page carries the internal file header.
    if (file.Pages.size() > 1) continue;
    const TKDBInternalFileHeader header = KDBDecodeInternalFileHeader(page.data() + KDBDiskPageHeaderSize);
    file.HeaderLength = header.HeaderLength;
    file.Size = header.Size;
    file.UncompressedSize = header.UncompressedSize;
    file.Algorithm = header.Algorithm;
  }
  if (file.HeaderLength != KDBInternalFileHeaderSize)
    Problem(name, ": its header length is ", file.HeaderLength, " instead of ", KDBInternalFileHeaderSize, ".");
  if (file.Size < 0) {
    Problem(name, " has a negative size (", file.Size, ").");
    return Unwalked();
  }
  const int32_t needed = KDBPagesForSize(file.Size, LPageManager.GetPageDataSize());
  const auto held = static_cast<int32_t>(file.Pages.size());
  if (held < needed)
    Problem(name, " needs ", needed, " pages for its ", file.Size, " bytes, but its chain has only ", held, ".");
  else if (held > needed)
    Problem(name, ": its chain has ", held, " pages, but its ", file.Size, " bytes need only ", needed, ".");
  // Extra pages still leave the needed prefix whole, so only a short chain ends the walk here.
  if (held < needed) return Unwalked();
  return file;
}

// Joins the data areas of the chain. The first page skips the page header and the internal file
// header; later pages skip only the page header. With the test's 512-byte pages, whose first-page
// data starts at byte 50, the first page gives at most 462 bytes.
std::vector<uint8_t> TKDBDatabaseChecker::StoredBytes(const TKDBWalkedFile& file) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(file.Size));
  std::vector<uint8_t> page;
  size_t offset = KDBDiskPageHeaderSize + KDBInternalFileHeaderSize;
  for (int32_t pageNo : file.Pages) {
    // Stops once Size bytes are gathered or a page cannot be read. In the second case the result
    // is shorter than Size, and the decompression below then fails and says so.
    if (bytes.size() >= static_cast<size_t>(file.Size) || !ReadPage(pageNo, page)) break;
    // The last page gives only what is still missing of Size.
    const size_t part = std::min(page.size() - offset, static_cast<size_t>(file.Size) - bytes.size());
    bytes.insert(bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(offset),
                 page.begin() + static_cast<std::ptrdiff_t>(offset + part));
    offset = KDBDiskPageHeaderSize;
  }
  return bytes;
}

// Uncompressed files are handed back as stored. Compressed ones are decompressed into a buffer of
// exactly UncompressedSize bytes. A failure at any step marks the walk incomplete, since the
// file's contents, and so what it refers to, stay unknown.
std::optional<std::vector<uint8_t>> TKDBDatabaseChecker::TransactedContents(const std::string& name,
                                                                            int32_t startPageNo, uint16_t pageType) {
  const auto file = WalkFile(name, startPageNo, pageType);
  if (!file) return std::nullopt;
  std::vector<uint8_t> stored = StoredBytes(*file);
  if (file->Algorithm == acaNone) {
    // A size mismatch in an uncompressed file is only reported. The stored bytes are still
    // returned.
    if (file->UncompressedSize != file->Size)
      Problem(name, " is not compressed, but its uncompressed size ", file->UncompressedSize,
              " differs from its size ", file->Size, ".");
    return stored;
  }
  if (file->Algorithm > acaPPM) {
    Problem(name, " names the unknown compression algorithm ", static_cast<int>(file->Algorithm), ".");
    return Unwalked();
  }
  // Bounded before the buffer is allocated, so a damaged header cannot ask for an enormous
  // allocation.
  if (file->UncompressedSize < 0 || file->UncompressedSize > KDBMaxCheckedUncompressedSize) {
    Problem(name, " has an impossible uncompressed size (", file->UncompressedSize, ").");
    return Unwalked();
  }
  std::vector<uint8_t> plain(static_cast<size_t>(file->UncompressedSize));
  // Anything but exactly UncompressedSize bytes counts as damage. The test overwrites three bytes
  // of a zlib stream to get this message.
  if (KDBDecompressBuffer(static_cast<TKDBCompressionAlgorithm>(file->Algorithm), stored.data(), stored.size(),
                          plain.data(), plain.size()) != file->UncompressedSize) {
    Problem(name, ": its ", AlgorithmName(file->Algorithm), " compressed contents do not decompress to ",
            file->UncompressedSize, " bytes.");
    return Unwalked();
  }
  return plain;
}

// Direct files carry no compression to undo. Only the chain is walked, and the header's Size is
// returned.
std::optional<int32_t> TKDBDatabaseChecker::CheckDirectFile(const std::string& name, int32_t startPageNo,
                                                            uint16_t pageType) {
  const auto file = WalkFile(name, startPageNo, pageType);
  if (!file) return std::nullopt;
  return file->Size;
}

// Every entry's files are checked even when its name is empty or repeated, so damage in one entry
// does not hide the others.
void TKDBDatabaseChecker::CheckTableList(int32_t startPageNo, int32_t maxSessionCount) {
  const auto contents = TransactedContents("the table list", startPageNo, ptTableList);
  if (!contents) return;
  if (contents->size() % KDBTableListItemSize != 0)
    Problem("The table list's ", contents->size(), " bytes are not a whole number of ", KDBTableListItemSize,
            "-byte entries.");
  const std::vector<TKDBTableListItem> tables = KDBDecodeTableList(*contents);
  for (size_t i = 0; i < tables.size(); ++i) {
    const TKDBTableListItem& table = tables[i];
    if (table.TableName.empty()) Problem("Entry ", i + 1, " of the table list has an empty table name.");
    // Each entry is compared with all the earlier ones, so a name that appears three times is
    // reported twice for its third copy. The test shows names that differ only in case, 'EAn' and
    // 'EAN', counting as the same.
    for (size_t j = 0; j < i; ++j)
      if (KDBSameTableName(tables[j].TableName, table.TableName))
        Problem("The table list holds the table name '", table.TableName, "' twice.");
    CheckTableFiles(table.TableName, table.MetaDataFilePageNo, table.MostUpdatedFilePageNo, table.LocksFilePageNo,
                    maxSessionCount);
  }
}

// Metadata and most-updated files are decompressed only to prove they can be; their contents are
// dropped. A locks file must hold KDBTableLocksBytesPerSession bytes per slot: the test's 20 slots
// need 240 bytes.
void TKDBDatabaseChecker::CheckTableFiles(const std::string& table, int32_t metaDataPageNo, int32_t mostUpdatedPageNo,
                                          int32_t locksPageNo, int32_t maxSessionCount) {
  const std::string of = " of table '" + table + "'";
  TransactedContents("the metadata file" + of, metaDataPageNo, ptTableMetaData);
  TransactedContents("the most-updated file" + of, mostUpdatedPageNo, ptTableMostUpdated);
  const auto size = CheckDirectFile("the locks file" + of, locksPageNo, ptTableLocks);
  // The product is taken in 64 bits, so a damaged, very large slot count cannot overflow.
  const int64_t expected = static_cast<int64_t>(KDBTableLocksBytesPerSession) * maxSessionCount;
  if (size && maxSessionCount > 0 && *size != expected)
    Problem("The locks file", of, " has ", *size, " bytes, but ", maxSessionCount, " connections need ", expected,
            ".");
}

// Skipped unless every chain was followed, since the pages of a chain cut short would otherwise
// look unclaimed.
void TKDBDatabaseChecker::CheckUnclaimedPages() {
  if (!FAllFilesWalked) return;
  for (const auto& [pageNo, pageType] : FInternalFilePages)
    if (!FOwners.contains(pageNo))
      Problem("Page ", pageNo, " is in use with the page type ", pageType, " (", PageTypeName(pageType),
              ") but belongs to no file.");
}

// The pages the tables claim against the maps and the internal files; then, when every table was
// followed to its end, the table pages in use that no table claims.
void TKDBDatabaseChecker::CheckTablePages() {
  // Without claims from a table checker, table pages are left alone.
  if (!LTablePages) return;
  for (const auto& [pageNo, owner] : LTablePages->Owners) {
    if (const auto file = FOwners.find(pageNo); file != FOwners.end())
      Problem("Page ", pageNo, " belongs both to ", file->second, " and to ", owner, ".");
    else if (pageNo < FPageCount && FUsage[static_cast<size_t>(pageNo)] == 0)
      Problem("Page ", pageNo, " of ", owner, " is marked free.");
  }
  // Unclaimed table pages mean something only when both the tables and the internal files were
  // followed to their ends.
  if (!LTablePages->Complete || !FAllFilesWalked) return;
  // Pages that some slot's transaction holds are listed apart instead of being reported as
  // problems.
  const std::set<int32_t> transactionPages = LPageManager.PagesTakenByTransactions(FSessionSlots);
  for (const auto& [pageNo, pageType] : FTableDataPages) {
    if (LTablePages->Owners.contains(pageNo)) continue;
    if (transactionPages.contains(pageNo)) FReport.TransactionPages.push_back(pageNo);
    else
      Problem("Page ", pageNo, " is in use with the page type ", pageType, " (", PageTypeName(pageType),
              ") but belongs to no table.");
  }
}

// A blank page counts as lost space only when every claim is known and none names it. If it is
// claimed, or the claims are incomplete, it is a problem. The stored text completes the sentence
// "is in use but …".
void TKDBDatabaseChecker::SortOutBlankPages() {
  const bool allClaimsKnown = FAllFilesWalked && LTablePages && LTablePages->Complete;
  for (const auto& [pageNo, what] : FBlankPages) {
    const bool claimed = FOwners.contains(pageNo) || (LTablePages && LTablePages->Owners.contains(pageNo));
    if (allClaimsKnown && !claimed) FReport.LostPages.push_back(pageNo);
    else Problem("Page ", pageNo, " is in use but ", what);
  }
}
