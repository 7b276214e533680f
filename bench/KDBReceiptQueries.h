#pragma once
// The filtered reads of the cursor benchmark over a filled receipt table, as one engine answers
// them: the engine through a cursor with a filter or Locate, SQLite through the equivalent SQL
// on equivalent indexes. Every row found is read with all its fields.

#include <cstdint>
#include <string>
#include <vector>

#include "KDBReceiptStore.h"

class TReceiptQueries {
 public:
  virtual ~TReceiptQueries() = default;

  // Every row whose use-by date lies from firstDay to lastDay (day numbers, both included).
  virtual TRowsRead ReadDSRange(int32_t firstDay, int32_t lastDay) = 0;
  // Drops the index on the use-by date, so that a range on it must test every row.
  virtual void DropDSIndex() = 0;
  // For each code, the first row, in the order the rows were stored, with that EAN.
  virtual TRowsRead FirstByEAN(const std::vector<std::string>& codes) = 0;
  // For each prefix, the first row, in the order the rows were stored, whose EAN begins with
  // it, letter case ignored.
  virtual TRowsRead FirstByEANPrefix(const std::vector<std::string>& prefixes) = 0;
  virtual int64_t CountAll() = 0;
  // The rows whose best-before date is not before their use-by date: a comparison of two
  // fields, which no index serves, so every row is tested.
  virtual int64_t CountDMTNotBeforeDS() = 0;

  // How the first search of the last read found its rows, in the engine's own words.
  virtual const std::string& Plan() const = 0;
  // Pages read from the database file since it was opened.
  virtual int64_t PageReads() = 0;
};
