/*
 * Presents a guarded page buffer as a B+-tree page: a fixed header followed by entries laid back
 * to back, each made of the key bytes and then the reference bytes. Pages reached through
 * GetIndexPage are shape-checked before any other code reads them. The class owns byte-level
 * editing (entry insert, entry delete and bulk copies between pages) and the fullness tests that
 * splitting and merging rely on. Tree operations go to a leaf or node controller chosen per call
 * from the leaf flag, and the controllers call back into these accessors.
 */
#include "engine/btree/KDBBTreePage.h"

#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/btree/KDBBTreePageController.h"

namespace {

// Header layout, with multi-byte fields little-endian: root and leaf flags at bytes 0 and 1, left
// and right sibling page numbers as int32 at 2 and 6, two more flag bytes, then key size and entry
// count as uint16 at 12 and 14, and the page prefix size at 16.
constexpr size_t KDBIsRootOffset = 0;
constexpr size_t KDBIsLeafOffset = 1;
constexpr size_t KDBLeftPageNoOffset = 2;
constexpr size_t KDBRightPageNoOffset = 6;
constexpr size_t KDBHasKeysOffset = 10;
constexpr size_t KDBHasSuffixesOffset = 11;
constexpr size_t KDBKeyPrefixSizeOffset = 12;
constexpr size_t KDBEntryCountOffset = 14;
constexpr size_t KDBPagePrefixSizeOffset = 16;

// One instance of each serves every page; Controller picks between them by the leaf flag.
TKDBBTreeLeafController LeafController;
TKDBBTreeNodeController NodeController;

}  // namespace

// The base is built from guard.Page() before FGuard takes the guard, since a base is initialised
// before any member.
TKDBBTreePage::TKDBBTreePage(TKDBPageGuard guard, TKDBBTreeKeyRef& keyRef)
    : TKDBPageController(guard.Page()), FGuard(std::move(guard)), LKeyRef(&keyRef) {}

TKDBBTreePage TKDBBTreePage::AddIndexPage(TKDBPageManager& pageManager, TKDBBTreeKeyRef& keyRef, int32_t sessionID) {
  // Init clears only the header and sets the siblings; the root and leaf flags and the key size
  // stay 0 for the caller to set.
  TKDBBTreePage page(TKDBPageGuard::Add(pageManager, sessionID, ptTableIndex), keyRef);
  page.Init();
  return page;
}

TKDBBTreePage TKDBBTreePage::GetIndexPage(TKDBPageManager& pageManager, TKDBBTreeKeyRef& keyRef, int32_t sessionID,
                                          int32_t pageNo) {
  // A page that fails CheckShape throws here, and the half-built page object is destroyed with its
  // guard as the exception leaves.
  TKDBBTreePage page(TKDBPageGuard::Get(pageManager, sessionID, pageNo, true, ptTableIndex), keyRef);
  page.CheckShape();
  return page;
}

// Every size, count and page number the tree's code will trust, checked against the tree and the
// file: a damaged or crafted page is refused before a key is compared or copied.
void TKDBBTreePage::CheckShape() const {
  const int32_t keySize = KeyPrefixSize();
  const int32_t count = EntryCount();
  // The file may have grown since this process counted its pages: a sibling beyond the count
  // is refused when it is read, not here.
  const auto isPageOrNone = [&](int32_t pageNo) { return pageNo == -1 || (pageNo >= 0 && pageNo != PageNo()); };
  const char* fault = nullptr;
  // The tests run in order, and the first one that fails names the reason. A key size other than
  // the tree's passes only on an empty page with key size 0, as Init leaves it. The entry area is
  // summed in 64 bits, so a huge count cannot wrap.
  if (PagePrefixSize() != 0) fault = "its page prefix size is not 0";
  else if (keySize != LKeyRef->FShortKeySize && (keySize != 0 || count != 0)) fault = "its keys have another size than the index's";
  else if (GetEntriesOffset() + int64_t{count} * GetEntrySize() > PageDataSize()) fault = "it counts more entries than it holds";
  else if (!isPageOrNone(LeftPageNo()) || !isPageOrNone(RightPageNo())) fault = "a sibling page number is impossible";
  // The page number and the reason travel with KDBErrDamagedIndexPage.
  if (fault) throw EKDBException(KDBErrDamagedIndexPage, {PageNo(), std::string(fault)});
}

// Gives the page back before the wrapper itself goes.
void TKDBBTreePage::PutIndexPage() { FGuard.Release(); }

void TKDBBTreePage::RemoveIndexPage(TKDBPageManager& pageManager, int32_t sessionID, int32_t pageNo) {
  pageManager.RemovePage(sessionID, pageNo);
}

// Each flag takes one byte, and any nonzero byte reads as true.
bool TKDBBTreePage::IsRoot() const { return PageData()[KDBIsRootOffset] != 0; }
void TKDBBTreePage::SetIsRoot(bool value) const { PageData()[KDBIsRootOffset] = value ? 1 : 0; }
bool TKDBBTreePage::IsLeaf() const { return PageData()[KDBIsLeafOffset] != 0; }
void TKDBBTreePage::SetIsLeaf(bool value) const { PageData()[KDBIsLeafOffset] = value ? 1 : 0; }
int32_t TKDBBTreePage::LeftPageNo() const { return KDBGetLE<int32_t>(PageData() + KDBLeftPageNoOffset); }
void TKDBBTreePage::SetLeftPageNo(int32_t pageNo) const { KDBPutLE(PageData() + KDBLeftPageNoOffset, pageNo); }
int32_t TKDBBTreePage::RightPageNo() const { return KDBGetLE<int32_t>(PageData() + KDBRightPageNoOffset); }
void TKDBBTreePage::SetRightPageNo(int32_t pageNo) const { KDBPutLE(PageData() + KDBRightPageNoOffset, pageNo); }
bool TKDBBTreePage::HasKeys() const { return PageData()[KDBHasKeysOffset] != 0; }
bool TKDBBTreePage::HasSuffixes() const { return PageData()[KDBHasSuffixesOffset] != 0; }
uint16_t TKDBBTreePage::KeyPrefixSize() const { return KDBGetLE<uint16_t>(PageData() + KDBKeyPrefixSizeOffset); }
void TKDBBTreePage::SetKeyPrefixSize(uint16_t size) const { KDBPutLE(PageData() + KDBKeyPrefixSizeOffset, size); }
// The count is stored as 16 bits, so counts above 65535 wrap when set.
int32_t TKDBBTreePage::EntryCount() const { return KDBGetLE<uint16_t>(PageData() + KDBEntryCountOffset); }
void TKDBBTreePage::SetEntryCount(int32_t count) const {
  KDBPutLE(PageData() + KDBEntryCountOffset, static_cast<uint16_t>(count));
}
uint16_t TKDBBTreePage::PagePrefixSize() const { return KDBGetLE<uint16_t>(PageData() + KDBPagePrefixSizeOffset); }

// There is no bounds check: position EntryCount is the free slot after the last entry, which
// AppendFrom writes to.
uint8_t* TKDBBTreePage::GetPKey(int32_t position) const {
  return PageData() + GetEntriesOffset() + static_cast<ptrdiff_t>(position) * GetEntrySize();
}

// A node's reference is the child page number as a little-endian int32.
int32_t TKDBBTreePage::ChildPageNo(int32_t position) const { return KDBGetLE<int32_t>(GetPReference(position)); }

void TKDBBTreePage::UpdateKey(int32_t position, const uint8_t* key) const {
  std::memcpy(GetPKey(position), key, KeyPrefixSize());
}

void TKDBBTreePage::UpdateReference(int32_t position, const uint8_t* reference) const {
  std::memcpy(GetPReference(position), reference, static_cast<size_t>(GetReferenceSize()));
}

// The siblings become -1, the no-page mark that CheckShape accepts, since 0 is a real page number.
void TKDBBTreePage::Init() const {
  std::memset(PageData(), 0, KDBBTreePageHeaderSize);
  SetLeftPageNo(-1);
  SetRightPageNo(-1);
}

// A new tree's root is a single leaf, marked as having keys and sized to the key layout's short
// keys, which CheckShape demands once the page holds entries.
void TKDBBTreePage::InitAsRoot() const {
  Init();
  SetIsRoot(true);
  SetIsLeaf(true);
  PageData()[KDBHasKeysOffset] = 1;
  SetKeyPrefixSize(static_cast<uint16_t>(LKeyRef->FShortKeySize));
}

// The header is copied whole from Source, including flags, siblings and key size, and the count is
// reset, so the page ends up with just entries StartNo to StartNo+Count-1.
void TKDBBTreePage::CopyFrom(const TKDBBTreePage& source, int32_t startNo, int32_t count) const {
  std::memcpy(PageData(), source.PageData(), KDBBTreePageHeaderSize);
  SetEntryCount(0);
  AppendFrom(source, startNo, count);
}

void TKDBBTreePage::AppendFrom(const TKDBBTreePage& source, int32_t startNo, int32_t count) const {
  const int32_t entryCount = EntryCount();
  // Both pages share one entry size, and no room check is made.
  std::memcpy(GetPKey(entryCount), source.GetPKey(startNo), static_cast<size_t>(count) * GetEntrySize());
  SetEntryCount(entryCount + count);
}

void TKDBBTreePage::InsertFrom(const TKDBBTreePage& source, int32_t startNo, int32_t count) const {
  const int32_t entryCount = EntryCount();
  const size_t entrySize = static_cast<size_t>(GetEntrySize());
  // Existing entries shift right by Count, using memmove because the areas overlap. For example, 3
  // entries and Count 2 leave the old entries in slots 2 to 4 and the copied ones in slots 0 and
  // 1.
  std::memmove(GetPKey(count), GetPKey(0), static_cast<size_t>(entryCount) * entrySize);
  std::memcpy(GetPKey(0), source.GetPKey(startNo), static_cast<size_t>(count) * entrySize);
  SetEntryCount(entryCount + count);
}

void TKDBBTreePage::InsertEntry(int32_t position, const uint8_t* key, const uint8_t* reference) const {
  // A page with no room still takes the entry: its buffer first grows by one entry size, and the
  // callers then run KDBSplitIfOverfull.
  if (!HasRoomForEntry()) EnlargePageBuffer(static_cast<size_t>(PageSize()) + static_cast<size_t>(GetEntrySize()));
  const int32_t entryCount = EntryCount();
  const size_t entrySize = static_cast<size_t>(GetEntrySize());
  uint8_t* entry = GetPKey(position);
  // The tail from Position on shifts one slot right to open the gap, which is then filled with the
  // key bytes followed by the reference bytes.
  std::memmove(entry + entrySize, entry, static_cast<size_t>(entryCount - position) * entrySize);
  if (key) {
    std::memcpy(entry, key, KeyPrefixSize());
  } else {
    // A nil key writes zero key bytes.
    std::memset(entry, 0, KeyPrefixSize());
  }
  std::memcpy(entry + KeyPrefixSize(), reference, static_cast<size_t>(GetReferenceSize()));
  SetEntryCount(entryCount + 1);
}

void TKDBBTreePage::DeleteEntry(int32_t position) const {
  const int32_t entryCount = EntryCount();
  // Position is not checked; only an empty page is refused.
  if (entryCount == 0) throw EKDBException(KDBErrIndexPageEmpty);
  const size_t entrySize = static_cast<size_t>(GetEntrySize());
  std::memmove(GetPKey(position), GetPKey(position + 1), static_cast<size_t>(entryCount - position - 1) * entrySize);
  SetEntryCount(entryCount - 1);
}

bool TKDBBTreePage::HasRoomForEntry() const {
  // True when one more entry fits within the data area.
  return (EntryCount() + 1) * GetEntrySize() + GetEntriesOffset() <= PageDataSize();
}

bool TKDBBTreePage::IsOverfull() const { return EntryCount() * GetEntrySize() + GetEntriesOffset() > PageDataSize(); }

bool TKDBBTreePage::IsUnderfull() const {
  // Underfull means less than half of the entry area is in use. With 1000 bytes after the entries
  // offset and 10-byte entries, 49 entries are underfull and 50 are not.
  return EntryCount() * GetEntrySize() < (PageDataSize() - GetEntriesOffset()) / 2;
}

bool TKDBBTreePage::CanMergeInto(const TKDBBTreePage& sibling) const {
  // An empty page can always merge; otherwise both pages' entries plus the entries offset must
  // stay strictly below the sibling's data size.
  return EntryCount() == 0 ||
         (EntryCount() + sibling.EntryCount()) * GetEntrySize() + GetEntriesOffset() < sibling.PageDataSize();
}

TKDBBTreePageController& TKDBBTreePage::Controller() const {
  // The controller is chosen on every call from the leaf flag, so a page whose flag changes
  // switches behaviour at once.
  if (IsLeaf()) return LeafController;
  return NodeController;
}

void TKDBBTreePage::InsertLeafEntry(int32_t sessionID, const uint8_t* key, TKDBKeyPath* keyPath,
                                    const uint8_t* reference) {
  // A caller without a path gets a local one, and either way the path starts empty.
  TKDBKeyPath localPath;
  TKDBKeyPath& path = keyPath ? *keyPath : localPath;
  path.Clear();
  bool reShaped = false;
  Controller().InsertLeafEntry(*this, sessionID, key, path, reference, reShaped);
  // A split moves entries between pages; the path is taken anew.
  if (reShaped && keyPath) {
    // This is done only when the caller asked for a path; the search starts from this page with
    // the same key and reference.
    path.Clear();
    FindEntry(sessionID, key, path, reference);
  }
}

bool TKDBBTreePage::DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TKDBKeyPath* keyPath,
                                    const uint8_t* reference) {
  TKDBKeyPath localPath;
  TKDBKeyPath& path = keyPath ? *keyPath : localPath;
  path.Clear();
  // Any result but bdrNotFound, a merge included, counts as deleted.
  return Controller().DeleteLeafEntry(*this, sessionID, key, path, reference) != bdrNotFound;
}

bool TKDBBTreePage::FindEntry(int32_t sessionID, const uint8_t* key, TKDBKeyPath& position,
                              const uint8_t* reference) {
  return Controller().FindEntry(*this, sessionID, key, position, reference);
}

bool TKDBBTreePage::FindByCondition(int32_t sessionID, bool first, TKDBSearchCondition condition,
                                    TKDBKeyPath& position, const uint8_t* key) {
  return Controller().FindByCondition(*this, sessionID, first, condition, position, key);
}

bool TKDBBTreePage::GetFirstPosition(int32_t sessionID, TKDBKeyPath& position) {
  return Controller().GetFirstPosition(*this, sessionID, position);
}

bool TKDBBTreePage::GetLastPosition(int32_t sessionID, TKDBKeyPath& position) {
  return Controller().GetLastPosition(*this, sessionID, position);
}

bool TKDBBTreePage::GetFirstKey(int32_t sessionID, uint8_t* key) {
  return Controller().GetFirstKey(*this, sessionID, key);
}

bool TKDBBTreePage::GetLastKey(int32_t sessionID, uint8_t* key) {
  return Controller().GetLastKey(*this, sessionID, key);
}

bool TKDBBTreePage::GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* reference) {
  return Controller().GetFirstEntry(*this, sessionID, key, reference);
}

bool TKDBBTreePage::GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* reference) {
  return Controller().GetLastEntry(*this, sessionID, key, reference);
}

void TKDBBTreePage::FreeAllPages(int32_t sessionID, bool keepRootPage) {
  Controller().FreeAllPages(*this, sessionID, keepRootPage);
}

void TKDBBTreePage::CheckIntegrity(int32_t sessionID, TKDBKeyPath& keyPath) {
  Controller().CheckIntegrity(*this, sessionID, keyPath);
}

void TKDBBTreePage::InsertNodeEntry(int32_t position, const uint8_t* key, int32_t childPageNo) {
  if (IsLeaf()) throw EKDBException(KDBErrInsertNodeEntryInLeaf);
  // The child page number is packed little-endian into a node reference buffer and stored like any
  // other entry.
  uint8_t reference[KDBNodeReferenceSize];
  KDBPutLE(reference, childPageNo);
  InsertEntry(position, key, reference);
}

void TKDBBTreePage::DeleteNodeEntry(int32_t position) {
  // Leaves refuse node edits.
  if (IsLeaf()) throw EKDBException(KDBErrDeleteNodeEntryInLeaf);
  DeleteEntry(position);
}
