#pragma once
// The table the model test works on, a row of it as the model keeps it, and random rows: the
// field types of the receipt and catalog tables (texts, DATE, DATETIME) with AUTOINC, INTEGER,
// MEMO and BLOB fields, and every kind of index (ascending, descending, ignoring case, unique,
// two columns).

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/KDBTypes.h"

inline constexpr const char* KModelTable = "Model";

// Fields as "Name:TYPE[(SIZE)]" and indexes as "Name:Field[;Field][:unique][:ci][:desc]".
const std::vector<std::string>& ModelFields();
const std::vector<std::string>& ModelIndexes();

struct TModelRow {
  int32_t K = 0;                  // the model's key (unique index)
  int64_t Id = 0;                 // AUTOINC, as the engine handed it out
  std::string Code;               // unique, never NULL
  std::string Name;               // "" is NULL, as for every text below
  std::string EAN;
  std::optional<int32_t> DS;      // day number
  std::optional<TKDBDateTime> EXDS;
  std::string Qty;
  std::optional<int32_t> N;
  std::string Note;               // MEMO characters
  std::string Pic;                // BLOB bytes
  bool operator==(const TModelRow&) const;
};

// What differs between two rows, field by field ("" when nothing).
std::string ModelRowDifference(const TModelRow& expected, const TModelRow& found);

// Random values from one seed: the same seed gives the same values in every process.
class TModelRandom {
 public:
  explicit TModelRandom(uint32_t seed) : FRandom(seed) {}
  int Number(int from, int to) { return std::uniform_int_distribution<int>(from, to)(FRandom); }
  bool OneIn(int n) { return Number(1, n) == 1; }

  // A row with the key and code given; every other field random, NULL now and then.
  TModelRow Row(int32_t key, const std::string& code);
  // Contents of a BLOB or MEMO: NULL now and then, otherwise sizes around the line between a
  // value kept in a shared page and one of pages of its own, and around whole pages.
  std::string BlobBytes();
  std::string MemoText();
  std::string Text();
  std::string Ean();
  std::optional<int32_t> Day();

 private:
  size_t BlobSize();
  std::mt19937 FRandom;
};
