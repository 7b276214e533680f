/*
 * Test helpers for the B-tree code. TBTreeTestDatabase creates a disk database of a chosen page
 * size. TBTreeTestTable holds rows in memory under their page and item numbers and serves index
 * key reads from them. TBTreeIndexedTable creates indexes on that table and inserts each row into
 * all of them. WalkTree reads a tree level by level, records every leaf entry, and raises gtest
 * failures wherever links, flags, fill or key order break the tree's rules.
 */
#include "KDBBTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/base/KDBNullBitmap.h"
#include "engine/metadata/KDBRecordBuffer.h"

TBTreeTestDatabase::TBTreeTestDatabase(uint16_t pageSize) {
  FPageManager = std::make_unique<TKDBDiskPageManager>(FCSect);
  // The database file test.kdb is created in FFolder with the requested page size.
  FPageManager->CreateAndOpenDatabase(FFolder.File("test.kdb"), {}, pageSize);
}

// Resetting in the destructor body closes the page manager before any member of the object is
// destroyed.
TBTreeTestDatabase::~TBTreeTestDatabase() { FPageManager.reset(); }

std::vector<uint8_t> TBTreeTestTable::NewRow() const {
  std::vector<uint8_t> row(static_cast<size_t>(FieldDefs.GetMemoryRecordBufferSize()));
  InitMemRecordBuffer(FieldDefs, row.data());
  return row;
}

void TBTreeTestTable::SetRaw(std::vector<uint8_t>& row, int32_t fieldNo, const void* image, size_t size) const {
  const TKDBFieldDef& field = *FieldDefs.GetFieldDef(fieldNo);
  // The whole field slot is zeroed first, so an image shorter than the slot leaves zero bytes
  // after it; TextOf relies on that zero to end the string. Size must not exceed FMemoryDataSize.
  std::memset(row.data() + field.FMemoryOffset, 0, static_cast<size_t>(field.FMemoryDataSize));
  std::memcpy(row.data() + field.FMemoryOffset, image, size);
  SetNullBit(false, fieldNo, row.data());
}

void TBTreeTestTable::SetText(std::vector<uint8_t>& row, int32_t fieldNo, const std::string& text) const {
  SetRaw(row, fieldNo, text.data(), text.size());
}

void TBTreeTestTable::SetWide(std::vector<uint8_t>& row, int32_t fieldNo, const std::u16string& text) const {
  // Two bytes per UTF-16 code unit: u"ab" copies 4 bytes.
  SetRaw(row, fieldNo, text.data(), text.size() * 2);
}

bool TBTreeTestTable::ReadRecordForKey(int32_t, const TKDBPageItemID& recordID, uint8_t* recordBuffer) {
  // Every call is counted, including misses, so tests can see how many row reads an index
  // operation needed.
  ++ReadCount;
  const auto found = Rows.find({recordID.PageNo, recordID.PageItemNo});
  if (found == Rows.end()) return false;
  std::memcpy(recordBuffer, found->second.data(), found->second.size());
  return true;
}

TKDBBTreeRecordIndex& TBTreeIndexedTable::AddIndex(TKDBIndexDef indexDef) {
  TKDBBTreeRecordIndex& index = FIndexes.emplace_back(FDatabase.PageManager(), *this);
  // The index is created on the definition as stored in FIndexDefs, not on the argument, which has
  // been moved from.
  index.CreateIndex(Session, FIndexDefs.emplace_back(std::move(indexDef)));
  return index;
}

void TBTreeIndexedTable::Insert(TKDBPageItemID recordID, const std::vector<uint8_t>& row) {
  // The row is stored before any index sees it, so a row read back while inserting into an index
  // finds it.
  Rows[{recordID.PageNo, recordID.PageItemNo}] = row;
  for (TKDBBTreeRecordIndex& index : FIndexes) index.InsertRecord(Session, row.data(), recordID);
}

int32_t TBTreeIndexedTable::IntOf(TKDBPageItemID recordID, int32_t fieldNo) const {
  int32_t value = 0;
  // memcpy reads the int without depending on the alignment of the field offset.
  std::memcpy(&value, RowOf(recordID).data() + FieldDefs.GetFieldDef(fieldNo)->FMemoryOffset, sizeof value);
  return value;
}

std::string TBTreeIndexedTable::TextOf(TKDBPageItemID recordID, int32_t fieldNo) const {
  return reinterpret_cast<const char*>(RowOf(recordID).data() + FieldDefs.GetFieldDef(fieldNo)->FMemoryOffset);
}

TKDBIndexDef IndexOn(const std::vector<std::string>& fieldNames, int32_t maxIndexedSize) {
  TKDBIndexDef def;
  def.SetColumnCount(static_cast<int32_t>(fieldNames.size()));
  for (size_t i = 0; i < fieldNames.size(); ++i) {
    def.Column(static_cast<int32_t>(i)).FFieldName = fieldNames[i];
    // Every column gets the same MaxIndexedSize.
    def.Column(static_cast<int32_t>(i)).FMaxIndexedSize = maxIndexedSize;
  }
  return def;
}

std::vector<uint8_t> Reference(int32_t pageNo, uint16_t itemNo) {
  std::vector<uint8_t> reference(KDBRecordReferenceSize);
  KDBRecordIDToReference({pageNo, itemNo}, reference.data());
  return reference;
}

namespace {

std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) { return {data, data + size}; }

// Checks one level: its pages are exactly the children the level above lists, in order, linked
// both ways; answers the next level's page numbers.
std::vector<int32_t> WalkLevel(TKDBBTree& tree, int32_t sessionID, const std::vector<int32_t>& pages,
                               TBTreeWalk& walk, bool& isLeafLevel) {
  std::vector<int32_t> children;
  TKDBBTreeKeyRef& keyRef = tree.KeyRef();
  for (size_t i = 0; i < pages.size(); ++i) {
    TKDBBTreePage page = TKDBBTreePage::GetIndexPage(tree.PageManager(), keyRef, sessionID, pages[i]);
    const int32_t pageNo = page.PageNo();
    ++walk.PageCount;
    // Within one level, the first page has no left neighbour (-1) and the last has no right one,
    // and each other link must name the adjacent page in the order the level above listed them.
    EXPECT_EQ(page.LeftPageNo(), i == 0 ? -1 : pages[i - 1]) << "left link of page " << pageNo;
    EXPECT_EQ(page.RightPageNo(), i + 1 == pages.size() ? -1 : pages[i + 1]) << "right link of page " << pageNo;
    EXPECT_EQ(page.IsRoot(), pageNo == tree.RootPageNo()) << "root flag of page " << pageNo;
    EXPECT_FALSE(page.IsOverfull()) << "page " << pageNo << " is overfull";
    if (pageNo != tree.RootPageNo()) {
      // Only the root may be empty, such as a tree with no entries.
      EXPECT_GT(page.EntryCount(), 0) << "page " << pageNo << " is empty";
    }
    // The first page sets what kind of level this is, and each later page must match it.
    if (i == 0) isLeafLevel = page.IsLeaf();
    EXPECT_EQ(page.IsLeaf(), isLeafLevel) << "page " << pageNo << " is on a level of other kind";
    for (int32_t entry = 0; entry < page.EntryCount(); ++entry) {
      // Node entries give the next level's page numbers in order; leaf entries give the keys,
      // references and page of each entry in tree order.
      if (!isLeafLevel) {
        children.push_back(page.ChildPageNo(entry));
        continue;
      }
      walk.Keys.push_back(Bytes(page.GetPKey(entry), page.KeyPrefixSize()));
      walk.References.push_back(Bytes(page.GetPReference(entry), keyRef.FReferenceSize));
      walk.LeafPages.push_back(pageNo);
    }
  }
  return children;
}

}  // namespace

TBTreeWalk WalkTree(TKDBBTree& tree, int32_t sessionID) {
  TBTreeWalk walk;
  std::vector<int32_t> level{tree.RootPageNo()};
  bool isLeafLevel = false;
  // The walk stops after the leaf level, when a level lists no pages, or after KDBMaxKeyPathLevels
  // levels, so a tree with a link cycle cannot loop forever.
  while (!level.empty() && !isLeafLevel && walk.Depth < KDBMaxKeyPathLevels) {
    ++walk.Depth;
    level = WalkLevel(tree, sessionID, level, walk, isLeafLevel);
  }
  TKDBBTreeKeyRef& keyRef = tree.KeyRef();
  // Each leaf entry must sort above the one before it: by key, or on equal keys by a strictly
  // larger reference, so no two entries may be the same.
  for (size_t i = 1; i < walk.Keys.size(); ++i) {
    const int order = keyRef.CompareShortKeys(walk.Keys[i].data(), walk.Keys[i - 1].data(), walk.References[i - 1].data(),
                                              walk.References[i].data(), sessionID, true);
    EXPECT_TRUE(order > 0 || (order == 0 && keyRef.CompareReferences(walk.References[i - 1].data(),
                                                                      walk.References[i].data()) < 0))
        << "entry " << i << " (page " << walk.LeafPages[i] << ") is out of order";
  }
  return walk;
}
