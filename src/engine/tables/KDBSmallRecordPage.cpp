/*
 * Keeps fixed-size records in slots of one page. A bitmap at the start of the data has one bit per
 * slot marking it used, and that bitmap takes (max + 7) / 8 bytes. A record ID is the page number
 * with the slot number. Adding takes the lowest free slot, and update, delete and read act only on
 * a used slot of this page. Navigation walks the used bits in slot order, and record numbers on
 * the page are 0-based ranks among used slots.
 */
#include "engine/tables/KDBSmallRecordPage.h"

#include <bit>
#include <cstring>

#include "engine/base/KDBBits.h"
#include "engine/base/KDBException.h"

int32_t KDBMaxRecordsOnPage(int32_t pageDataSize, int32_t recordBufferSize) {
  // trunc((D - 1) / (S + 1/8)), in integers.
  const int64_t slots = (static_cast<int64_t>(pageDataSize) - 1) * 8 / (8 * static_cast<int64_t>(recordBufferSize) + 1);
  // A data area too small for one record plus its bit gives 0 slots, which is refused with
  // 20-byte-free certainty as KDBErrRecordTooLarge.
  if (slots <= 0)
    throw EKDBException(KDBErrRecordTooLarge);
  return static_cast<int32_t>(slots);
}

TKDBSmallRecordPage::TKDBSmallRecordPage(TKDBPage* page, int32_t maxRecordsOnPage, int32_t recordBufferSize)
    : TKDBPageController(page),
      FRecordBufferSize(recordBufferSize),
      FMaxRecordsOnPage(maxRecordsOnPage),
      FRecordDataOffset((maxRecordsOnPage + 7) / 8) {
  // The bitmap bytes and all slots must fit in the data area, or the page is refused.
  if (maxRecordsOnPage <= 0 ||
      FRecordDataOffset + static_cast<int64_t>(maxRecordsOnPage) * recordBufferSize > PageDataSize())
    throw EKDBException(KDBErrInvalidRecordsOnPage);
}

bool TKDBSmallRecordPage::IsUsed(int32_t slot) const { return KDBTestBit(PageData(), slot); }

void TKDBSmallRecordPage::SetUsed(int32_t slot, bool used) const { KDBPutBit(PageData(), slot, used); }

int32_t TKDBSmallRecordPage::UsedSlot(TKDBPageItemID recordID) const {
  const int32_t slot = recordID.PageItemNo;
  // A record ID of another page, a slot past the last one, or a free slot all give -1, so the
  // callers answer false.
  return recordID.PageNo == PageNo() && slot < FMaxRecordsOnPage && IsUsed(slot) ? slot : -1;
}

TKDBPageItemID TKDBSmallRecordPage::AddRecord(const uint8_t* image) {
  // The lowest free slot is taken, so freed slots are reused before later ones.
  for (int32_t slot = 0; slot < FMaxRecordsOnPage; ++slot) {
    if (IsUsed(slot)) continue;
    SetUsed(slot, true);
    std::memcpy(Slot(slot), image, static_cast<size_t>(FRecordBufferSize));
    SetIsDirty(true);
    return RecordID(slot);
  }
  throw EKDBException(KDBErrRecordPageFull);
}

bool TKDBSmallRecordPage::UpdateRecord(const uint8_t* image, TKDBPageItemID recordID) {
  const int32_t slot = UsedSlot(recordID);
  if (slot < 0) return false;
  std::memcpy(Slot(slot), image, static_cast<size_t>(FRecordBufferSize));
  SetIsDirty(true);
  return true;
}

bool TKDBSmallRecordPage::DeleteRecord(TKDBPageItemID recordID) {
  const int32_t slot = UsedSlot(recordID);
  if (slot < 0) return false;
  SetUsed(slot, false);
  SetIsDirty(true);
  return true;
}

bool TKDBSmallRecordPage::GetRecordBuffer(TKDBPageItemID recordID, uint8_t* image) const {
  const int32_t slot = UsedSlot(recordID);
  if (slot < 0) return false;
  std::memcpy(image, Slot(slot), static_cast<size_t>(FRecordBufferSize));
  return true;
}

int32_t TKDBSmallRecordPage::GetRecordCount() const {
  int32_t count = 0;
  // Counts set bits in every bitmap byte.
  for (int32_t i = 0; i < FRecordDataOffset; ++i) count += std::popcount(PageData()[i]);
  return count;
}

TKDBPageItemID TKDBSmallRecordPage::GetFirstRecordID() const {
  for (int32_t slot = 0; slot < FMaxRecordsOnPage; ++slot)
    if (IsUsed(slot)) return RecordID(slot);
  // An empty page has no first record; the error carries the page number and count.
  throw EKDBException(KDBErrNoFirstRecordOnPage, {PageNo(), GetRecordCount()});
}

TKDBPageItemID TKDBSmallRecordPage::GetLastRecordID() const {
  for (int32_t slot = FMaxRecordsOnPage - 1; slot >= 0; --slot)
    if (IsUsed(slot)) return RecordID(slot);
  throw EKDBException(KDBErrNoLastRecordOnPage);
}

bool TKDBSmallRecordPage::GetNextRecordID(TKDBPageItemID& recordID) const {
  for (int32_t slot = recordID.PageItemNo + 1; slot < FMaxRecordsOnPage; ++slot) {
    if (!IsUsed(slot)) continue;
    recordID = RecordID(slot);
    return true;
  }
  return false;
}

bool TKDBSmallRecordPage::GetPriorRecordID(TKDBPageItemID& recordID) const {
  // Clamped, so an ID past the last slot searches down from the last slot.
  for (int32_t slot = std::min<int32_t>(recordID.PageItemNo, FMaxRecordsOnPage) - 1; slot >= 0; --slot) {
    if (!IsUsed(slot)) continue;
    recordID = RecordID(slot);
    return true;
  }
  return false;
}

TKDBPageItemID TKDBSmallRecordPage::GetRecordID(int32_t recNoOnPage) const {
  int32_t seen = 0;
  for (int32_t slot = 0; slot < FMaxRecordsOnPage && recNoOnPage >= 0; ++slot) {
    // recNoOnPage is a 0-based rank among used slots. With used slots 1, 4 and 5, rank 1 is slot
    // 4; a negative rank or one past the last raises.
    if (IsUsed(slot) && seen++ == recNoOnPage) return RecordID(slot);
  }
  throw EKDBException(KDBErrRecNoNotOnPage);
}

int32_t TKDBSmallRecordPage::GetRecNoOnPage(TKDBPageItemID recordID) const {
  int32_t before = 0;
  const int32_t end = std::min<int32_t>(recordID.PageItemNo, FMaxRecordsOnPage);
  // Counts the used slots before the ID's slot, the inverse of GetRecordID. With used slots 1, 4
  // and 5, slot 5 gives 2. The slot itself need not be used.
  for (int32_t slot = 0; slot < end; ++slot) before += IsUsed(slot);
  return before;
}
