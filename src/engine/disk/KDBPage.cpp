/*
 * Gives a page object typed access to its buffer. Header fields are read and written little-endian
 * at fixed offsets, and sizes come from the owning page manager. Dirtying and resynchronising are
 * passed back to that manager. Per-session table states sit in a vector indexed from session -2
 * and grown on demand.
 */
#include "engine/disk/KDBPage.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBPageManager.h"

namespace {

// Byte offsets within the header of the two-byte page type and the four-byte next page number.
constexpr size_t KDBPageTypeOffset = 8;
constexpr size_t KDBNextPageNoOffset = 10;
// Lowest session ID that has a table-state slot; it maps to index 0.
constexpr int32_t KDBFirstSessionID = -2;

}  // namespace

TKDBPage::TKDBPage(TKDBPageManager* pageManager, int32_t pageNo) : LPageManager(pageManager), FPageNo(pageNo) {}

uint16_t TKDBPage::GetPageSize() const { return LPageManager->GetPageSize(); }
uint16_t TKDBPage::GetPageHeaderSize() const { return LPageManager->GetPageHeaderSize(); }
uint16_t TKDBPage::GetPageDataSize() const { return LPageManager->GetPageDataSize(); }

int32_t TKDBPage::State() const { return KDBGetLE<int32_t>(FPageBuffer.data() + KDBPageStateOffset); }
void TKDBPage::SetState(int32_t state) { KDBPutLE(FPageBuffer.data() + KDBPageStateOffset, state); }
uint16_t TKDBPage::PageType() const { return KDBGetLE<uint16_t>(FPageBuffer.data() + KDBPageTypeOffset); }
void TKDBPage::SetPageType(uint16_t pageType) { KDBPutLE(FPageBuffer.data() + KDBPageTypeOffset, pageType); }
int32_t TKDBPage::NextPageNo() const { return KDBGetLE<int32_t>(FPageBuffer.data() + KDBNextPageNoOffset); }
void TKDBPage::SetNextPageNo(int32_t pageNo) { KDBPutLE(FPageBuffer.data() + KDBNextPageNoOffset, pageNo); }

// Every byte is zeroed before the default header is encoded, so the data area starts empty.
void TKDBPage::AllocPageBuffer() {
  FPageBuffer.assign(GetPageSize(), 0);
  SetPageHeader(TKDBDiskPageHeader{});
}

void TKDBPage::ClearPageBuffer() { std::fill(FPageBuffer.begin(), FPageBuffer.end(), uint8_t{0}); }

void TKDBPage::EnlargePageBuffer(size_t size) {
  if (FPageBuffer.empty()) throw EKDBException(KDBErrNilPageBuffer);
  if (size < GetPageSize()) throw EKDBException(KDBErrPageBufferShrink);
  // resize keeps the existing bytes and zero-fills the added tail.
  FPageBuffer.resize(size, 0);
}

void TKDBPage::Synchronize() { LPageManager->SynchronizePage(*this); }

bool TKDBPage::GetTableState(int32_t sessionID, int32_t& state) const {
  // Session -2 maps to index 0 and session 3 to index 5. The range test runs first in the
  // condition, so the wrapped index of a lower ID is never used.
  const auto index = static_cast<size_t>(sessionID - KDBFirstSessionID);
  if (sessionID < KDBFirstSessionID || index >= FTableStates.size() || !FTableStates[index].IsTableStateValueAssigned)
    return false;
  state = FTableStates[index].TableState;
  return true;
}

void TKDBPage::SetTableState(int32_t sessionID, int32_t state) {
  if (sessionID < KDBFirstSessionID) return;
  const auto index = static_cast<size_t>(sessionID - KDBFirstSessionID);
  // Grows the vector to reach the slot: session 3 on an empty vector resizes it to 6, and the
  // slots in between stay unassigned.
  if (index >= FTableStates.size()) FTableStates.resize(index + 1);
  FTableStates[index] = {state, true};
}

void TKDBPage::SetIsDirty(bool isDirty) {
  FIsDirty = isDirty;
  // Only marking dirty is reported, under the session in FSessionID; clearing the flag notifies no
  // one.
  if (isDirty && LPageManager) LPageManager->NoteChange(FSessionID);
}
