#pragma once
// Examines the tables of a database file without changing it and describes, in plain words,
// every inconsistency it finds. For every table of the table list:
//
//   record pages       listed by the record page index: type 10, owned by the table, a slot
//                      bitmap with no bit beyond the page's slots and as many rows as the index
//                      counts; all of them together as many rows as the most-updated file says
//   indexes            a sound B-tree (pages, levels, links, keys in order); every entry points
//                      at a row whose key it holds, every row is in every index exactly once
//   BLOB values        every locator leads to a small item or a whole large chain whose page
//                      list is complete, and the stored bytes read back with right checksums;
//                      the BLOB page index counts the bytes on each shared BLOB page
//
// The pages each table's structures were found on are handed out, so that the file checker
// can name the record, BLOB and index pages in use that no table claims.
//
// Nothing in the file is trusted: every page is read straight from the file and every count,
// size and link is checked before it is followed, so a damaged file yields problems, never a
// crash or an endless walk. Only a B-tree already found sound in its shape is handed to the
// tree's own ordering checks.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/btree/KDBRecordKeyRef.h"
#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBPageItemID.h"
#include "engine/disk/KDBTableListFile.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"
#include "engine/tables/KDBSmallBlobPage.h"

class TKDBDiskPageManager;

// What was found of one table.
struct TKDBCheckedIndex {
  std::string Name;
  std::string Columns;  // "EAN, Název DESC"
  bool Unique = false;
  bool Primary = false;
  int32_t Pages = 0;
  bool OutOfOrder = false;  // its entries do not follow the order of their keys: rebuild it
};

struct TKDBCheckedTable {
  std::string Name;
  int32_t TableID = -1;
  bool DefinitionsRead = false;
  int64_t RowCount = -1;  // as the most-updated file gives it; -1 when it cannot be read
  std::vector<TKDBCheckedIndex> Indexes;
  int32_t RecordPages = 0;
  int32_t RecordPageIndexPages = 0;
  int32_t BlobPages = 0;
  int32_t BlobPageIndexPages = 0;
  int32_t FilePages = 0;  // its metadata, most-updated and locks files
};

struct TKDBTableCheckReport {
  std::vector<std::string> Problems;
  std::vector<TKDBCheckedTable> Tables;
  TKDBClaimedPages ClaimedPages;

  bool Sound() const { return Problems.empty(); }
};

class TKDBTableChecker : private TKDBKeyRecordSource {
 public:
  // The page manager has the file open (read-only is enough).
  explicit TKDBTableChecker(TKDBDiskPageManager& pageManager);
  ~TKDBTableChecker() override;

  TKDBTableCheckReport Run();

 private:
  // A leaf entry of a B-tree as read from its page.
  struct TTreeEntry {
    std::vector<uint8_t> Key;
    std::vector<uint8_t> Reference;
  };
  // A B-tree followed from its root: its pages and its leaf entries in key order. Sound when
  // its shape held everywhere (then the tree's own checks may run on it).
  struct TWalkedTree {
    std::vector<int32_t> Pages;
    std::vector<TTreeEntry> Entries;
    bool Sound = true;
  };
  // A shared BLOB page: its items by number, each with its header and data offset.
  struct TSmallBlobItem {
    TKDBBlobHeader Header;
    int32_t Offset = 0;
  };
  struct TSmallBlobPage {
    bool Readable = false;
    std::vector<uint8_t> Page;
    std::map<int16_t, TSmallBlobItem> Items;
    int64_t UsedBytes = 0;  // headers and stored bytes of all items
  };
  struct TRecordIDLess {
    bool operator()(const TKDBPageItemID& a, const TKDBPageItemID& b) const {
      return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.PageItemNo < b.PageItemNo;
    }
  };
  // The table being examined.
  struct TTable {
    TKDBTableListItem Item;
    TKDBCheckedTable* Summary = nullptr;
    TKDBFieldDefs Fields;
    TKDBIndexDefs Indexes;
    int32_t RecordPageIndexRoot = -1;
    int32_t BlobPageIndexRoot = -1;
    int32_t MaxRecordsOnPage = 0;
    std::map<TKDBPageItemID, std::vector<uint8_t>, TRecordIDLess> Rows;  // memory images by record ID
    std::map<int32_t, TSmallBlobPage> SmallBlobPages;
    std::map<int32_t, std::set<int16_t>> UsedSmallItems;
    bool AllRowsRead = true;  // every record page listed could be read
    int32_t ProblemCount = 0;
  };

  void CheckTable(const TKDBTableListItem& item);
  bool LoadDefinitions(TTable& table);
  void LoadRowCount(TTable& table);
  int32_t InternalFilePages(int32_t startPageNo, uint16_t pageType);

  // Rows.
  void CheckRecordPages(TTable& table);
  void CheckRecordPage(TTable& table, int32_t pageNo, int32_t listedRows);

  // Indexes (KDBTableCheckerIndexes.cpp).
  void CheckIndexes(TTable& table);
  void CheckIndex(TTable& table, const TKDBIndexDef& indexDef, TKDBCheckedIndex& summary);
  bool EntriesInOrder(TTable& table, const std::string& owner, TKDBRecordKeyRef& keyRef, const TWalkedTree& tree);
  void CheckIndexEntries(TTable& table, const std::string& owner, const TKDBIndexDef& indexDef,
                         TKDBRecordKeyRef& keyRef, const TWalkedTree& tree);
  // Follows a B-tree from its root, claiming every page found for Owner; a tree of sound shape
  // then goes through the tree's own ordering checks.
  TWalkedTree WalkTree(TTable& table, const std::string& owner, int32_t rootPageNo, TKDBBTreeKeyRef& keyRef);
  void WalkTreePage(TTable& table, const std::string& owner, int32_t pageNo, const TKDBBTreeKeyRef& keyRef,
                    int32_t depth, int32_t& leafDepth, TWalkedTree& tree);

  // BLOB values (KDBTableCheckerBlobs.cpp).
  void CheckBlobs(TTable& table);
  void CheckBlob(TTable& table, TKDBPageItemID recordID, const uint8_t* row, int32_t fieldNo);
  // The stored bytes of the value the locator names; false (with the problem named) when they
  // cannot be had.
  bool ReadSmallBlob(TTable& table, const std::string& what, TKDBPageItemID locator, TKDBBlobHeader& header,
                     std::vector<uint8_t>& bytes);
  bool ReadLargeBlob(TTable& table, const std::string& what, int32_t firstPageNo, TKDBBlobHeader& header,
                     std::vector<uint8_t>& bytes);
  bool LooksLikeLargeBlob(int32_t pageNo);
  TSmallBlobPage& SmallBlobPage(TTable& table, int32_t pageNo);
  void CheckBlobValue(TTable& table, const std::string& what, const TKDBFieldDef& field, const TKDBBlobHeader& header,
                      const std::vector<uint8_t>& bytes);
  void CheckBlobPageIndex(TTable& table);

  // Reads a whole page straight from the file, deciphered; false when it is outside the file. A
  // page that does not decipher is named once and handed out as it came.
  bool ReadPage(int32_t pageNo, std::vector<uint8_t>& page);
  // Reads a page of the type into Page and claims it for Owner; false (with the problem named)
  // when it is not one or another structure has it already.
  bool ClaimPage(TTable& table, const std::string& owner, int32_t pageNo, uint16_t pageType,
                 std::vector<uint8_t>& page);
  int32_t PageDataSize() const;

  template <typename... TParts>
  void Problem(TTable& table, const TParts&... parts) {
    if (++table.ProblemCount > KDBMaxProblemsPerTable) return;
    std::ostringstream text;
    (text << ... << parts);
    std::string problem = text.str();
    if (!problem.empty() && problem[0] >= 'a' && problem[0] <= 'z') problem[0] = static_cast<char>(problem[0] - 32);
    FReport.Problems.push_back(std::move(problem));
  }
  static constexpr int32_t KDBMaxProblemsPerTable = 50;
  static std::string Of(const TTable& table) { return " of table '" + table.Item.TableName + "'"; }
  static std::string RowName(TKDBPageItemID recordID);

  // The rows the index being checked reads for its full-key comparisons.
  const TKDBFieldDefs* KeyFieldDefs() const override;
  bool ReadRecordForKey(int32_t sessionID, const TKDBPageItemID& recordID, uint8_t* recordBuffer) override;

  TKDBDiskPageManager& LPageManager;
  TKDBTableCheckReport FReport;
  int32_t FPageCount = 0;  // pages both counted by the header and present in the file
  TTable* FCurrent = nullptr;
  // The pages already named for not deciphering.
  std::set<int32_t> FUndecipheredPages;
};
