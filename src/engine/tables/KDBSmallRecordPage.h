#pragma once
// One record page of a table: fixed-size slots for the disk images of rows.
//
// Data area, with R = MaxRecordsOnPage and S = RecordBufferSize:
//   0          B = ceil(R / 8)  slot bitmap (KDBBits.h): bit i is 1 when slot i holds a row
//   B + i * S  S                slot i: the disk image of the row
// A row's record ID is (page number, slot). Freeing a slot clears its bit only; the slot's
// bytes stay until a later row takes the slot.

#include <cstdint>

#include "engine/disk/KDBPage.h"
#include "engine/disk/KDBPageItemID.h"

// The most slots of S bytes whose bitmap and slots fit in a data area of PageDataSize bytes
// (one byte of it kept back); 20174 when not even one row fits.
int32_t KDBMaxRecordsOnPage(int32_t pageDataSize, int32_t recordBufferSize);

class TKDBSmallRecordPage : public TKDBPageController {
 public:
  // 20140 when R slots of S bytes and their bitmap do not fit in the page's data area.
  TKDBSmallRecordPage(TKDBPage* page, int32_t maxRecordsOnPage, int32_t recordBufferSize);

  // Copies the image into the lowest free slot and answers its record ID (20141 when the page
  // is full). The page is marked dirty by every change.
  TKDBPageItemID AddRecord(const uint8_t* image);
  // False when the slot holds no row.
  bool UpdateRecord(const uint8_t* image, TKDBPageItemID recordID);
  bool DeleteRecord(TKDBPageItemID recordID);
  bool GetRecordBuffer(TKDBPageItemID recordID, uint8_t* image) const;

  int32_t GetRecordCount() const;
  // The first / last row of the page (20143 / 20144 on a page without rows).
  TKDBPageItemID GetFirstRecordID() const;
  TKDBPageItemID GetLastRecordID() const;
  // Moves RecordID to the next / previous row of the page; false at the page's end / start.
  bool GetNextRecordID(TKDBPageItemID& recordID) const;
  bool GetPriorRecordID(TKDBPageItemID& recordID) const;
  // The RecNoOnPage-th row counting from 0 (20146 beyond the last).
  TKDBPageItemID GetRecordID(int32_t recNoOnPage) const;
  // The number of rows before the slot.
  int32_t GetRecNoOnPage(TKDBPageItemID recordID) const;

  int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }

 private:
  bool IsUsed(int32_t slot) const;
  void SetUsed(int32_t slot, bool used) const;
  uint8_t* Slot(int32_t slot) const { return PageData() + FRecordDataOffset + slot * FRecordBufferSize; }
  // The slot of a record ID of this page that holds a row; -1 otherwise.
  int32_t UsedSlot(TKDBPageItemID recordID) const;
  TKDBPageItemID RecordID(int32_t slot) const { return {PageNo(), static_cast<uint16_t>(slot)}; }

  int32_t FRecordBufferSize;
  int32_t FMaxRecordsOnPage;
  int32_t FRecordDataOffset;
};
