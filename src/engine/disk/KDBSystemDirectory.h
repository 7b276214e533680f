#pragma once
// The system directory: the database's list of its own internal files, a transacted file of
// page type 4 whose start page is always page 2.
//
// Its content is an array of TKDBSystemDirectoryListItem (5 bytes each):
//   0  1  FileID       TKDBDBFileType
//   1  4  FirstPageNo  int32, start page of the file

#include <cstdint>
#include <vector>

#include "engine/disk/KDBInternalDBTransactedAccessFile.h"

enum TKDBDBFileType : uint8_t {
  dbftUnknown = 0,
  dbftTablesList = 1,
  dbftActiveSessionsList = 2,
};

inline constexpr int32_t KDBSystemDirectoryPageNo = 2;
inline constexpr int32_t KDBSystemDirectoryItemSize = 5;

struct TKDBSystemDirectoryListItem {
  TKDBDBFileType FileID = dbftUnknown;
  int32_t FirstPageNo = -1;
};

class TKDBSystemDirectory {
 public:
  explicit TKDBSystemDirectory(TKDBDiskPageManager& pageManager);

  // Creates the directory's file in the system session; 30392 when its start page is not 2.
  void CreateDirectory();
  // Opens the file at page 2 and reads its items.
  void LoadDirectory();
  // Writes all items, uncompressed, in the system session.
  void SaveDirectory();
  // Appends an item.
  void CreateFile(TKDBDBFileType fileType, int32_t firstPageNo);
  // The start page of the first item of that type; -1 when there is none.
  int32_t GetFileFirstPageNo(TKDBDBFileType fileType) const;

  const std::vector<TKDBSystemDirectoryListItem>& Items() const { return FFileList; }

 private:
  TKDBInternalDBTransactedAccessFile FHandle;
  std::vector<TKDBSystemDirectoryListItem> FFileList;
};

// The stored form of the items.
std::vector<uint8_t> KDBEncodeSystemDirectory(const std::vector<TKDBSystemDirectoryListItem>& items);
std::vector<TKDBSystemDirectoryListItem> KDBDecodeSystemDirectory(const std::vector<uint8_t>& bytes);
