#pragma once
// The list of the database's tables: a transacted file of page type 6 holding one
// TKDBTableListItem per table, in creation order (272 bytes each):
//
//   0    256  TableName              a length byte and up to 255 bytes of UTF-8 text
//   256  4    TableID                int32 object ID
//   260  4    MetaDataFilePageNo     start pages of the table's three internal files
//   264  4    MostUpdatedFilePageNo
//   268  4    LocksFilePageNo
//
// Names compare after converting both to upper case by ASCII letters only; every other
// character must match exactly.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/disk/KDBInternalDBTransactedAccessFile.h"

inline constexpr int32_t KDBTableListItemSize = 272;
inline constexpr size_t KDBMaxTableNameLength = 255;

struct TKDBTableListItem {
  std::string TableName;
  int32_t TableID = -1;
  int32_t MetaDataFilePageNo = -1;
  int32_t MostUpdatedFilePageNo = -1;
  int32_t LocksFilePageNo = -1;
};

std::vector<uint8_t> KDBEncodeTableList(const std::vector<TKDBTableListItem>& items);
// Whole items only; a trailing partial item is ignored.
std::vector<TKDBTableListItem> KDBDecodeTableList(const std::vector<uint8_t>& bytes);
// Whether two table names are the same name.
bool KDBSameTableName(const std::string& a, const std::string& b);

class TKDBTableListFile {
 public:
  explicit TKDBTableListFile(TKDBDiskPageManager& pageManager);

  // Creates the file in the session and answers its start page.
  int32_t CreateFile(int32_t sessionID);
  // 30393 when a file is already open.
  void OpenFile(int32_t startPageNo);
  void CloseFile();
  bool IsOpened() const { return FHandle.IsOpened(); }
  int32_t StartPageNo() const { return FHandle.StartPageNo(); }

  // Reads the items as the session sees them / writes them all, uncompressed.
  void Load(int32_t sessionID);
  void Save(int32_t sessionID);

  // Changes to the items in memory. 30395 when the name is taken, 30396 / 30405 / 30397 when the
  // table is not in the list, 30713 for a name longer than 255 bytes, 30714 when a table is
  // renamed to the name of another one.
  void AddTable(int32_t tableID, const std::string& tableName, int32_t locksFilePageNo, int32_t mostUpdatedFilePageNo,
                int32_t metadataFilePageNo);
  void OpenTable(const std::string& tableName, int32_t& tableID, int32_t& locksFilePageNo,
                 int32_t& mostUpdatedFilePageNo, int32_t& metadataFilePageNo) const;
  void RemoveTable(const std::string& tableName);
  void RenameTable(const std::string& tableName, const std::string& newTableName);
  bool TableExists(const std::string& tableName) const;
  // Reloads, then the names in stored order.
  std::vector<std::string> GetTablesList(int32_t sessionID);

  const std::vector<TKDBTableListItem>& Items() const { return FTableList; }

 private:
  // The item of that name, or end.
  std::vector<TKDBTableListItem>::const_iterator Find(const std::string& tableName) const;
  static void CheckNameLength(const std::string& tableName);

  TKDBInternalDBTransactedAccessFile FHandle;
  std::vector<TKDBTableListItem> FTableList;
};
