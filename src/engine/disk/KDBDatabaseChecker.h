#pragma once
// Examines a database file without changing it and describes, in plain words, every
// inconsistency it finds: the header against the file's length, the free-space maps against
// themselves and the pages, the header of every page in use, the system directory, the session
// slots file, the table list and the page chain of every internal file, pages that two files
// claim and pages in use that no file claims.
//
// Record, BLOB and index pages are counted but not examined here; a checker that knows tables
// may hand in the pages their structures were found on, and the record, BLOB and index pages in
// use that none of them claims are then named too.
//
// Nothing in the file is trusted: sizes, counts and links are checked before they are used, so
// a damaged file yields a report, never a crash or an endless walk.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/disk/KDBDatabaseFreeSpaceManager.h"
#include "engine/disk/KDBDiskPageManager.h"

// Pages claimed by the tables' own structures (record, BLOB and index pages), each with the
// structure it belongs to. Complete when every table could be followed to its end: only then
// does a page no table claims mean anything.
struct TKDBClaimedPages {
  std::map<int32_t, std::string> Owners;
  bool Complete = false;
};

struct TKDBCheckReport {
  std::vector<std::string> Problems;
  int32_t PagesInFile = 0;     // whole pages the file holds
  int32_t UsedPages = 0;       // pages marked in use, PFS and EAM pages included
  int32_t FreePages = 0;
  int32_t TableDataPages = 0;  // record, BLOB and index pages in use
  // Pages marked in use that hold no page and that nothing refers to: what a process took from
  // the free-space maps for changes it never committed (it was killed first). Space lost, no
  // data; named only when every file and table could be followed (else they are problems).
  std::vector<int32_t> LostPages;
  // Pages in use that no table claims but that a transaction has taken: one still running in
  // another process writes there, or a dead one left them and the next opener gives them back.
  std::vector<int32_t> TransactionPages;

  bool Sound() const { return Problems.empty(); }
};

// What is wrong with a page of an enciphered file that was read but did not decipher (result
// pirBadCRC, pirBadMAC, pirCipherUnavailable or pirPlainPage; page is the image as read).
std::string KDBUndecipheredPageProblem(int32_t pageNo, TKDBPageImageResult result, const uint8_t* page);
// Whether a page image read is not the page as the engine wrote it (it does not decipher, or
// is plain where it must be enciphered).
inline bool KDBPageDoesNotDecipher(TKDBPageImageResult result) {
  return result == pirBadCRC || result == pirBadMAC || result == pirCipherUnavailable || result == pirPlainPage;
}

class TKDBDatabaseChecker {
 public:
  // The page manager has the file open (read-only is enough). TablePages, when given, must
  // outlive the checker.
  explicit TKDBDatabaseChecker(TKDBDiskPageManager& pageManager, const TKDBClaimedPages* tablePages = nullptr);

  TKDBCheckReport Run();

 private:
  // An internal file found by walking its chain.
  struct TKDBWalkedFile {
    std::string Name;
    std::vector<int32_t> Pages;
    int32_t HeaderLength = 0;
    int32_t Size = 0;
    int32_t UncompressedSize = 0;
    uint8_t Algorithm = 0;
  };

  // The header and the maps.
  void CheckHeader();
  void ReadFreeSpaceMaps();
  void ReadPFSPage(int32_t index);
  void CheckEAMPage(int32_t index);
  void CheckUsedPages();

  // The internal files.
  void CheckSystemFiles();
  std::optional<TKDBWalkedFile> WalkFile(const std::string& name, int32_t startPageNo, uint16_t pageType);
  bool CheckChainPage(const std::string& name, int32_t pageNo, uint16_t pageType, std::vector<uint8_t>& page);
  // The stored bytes of a walked file (no more than its chain holds).
  std::vector<uint8_t> StoredBytes(const TKDBWalkedFile& file);
  // The uncompressed contents of a transacted file; nullopt (and a problem) when they cannot be
  // had.
  std::optional<std::vector<uint8_t>> TransactedContents(const std::string& name, int32_t startPageNo,
                                                          uint16_t pageType);
  std::optional<int32_t> CheckDirectFile(const std::string& name, int32_t startPageNo, uint16_t pageType);
  void CheckTableList(int32_t startPageNo, int32_t maxSessionCount);
  void CheckTableFiles(const std::string& table, int32_t metaDataPageNo, int32_t mostUpdatedPageNo,
                       int32_t locksPageNo, int32_t maxSessionCount);
  void CheckUnclaimedPages();
  void CheckTablePages();
  // Blank pages nothing claims are lost space; a blank page something claims is a problem.
  void SortOutBlankPages();
  // Notes that a file could not be followed to its end; answers "nothing".
  std::nullopt_t Unwalked() {
    FAllFilesWalked = false;
    return std::nullopt;
  }

  // Reads a whole page straight from the file, deciphered; false when the file ends before it. A
  // page that does not decipher is named once and handed out as it came.
  bool ReadPage(int32_t pageNo, std::vector<uint8_t>& buffer);
  bool IsUsed(int32_t pageNo) const;
  template <typename... TParts>
  void Problem(const TParts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    std::string problem = text.str();
    if (!problem.empty() && problem[0] >= 'a' && problem[0] <= 'z') problem[0] = static_cast<char>(problem[0] - 32);
    FReport.Problems.push_back(std::move(problem));
  }

  TKDBDiskPageManager& LPageManager;
  TKDBDatabaseFreeSpaceManager FMaps;
  TKDBCheckReport FReport;
  int32_t FTotalPageCount = 0;
  // Pages both counted by the header and present in the file.
  int32_t FPageCount = 0;
  // Per page below FPageCount: 1 in use, 0 free, -1 unknown (its PFS page is damaged).
  std::vector<int8_t> FUsage;
  // Which file each page of an internal file belongs to.
  std::map<int32_t, std::string> FOwners;
  // The pages in use whose type is that of an internal file, with their types.
  std::map<int32_t, uint16_t> FInternalFilePages;
  // The pages in use with the type of a record, BLOB or index page, with their types.
  std::map<int32_t, uint16_t> FTableDataPages;
  // The pages in use that hold no page (no signature, a removed stamp, no known type), each with
  // what is wrong with it.
  std::map<int32_t, std::string> FBlankPages;
  int32_t FSessionSlots = 0;
  // The pages already named for not deciphering.
  std::set<int32_t> FUndecipheredPages;
  const TKDBClaimedPages* LTablePages;
  // Whether every internal file could be followed to its end; only then do unclaimed pages mean
  // anything.
  bool FAllFilesWalked = true;
};
