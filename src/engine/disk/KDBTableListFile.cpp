/*
 * Holds the table list in memory and moves it whole to and from its transacted file as fixed-size
 * items. Load replaces the list from the file and Save writes all of it at offset 0. AddTable,
 * RemoveTable and RenameTable change only the memory copy, so a Save must follow for their changes
 * to last. Names compare without regard to ASCII case, and each lookup is a linear search of the
 * list.
 */
#include "engine/disk/KDBTableListFile.h"

#include <algorithm>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "platform/locale/AsciiCase.h"

namespace {


}  // namespace

// Only ASCII letters fold, so "Orders" and "ORDERS" name one table.
bool KDBSameTableName(const std::string& a, const std::string& b) {
  return SameTextIgnoringAsciiCase(a, b);
}

std::vector<uint8_t> KDBEncodeTableList(const std::vector<TKDBTableListItem>& items) {
  std::vector<uint8_t> bytes(items.size() * KDBTableListItemSize);
  uint8_t* p = bytes.data();
  for (const TKDBTableListItem& item : items) {
    // Byte 0 holds the name's length and the name starts at byte 1. The bytes after it up to
    // offset 256 stay zero from the vector's initialisation.
    const size_t length = std::min(item.TableName.size(), KDBMaxTableNameLength);
    p[0] = static_cast<uint8_t>(length);
    std::memcpy(p + 1, item.TableName.data(), length);
    // Four little-endian int32s follow at 256, 260, 264 and 268: table ID, metadata, most-updated,
    // then locks. This is not the order of AddTable's parameters.
    KDBPutLE(p + 256, item.TableID);
    KDBPutLE(p + 260, item.MetaDataFilePageNo);
    KDBPutLE(p + 264, item.MostUpdatedFilePageNo);
    KDBPutLE(p + 268, item.LocksFilePageNo);
    p += KDBTableListItemSize;
  }
  return bytes;
}

std::vector<TKDBTableListItem> KDBDecodeTableList(const std::vector<uint8_t>& bytes) {
  // A trailing partial item is dropped by the integer division.
  std::vector<TKDBTableListItem> items(bytes.size() / KDBTableListItemSize);
  const uint8_t* p = bytes.data();
  for (TKDBTableListItem& item : items) {
    // The length byte decides how many name bytes are read; the zero padding after them is
    // ignored.
    item.TableName.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    item.TableID = KDBGetLE<int32_t>(p + 256);
    item.MetaDataFilePageNo = KDBGetLE<int32_t>(p + 260);
    item.MostUpdatedFilePageNo = KDBGetLE<int32_t>(p + 264);
    item.LocksFilePageNo = KDBGetLE<int32_t>(p + 268);
    p += KDBTableListItemSize;
  }
  return items;
}

TKDBTableListFile::TKDBTableListFile(TKDBDiskPageManager& pageManager) : FHandle(pageManager, ptTableList) {}

int32_t TKDBTableListFile::CreateFile(int32_t sessionID) {
  // The memory list is emptied before the file is created, so a new file starts with no tables.
  FTableList.clear();
  return FHandle.CreateFile(sessionID);
}

void TKDBTableListFile::OpenFile(int32_t startPageNo) {
  // OpenFile on a handle that is already open raises instead of switching to another start page;
  // call CloseFile first.
  if (FHandle.IsOpened()) throw EKDBException(KDBErrTableListOpened);
  FHandle.OpenFile(startPageNo);
}

void TKDBTableListFile::CloseFile() {
  FHandle.CloseFile();
  // The memory list is dropped with the handle, so OpenFile and then Load are needed before any
  // lookup.
  FTableList.clear();
}

void TKDBTableListFile::Load(int32_t sessionID) {
  // Replaces the memory list, so changes made since the last Save are discarded.
  FTableList = KDBDecodeTableList(FHandle.ReadWholeFile(sessionID, true));
}

void TKDBTableListFile::Save(int32_t sessionID) {
  const std::vector<uint8_t> bytes = KDBEncodeTableList(FTableList);
  FHandle.WriteFile(sessionID, bytes.data(), 0, acaNone, static_cast<int32_t>(bytes.size()));
}

std::vector<TKDBTableListItem>::const_iterator TKDBTableListFile::Find(const std::string& tableName) const {
  return std::find_if(FTableList.begin(), FTableList.end(),
                      [&](const TKDBTableListItem& item) { return KDBSameTableName(item.TableName, tableName); });
}

void TKDBTableListFile::CheckNameLength(const std::string& tableName) {
  // The limit applies to the byte count, so a name in a multibyte encoding reaches it with fewer
  // characters.
  if (tableName.size() > KDBMaxTableNameLength)
    throw EKDBException(KDBErrTableNameTooLong, {tableName});
}

void TKDBTableListFile::AddTable(int32_t tableID, const std::string& tableName, int32_t locksFilePageNo,
                                 int32_t mostUpdatedFilePageNo, int32_t metadataFilePageNo) {
  // Both checks come before the push_back, so an AddTable that raises leaves the list unchanged.
  CheckNameLength(tableName);
  if (TableExists(tableName))
    throw EKDBException(KDBErrCreateTableExists, {tableName});
  // The brace order follows the item's fields, metadata before most-updated before locks, which is
  // the reverse of the parameter order.
  FTableList.push_back({tableName, tableID, metadataFilePageNo, mostUpdatedFilePageNo, locksFilePageNo});
}

void TKDBTableListFile::OpenTable(const std::string& tableName, int32_t& tableID, int32_t& locksFilePageNo,
                                  int32_t& mostUpdatedFilePageNo, int32_t& metadataFilePageNo) const {
  const auto found = Find(tableName);
  if (found == FTableList.end()) throw EKDBException(KDBErrOpenTableNotExists, {tableName});
  tableID = found->TableID;
  locksFilePageNo = found->LocksFilePageNo;
  mostUpdatedFilePageNo = found->MostUpdatedFilePageNo;
  metadataFilePageNo = found->MetaDataFilePageNo;
}

void TKDBTableListFile::RemoveTable(const std::string& tableName) {
  const auto found = Find(tableName);
  if (found == FTableList.end()) throw EKDBException(KDBErrRemoveTableNotExists, {tableName});
  FTableList.erase(found);
}

void TKDBTableListFile::RenameTable(const std::string& tableName, const std::string& newTableName) {
  const auto found = Find(tableName);
  if (found == FTableList.end()) throw EKDBException(KDBErrRenameTableNotExists, {tableName});
  CheckNameLength(newTableName);
  const auto taken = Find(newTableName);
  // A table renamed to its own name, or to a case variant of it, finds itself and is allowed;
  // "orders" to "Orders" only changes the stored case.
  if (taken != FTableList.end() && taken != found)
    throw EKDBException(KDBErrRenameTableExists, {newTableName});
  // The index turns the const_iterator from Find into a writable element of the list.
  FTableList[static_cast<size_t>(found - FTableList.begin())].TableName = newTableName;
}

bool TKDBTableListFile::TableExists(const std::string& tableName) const { return Find(tableName) != FTableList.end(); }

std::vector<std::string> TKDBTableListFile::GetTablesList(int32_t sessionID) {
  // Reloads from the file first, so the names are those last saved and any unsaved change in
  // memory is lost.
  Load(sessionID);
  std::vector<std::string> names;
  for (const TKDBTableListItem& item : FTableList) names.push_back(item.TableName);
  return names;
}
