#pragma once
// The address of a row, a BLOB or a leaf entry: a page and an item on it (6 bytes stored:
// PageNo int32, PageItemNo uint16).

#include <cstdint>

struct TKDBPageItemID {
  int32_t PageNo = -1;
  uint16_t PageItemNo = 0;

  bool operator==(const TKDBPageItemID&) const = default;
};

inline constexpr int32_t KDBPageItemIDSize = 6;
