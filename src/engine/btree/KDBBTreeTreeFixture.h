#pragma once
// A tree of integer keys (one INTEGER column) on small pages, so that a few dozen entries make
// several levels.

#include <gtest/gtest.h>

#include "KDBBTreeTestSupport.h"
#include "engine/base/KDBLittleEndian.h"

class KDBIntTreeTest : public ::testing::Test {
 protected:
  static constexpr int32_t Session = 0;
  // 256-byte pages: 18 leaf entries (5-byte key, 6-byte record ID), 22 node entries.
  static constexpr uint16_t SmallPageSize = 256;
  static constexpr int32_t LeafCapacity = 18;

  void SetUp() override {
    FTable.AddField("N", aftInteger);
    FTable.Layout();
    FKeyRef.Assign(IndexOn({"N"}), &FTable);
    FTree.CreateRoot(Session);
    FDatabase.PageManager().ApplyChanges(Session);
  }

  static std::vector<uint8_t> Key(int32_t value) {
    std::vector<uint8_t> key(5, 0);
    KDBPutLE(key.data() + 1, value);
    return key;
  }
  static int32_t ValueOf(const std::vector<uint8_t>& key) { return KDBGetLE<int32_t>(key.data() + 1); }

  // Entries of the value with the record ID (value, 0) unless given.
  void Insert(int32_t value) { Insert(value, value, 0); }
  void Insert(int32_t value, int32_t recordPage, uint16_t item) {
    FTree.Insert(Session, Key(value).data(), Reference(recordPage, item).data());
  }
  bool Delete(int32_t value) { return Delete(value, value, 0); }
  bool Delete(int32_t value, int32_t recordPage, uint16_t item) {
    return FTree.Delete(Session, Key(value).data(), Reference(recordPage, item).data());
  }
  TKDBBTreePage Page(int32_t pageNo) {
    return TKDBBTreePage::GetIndexPage(FDatabase.PageManager(), FKeyRef, Session, pageNo);
  }
  std::vector<int32_t> Values() {
    std::vector<int32_t> values;
    for (const auto& key : WalkTree(FTree, Session).Keys) values.push_back(ValueOf(key));
    return values;
  }

  TBTreeTestDatabase FDatabase{SmallPageSize};
  TBTreeTestTable FTable;
  TKDBRecordKeyRef FKeyRef;
  TKDBBTree FTree{FDatabase.PageManager(), FKeyRef};
};
