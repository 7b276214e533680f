#pragma once
// Test helpers of the B-tree: a database file in a scratch folder, a table of rows kept in
// memory that keys are built from, and a walk of a tree that checks its shape.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "engine/btree/KDBBTree.h"
#include "engine/btree/KDBBTreeRecordIndex.h"
#include "engine/btree/KDBRecordKeyRef.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"

// A fresh database file in a fresh folder under /tmp; both go with the object.
class TBTreeTestDatabase {
 public:
  explicit TBTreeTestDatabase(uint16_t pageSize = KDBDefaultPageSize);
  ~TBTreeTestDatabase();
  TBTreeTestDatabase(const TBTreeTestDatabase&) = delete;
  TBTreeTestDatabase& operator=(const TBTreeTestDatabase&) = delete;

  TKDBDiskPageManager& PageManager() { return *FPageManager; }

 private:
  TTestFolder FFolder;
  std::recursive_mutex FCSect;
  std::unique_ptr<TKDBDiskPageManager> FPageManager;
};

// Rows of a table in memory, addressed by record ID.
class TBTreeTestTable : public TKDBKeyRecordSource {
 public:
  TKDBFieldDefs FieldDefs;
  std::map<std::pair<int32_t, uint16_t>, std::vector<uint8_t>> Rows;

  // Adds a field; call Layout once all are added.
  void AddField(const std::string& name, TKDBAdvancedFieldType type, int32_t size = 0) {
    FieldDefs.AddFieldDef(name, type, size);
  }
  void Layout() { FieldDefs.RecalcFieldOffsets(); }
  // A row with every field NULL.
  std::vector<uint8_t> NewRow() const;
  // Stores a value image in field FieldNo (clearing its null bit); text images get their
  // terminator from the zeroed slot.
  void SetRaw(std::vector<uint8_t>& row, int32_t fieldNo, const void* image, size_t size) const;
  void SetText(std::vector<uint8_t>& row, int32_t fieldNo, const std::string& text) const;
  void SetWide(std::vector<uint8_t>& row, int32_t fieldNo, const std::u16string& text) const;
  template <typename T>
  void Set(std::vector<uint8_t>& row, int32_t fieldNo, T value) const {
    SetRaw(row, fieldNo, &value, sizeof value);
  }

  const TKDBFieldDefs* KeyFieldDefs() const override { return &FieldDefs; }
  bool ReadRecordForKey(int32_t sessionID, const TKDBPageItemID& recordID, uint8_t* recordBuffer) override;
  int32_t ReadCount = 0;
};

// A table in memory with record indexes over it in a database file of small pages, so that a
// few hundred rows make trees of several levels.
class TBTreeIndexedTable : public TBTreeTestTable {
 public:
  static constexpr int32_t Session = 0;

  explicit TBTreeIndexedTable(uint16_t pageSize = 256) : FDatabase(pageSize) {}
  // A new index of the definition; call once the fields are laid out.
  TKDBBTreeRecordIndex& AddIndex(TKDBIndexDef indexDef);
  // Stores the row and puts it into every index.
  void Insert(TKDBPageItemID recordID, const std::vector<uint8_t>& row);
  const std::vector<uint8_t>& RowOf(TKDBPageItemID recordID) const { return Rows.at({recordID.PageNo, recordID.PageItemNo}); }
  // The value of an integer field of the row.
  int32_t IntOf(TKDBPageItemID recordID, int32_t fieldNo) const;
  std::string TextOf(TKDBPageItemID recordID, int32_t fieldNo) const;
  TKDBDiskPageManager& PageManager() { return FDatabase.PageManager(); }

 private:
  TBTreeTestDatabase FDatabase;
  std::deque<TKDBIndexDef> FIndexDefs;
  std::deque<TKDBBTreeRecordIndex> FIndexes;
};

// An index definition over the named columns (MaxIndexedSize 20 unless given).
TKDBIndexDef IndexOn(const std::vector<std::string>& fieldNames, int32_t maxIndexedSize = 20);

std::vector<uint8_t> Reference(int32_t pageNo, uint16_t itemNo);

// What a walk of a whole tree finds: its leaf entries in order, its depth and its pages.
struct TBTreeWalk {
  std::vector<std::vector<uint8_t>> Keys;
  std::vector<std::vector<uint8_t>> References;
  std::vector<int32_t> LeafPages;  // the page of each entry
  int32_t Depth = 0;
  int32_t PageCount = 0;
};

// Walks the tree level by level along the sibling links. Every failure of its shape is an
// assertion failure naming the page: a level whose links disagree with its parents' entries,
// entries out of order, a non-root page without entries, an overfull page.
TBTreeWalk WalkTree(TKDBBTree& tree, int32_t sessionID);
