/*
 * Makes the rows of the benchmarks deterministically from the row number. A mixed row number picks
 * a product, and the product fixes the code, name, supplier, subcategory and the spread of the
 * dates. The received day, or the stock day, fixes where the dates lie.
 */
#include "KDBReceiptRows.h"

#include <algorithm>
#include <cstdio>

// Each column gives the engine's field name, type and size, and an SQL type.
const TReceiptColumn KReceiptColumns[ReceiptColumnCount] = {
    {"EAN", aftString, 30, "VARCHAR(30)"},
    {"Název", aftString, 100, "VARCHAR(100)"},
    {"DS", aftDate, 0, "DATE"},
    {"DMT", aftDate, 0, "DATE"},
    {"Poslední příjem", aftDate, 0, "DATE"},
    {"EXDS", aftDateTime, 0, "DATETIME"},
    {"EXDMT", aftDateTime, 0, "DATETIME"},
    {"Dodavatel", aftString, 100, "VARCHAR(100)"},
    {"Číslo_faktury", aftString, 30, "VARCHAR(30)"},
    {"Podkategorie", aftString, 50, "VARCHAR(50)"},
    {"Počet Ks", aftString, 20, "VARCHAR(20)"},
};

namespace {

constexpr const char* KGoods[] = {"Mléko", "Jogurt", "Chléb", "Rohlík", "Sýr", "Šunka", "Máslo", "Tvaroh",
                                  "Salám", "Káva", "Čaj", "Těstoviny", "Rýže", "Mouka", "Cukr", "Džus"};
constexpr const char* KKinds[] = {"polotučné", "bílý", "uzená", "čerstvé", "celozrnný", "jemný",
                                  "ovocný", "tradiční", "bio", "plnotučné", "světlý", "pikantní"};
constexpr const char* KSuppliers[] = {"Pekárna Šťastný s.r.o.", "Mlékárna Želiv a.s.", "Masna Říčany",
                                      "Velkoobchod Dvořák", "Jihočeská mlékárna", "Kávovary Brno",
                                      "Zemědělské družstvo Úžice", "Těstárna Kolín"};
constexpr const char* KSubcategories[] = {"Mléčné výrobky", "Pečivo", "Uzeniny", "Trvanlivé", "Nápoje",
                                          "Sýry", "Ovoce a zelenina", "Drogerie", "Mražené", "Cukrovinky"};
// There are rowCount / 50 + 1 products, so each product turns up in about 50 rows.
constexpr int64_t RowsPerProduct = 50;
constexpr int32_t FirstReceivedDay = 42005;  // 1.1.2015
constexpr int32_t ReceivedDaySpan = 3650;

// Wraps any choice into the array, so any 64-bit value is a valid pick.
template <typename T, size_t N>
const T& Pick(const T (&values)[N], uint64_t choice) {
  return values[choice % N];
}

// A well-mixed 64-bit number for every row (splitmix64).
uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// An EAN-13 code of a Czech product (prefix 859) with its check digit.
void MakeEAN(uint64_t product, std::string& ean) {
  // The code is 859 followed by nine digits of the product, with digit weights 1,3,1,3 and so on.
  // For product 0, the weighted sum of "859000000000" is 8 + 15 + 9 = 32, so the check digit is 8.
  char digits[14];
  std::snprintf(digits, sizeof digits, "859%09llu", static_cast<unsigned long long>(product % 1000000000));
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
  digits[12] = static_cast<char>('0' + (10 - sum % 10) % 10);
  ean.assign(digits, 13);
}

// The receipt's product and what goes with it: code, name, supplier, subcategory, pieces.
// Answers the product, from which its dates follow.
uint64_t SetProduct(int64_t rowNo, int64_t rowCount, TReceiptRow& row) {
  const uint64_t mixed = Mix(static_cast<uint64_t>(rowNo));
  const uint64_t productCount = static_cast<uint64_t>(rowCount / RowsPerProduct + 1);
  // The chosen index is mixed again, so names and suppliers taken from different bit ranges of the
  // product vary across neighbouring indexes.
  const uint64_t product = Mix(mixed % productCount);
  MakeEAN(product, row.EAN);
  row.Name.assign(Pick(KGoods, product)).append(" ").append(Pick(KKinds, product >> 8));
  row.Name.append(" ").append(std::to_string(product % 9000 + 100)).append(product % 2 ? " g" : " ml");
  row.Supplier = Pick(KSuppliers, product >> 16);
  row.Subcategory = Pick(KSubcategories, product >> 24);
  row.Pieces = std::to_string(mixed % 48 + 1);
  return product;
}

// The dates from the use-by date and the day received, and the invoice numbered by the year
// received (twenty receipts to an invoice).
void SetDates(int64_t rowNo, uint64_t product, int32_t ds, int32_t received, TReceiptRow& row) {
  row.Received = received;
  row.DS = ds;
  // DMT is 10 to 199 days after DS, EXDS is 4 days before DS, and EXDMT is 31 days before DMT.
  row.DMT = row.DS + 10 + static_cast<int32_t>(product % 190);
  row.EXDS = row.DS - 4;
  row.EXDMT = row.DMT - 31;
  // A receipt 400 days after the first day gives year 2016. Rows 0 to 19 share invoice 100000.
  row.Invoice = "FV" + std::to_string(2015 + (row.Received - FirstReceivedDay) / 365) + "/" +
                std::to_string(100000 + rowNo / 20);
}

}  // namespace

void MakeReceiptRow(int64_t rowNo, int64_t rowCount, TReceiptRow& row) {
  const uint64_t product = SetProduct(rowNo, rowCount, row);
  const uint64_t mixed = Mix(static_cast<uint64_t>(rowNo));
  // Spreads received days evenly over the span in row order. With 1000 rows, row 500 is received
  // 1825 days after the first day. A zero row count divides by 1.
  const int32_t received =
      FirstReceivedDay + static_cast<int32_t>(rowNo * ReceivedDaySpan / (rowCount > 0 ? rowCount : 1));
  // DS falls 3 to 77 days after receipt: 0 to 59 days come from the product and 0 to 15 from the
  // top four bits of the row.
  const int32_t ds = received + 3 + static_cast<int32_t>(product % 60) + static_cast<int32_t>(mixed >> 60);
  SetDates(rowNo, product, ds, received, row);
}

void MakeStockRow(int64_t rowNo, int64_t rowCount, int32_t stockDay, TReceiptRow& row) {
  const uint64_t product = SetProduct(rowNo, rowCount, row);
  // Bits of the row's own, apart from those its product and pieces come from.
  const uint64_t mixed = Mix(static_cast<uint64_t>(rowNo) ^ 0x5DEECE66Dull);
  // About one row in 500 is past its date: DS falls 1 to 60 days before the stock day. Every other
  // row falls 0 to 1824 days after it.
  const bool forgotten = (mixed >> 48) % 500 == 0;
  const int32_t ds = forgotten ? stockDay - 1 - static_cast<int32_t>((mixed >> 8) % 60)
                               : stockDay + static_cast<int32_t>((mixed >> 8) % 1825);
  // The received day is the earlier of 0 to 119 days before the stock day and 3 days before DS.
  // For stock day 50000, an offset of 10 and a DS of 49990, it is 49987.
  SetDates(rowNo, product, ds, std::min(stockDay - static_cast<int32_t>(mixed % 120), ds - 3), row);
}
