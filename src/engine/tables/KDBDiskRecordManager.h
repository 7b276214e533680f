#pragma once
// The rows of a table in a database file: fixed slots of record pages (KDBSmallRecordPage.h),
// found through the table's record page index. Physical order is record pages by ascending page
// number, slots by ascending number; record numbers count in that order.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/btree/KDBBTreeRecordPageIndex.h"
#include "engine/disk/KDBPageGuard.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/tables/KDBRecordBitmap.h"
#include "engine/tables/KDBRecordManager.h"
#include "engine/tables/KDBSmallRecordPage.h"

class TKDBStream;

class TKDBDiskRecordManager : public TKDBBaseRecordManager, public TKDBPhysicalOrder {
 public:
  TKDBDiskRecordManager(TKDBPageManager& pageManager, const TKDBFieldDefs& fieldDefs, int32_t tableID);

  // Sizes the slots from the row's disk image (20174 when no row fits in a page).
  void Init(int32_t recordBufferSize, int32_t diskRecordBufferSize);
  // A new record page index, or the one named by its root page (the table's metadata keeps it).
  void CreateRecordPageIndex(int32_t sessionID) { FRecordPageIndex.CreateIndex(sessionID); }
  void OpenRecordPageIndex(int32_t rootPageNo) { FRecordPageIndex.OpenIndex(rootPageNo); }
  int32_t RecordPageIndexRoot() const { return FRecordPageIndex.RootPageNo(); }
  // The manager's part of the table metadata: the record page index's root page (int32).
  void LoadMetadata(TKDBStream& stream);
  void SaveMetadata(TKDBStream& stream) const;
  // The table state and the row count (its low 32 bits, sign-extended when loaded) at Offset of
  // the most-updated data; Offset moves past them. 20164 when the data is too short.
  void SaveMostUpdated(std::vector<uint8_t>& buffer, int32_t& offset) const;
  void LoadMostUpdated(const std::vector<uint8_t>& buffer, int32_t& offset);
  // Empties the table and drops its record page index.
  void Delete(int32_t sessionID);

  void Empty(int32_t sessionID) override;
  bool AddRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID& recordID) override;
  bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, TKDBPageItemID recordID) override;
  bool DeleteRecord(int32_t sessionID, TKDBPageItemID recordID) override;
  void GetRecordBuffer(int32_t sessionID, TKDBNavigationInfo& navigationInfo) override;
  int64_t GetApproximateRecNo(int32_t, TKDBPageItemID) override { return FRecordCount / 2; }

  // The row with the 1-based record number, and the record number of a row.
  TKDBPageItemID SetRecNo(int32_t sessionID, int64_t recNo);
  int64_t GetRecNo(int32_t sessionID, TKDBPageItemID recordID);
  // A new record page index of every page of the file that is a record page of this table and
  // in use (pageInUse), and the row count they hold. The old index's pages are left alone: after
  // damage they cannot be trusted to name only its own pages.
  void RebuildRecordPageIndex(int32_t sessionID, int32_t pageCount, const std::function<bool(int32_t)>& pageInUse);
  // Files written before pages carried their table's ID, and repairs that must read whatever
  // there is, take every record page as valid.
  void SetAcceptAnyRecordPage(bool accept) { FAcceptAnyRecordPage = accept; }
  // Raises 20292 unless the record page index counts FRecordCount rows.
  void ValidateRecordPageIndex(int32_t sessionID) { FRecordPageIndex.Validate(sessionID, FRecordCount); }

  // Physical record numbers for record bitmaps: PageNo * R + slot, below the limit
  // (last record page + 1) * R (R without record pages).
  int64_t PhysicalRecNoLimit(int32_t sessionID);
  int64_t RecordIDToPhysicalRecNo(TKDBPageItemID recordID) const override;
  TKDBPageItemID PhysicalRecNoToRecordID(int64_t recNo) const override;
  int32_t CurrentTableState() const override { return FTableState; }

  int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }

 private:
  // The record page the row is on, for reading, or nil when the page is not a record page of
  // this table (freed, reused, damaged).
  TKDBPageGuard RecordPage(int32_t sessionID, int32_t pageNo, uint16_t pageType);
  // A page the record page index lists: 30744 when it is not a record page of this table or
  // cannot be read, for its rows would otherwise vanish without a word.
  TKDBPageGuard ListedRecordPage(int32_t sessionID, int32_t pageNo);
  bool IsValidRecordPage(const TKDBPage& page) const;
  TKDBSmallRecordPage Controller(const TKDBPageGuard& page) const {
    return TKDBSmallRecordPage(page.Page(), FMaxRecordsOnPage, FDiskRecordBufferSize);
  }
  // The first row of the first record page above PageNo (Forward), or the last row of the last
  // record page below it.
  bool RowOnNeighbourPage(int32_t sessionID, int32_t pageNo, bool forward, TKDBPageItemID& recordID);
  bool FirstRow(int32_t sessionID, TKDBPageItemID& recordID) { return RowOnNeighbourPage(sessionID, -1, true, recordID); }
  bool LastRow(int32_t sessionID, TKDBPageItemID& recordID);
  bool NextRow(int32_t sessionID, TKDBPageItemID& recordID);
  bool PriorRow(int32_t sessionID, TKDBPageItemID& recordID);
  // Reads the row into the navigation's memory image; false when its page or slot holds none.
  bool TryReadRow(int32_t sessionID, TKDBPageItemID recordID, uint16_t pageType, TKDBNavigationInfo& navigationInfo);
  int32_t PageForNewRecord(int32_t sessionID);

  TKDBPageManager* LPageManager;
  const TKDBFieldDefs* LFieldDefs;
  int32_t FTableID;
  TKDBBTreeRecordPageIndex FRecordPageIndex;
  int32_t FMaxRecordsOnPage = 0;
  int32_t FDiskRecordBufferSize = 0;
  std::vector<uint8_t> FTempDiskRecordBuffer;
  bool FAcceptAnyRecordPage = false;
  // The lowest page that may have room though the page index's first and last leaves do not
  // list it: the lowest page a row left, 0 when the table changed out of this object's sight
  // (another process, a rollback), -1 when every page from there on was found full. New rows
  // fill such pages before the table grows.
  int32_t FRoomFromPageNo = 0;
};
