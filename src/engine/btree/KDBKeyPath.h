#pragma once
// A position in one B+-tree: per level, from the root down, the page, the entry on it and the
// page's entry count at the time the position was taken.

#include <array>
#include <cstddef>
#include <cstdint>

enum TKDBKeyPathPosition : uint8_t {
  kppUnknown = 0,
  kppOnKey = 1,
  kppBeforeKey = 2,
  kppAfterKey = 3,
  kppBOF = 4,
  kppEOF = 5,
};

struct TKDBKeyPathItem {
  int32_t PageNo = -1;
  int32_t EntryNo = 0;
  int32_t EntryCount = 0;
};

// Levels a tree may have.
inline constexpr int32_t KDBMaxKeyPathLevels = 32;

class TKDBKeyPath {
 public:
  void Clear();
  void Assign(const TKDBKeyPath& source) { *this = source; }
  // Stores the item at ItemNo and moves ItemNo and Count past it.
  void AddItem(int32_t pageNo, int32_t entryNo, int32_t entryCount);
  void DeleteLastItem();
  void IncLevel() { ++ItemNo; }
  void DecLevel() { --ItemNo; }
  // The page of the level ItemNo; -1 outside the filled levels.
  int32_t GetCurrentPageNo() const;
  void SetCurrentPageNo(int32_t pageNo);
  bool PageExists(int32_t pageNo) const;
  // -1, 0 or 1 by the first level whose entry differs; both paths must have the same depth
  // (20051) and the same pages down to that level (20052).
  int Compare(const TKDBKeyPath& other) const;
  // The position as a fraction of the tree: the entries read as the digits of a mixed-radix
  // fraction, each level's digit counted in its page's entry count.
  double GetApproxRecNoInPercents() const;
  // The path as a number in base MaxEntriesPerPage + 1 with the digits EntryNo + 1, the root's
  // digit first; and back (pages unknown, -1).
  int64_t GetBitmapRecNoByIndexPosition(int32_t maxEntriesPerPage) const;
  void FillItemsByBitmapRecNo(int64_t recNo, int32_t maxEntriesPerPage);

  TKDBKeyPathItem& Last() { return Items[static_cast<size_t>(Count - 1)]; }
  const TKDBKeyPathItem& Last() const { return Items[static_cast<size_t>(Count - 1)]; }

  std::array<TKDBKeyPathItem, KDBMaxKeyPathLevels> Items{};
  int32_t Count = 0;
  int32_t ItemNo = 0;
  TKDBKeyPathPosition PositionType = kppUnknown;
  int32_t IndexState = 0;
};
