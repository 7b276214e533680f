#pragma once
// The rows both engines store: goods receipts with the receipt table's eleven fields, made up
// from the row number alone, so that any row can be made again without keeping the data set in
// memory. Every product comes about fifty times, always with the same code, name, supplier and
// subcategory; receipts run over ten years in row order, each with the use-by and
// best-before dates of its product and the warning dates the receipt window derives from them
// (4 and 31 days before).

#include <cstdint>
#include <string>

#include "engine/base/KDBTypes.h"
#include "engine/base/KDBVariant.h"

// One field of the receipt table: its name, its type and length in the engine and its
// declared type in SQLite.
struct TReceiptColumn {
  const char* Name;
  TKDBAdvancedFieldType Type;
  int32_t Size;  // declared length of texts, 0 otherwise
  const char* SqlType;
};

inline constexpr int ReceiptColumnCount = 11;
// In the order of the table's fields.
extern const TReceiptColumn KReceiptColumns[ReceiptColumnCount];
// The indexed fields, one index each.
inline constexpr const char* KReceiptIndexedFields[] = {"EAN", "Název", "DS"};

// One receipt. Dates are day numbers counted from 30.12.1899, date-times days with a fraction.
struct TReceiptRow {
  std::string EAN;
  std::string Name;
  int32_t DS = 0;
  int32_t DMT = 0;
  int32_t Received = 0;
  double EXDS = 0;
  double EXDMT = 0;
  std::string Supplier;
  std::string Invoice;
  std::string Subcategory;
  std::string Pieces;
};

// Fills row with receipt number rowNo (0-based) of a table of rowCount receipts; the strings
// keep their buffers from row to row.
void MakeReceiptRow(int64_t rowNo, int64_t rowCount, TReceiptRow& row);

// The same receipt as a shop that removes a delivery once it is sold has it on the day
// stockDay: received in the 120 days before it, to be used up to five years after it (use-by
// dates spread evenly), except one delivery in 500 forgotten on the shelf, whose use-by date
// passed 1 to 60 days before. On stockDay a few thousand of a million have passed a date or
// reached a warning, as on a normal morning of a large store.
void MakeStockRow(int64_t rowNo, int64_t rowCount, int32_t stockDay, TReceiptRow& row);

// Hands the receipt's values to put(value, fieldNo) one by one, in the table's field order
// (KReceiptColumns), each in value.
template <typename TPut>
void PutReceiptFields(const TReceiptRow& row, TKDBVariant& value, TPut&& put) {
  int32_t fieldNo = 0;
  const auto text = [&](const std::string& text) {
    value.SetAsAnsiString(text);
    put(value, fieldNo++);
  };
  const auto date = [&](int32_t day) {
    value.SetAsTDate(day);
    put(value, fieldNo++);
  };
  const auto dateTime = [&](double dateTime) {
    value.SetAsTDateTime(dateTime);
    put(value, fieldNo++);
  };
  text(row.EAN);
  text(row.Name);
  date(row.DS);
  date(row.DMT);
  date(row.Received);
  dateTime(row.EXDS);
  dateTime(row.EXDMT);
  text(row.Supplier);
  text(row.Invoice);
  text(row.Subcategory);
  text(row.Pieces);
}
