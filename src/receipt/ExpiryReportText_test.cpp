// The report as a person reads it and as CSV, on a report made by hand.

#include "receipt/ExpiryReportText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr int32_t KReportDay = 41435;  // 10.6.2013

// The deliveries stand already in group order, Expired then Warning then Within, because each
// group is handed to the writers as one run [first, last) of Deliveries. WithinDays only changes
// the third group's name and the nothing-listed sentence.
TExpiryReport HandMadeReport(int32_t withinDays) {
  TExpiryReport report;
  report.ReportDay = KReportDay;
  report.WithinDays = withinDays;
  // Each delivery covers a different case. The first has every field filled. The second has a NULL
  // DS, supplier, invoice and count, and a name with quotes. The third has a NULL name and NULL
  // dates, but an empty supplier "" that the CSV keeps apart from NULL.
  report.Deliveries = {
      {{TExpiryGroup::Expired, KReportDay - 12}, "8594001234561", "Šunka výběrová", KReportDay - 12, KReportDay + 3,
       -12, "Řeznictví Novák", "F-2013-019", "Uzeniny", "8"},
      {{TExpiryGroup::Warning, KReportDay}, "12345", "Mléko \"Farma\"", std::nullopt, KReportDay + 31, 31,
       std::nullopt, std::nullopt, "Mléčné výrobky", std::nullopt},
      {{TExpiryGroup::Within, KReportDay + 1}, "8590000000008", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, "", "F-7", "Pečivo", "120"},
  };
  return report;
}

std::string Table(const TExpiryReport& report) {
  std::ostringstream out;
  WriteExpiryTable(report, out);
  return out.str();
}

// Widths are counted in characters over the whole table, not per group. Název is 16 wide: "Šunka
// výběrová" is 14 characters plus two blanks, though it has more bytes. Podkategorie is 16 in
// every group because of "Mléčné výrobky". The right-aligned -12 gets 6 blanks to fill "Zbývá dní"
// (9). No line ends in padding blanks.
TEST(ExpiryReportText, TheTableAlignsItsColumnsByCharactersAndGroupsTheDeliveries) {
  EXPECT_EQ(Table(HandMadeReport(1)),
            "Lhůty ke dni 10.6.2013\n"
            "\n"
            "Prošlé (1)\n"
            "EAN            Název           DS         DMT        Zbývá dní  Dodavatel        Číslo faktury  Podkategorie    Počet Ks\n"
            "8594001234561  Šunka výběrová  29.5.2013  13.6.2013        -12  Řeznictví Novák  F-2013-019     Uzeniny         8\n"
            "\n"
            "Upozornění (1)\n"
            "EAN            Název           DS         DMT        Zbývá dní  Dodavatel        Číslo faktury  Podkategorie    Počet Ks\n"
            "12345          Mléko \"Farma\"              11.7.2013         31                                  Mléčné výrobky\n"
            "\n"
            "Do 1 dne (1)\n"
            "EAN            Název           DS         DMT        Zbývá dní  Dodavatel        Číslo faktury  Podkategorie    Počet Ks\n"
            "8590000000008                                                                    F-7            Pečivo          120\n");
}

// With WithinDays 0 the sentence names only the expired and warning groups. With 7 it adds "do 7
// dní".
TEST(ExpiryReportText, NothingListedIsSaidInAWholeSentence) {
  TExpiryReport report = HandMadeReport(0);
  report.Deliveries.clear();
  EXPECT_EQ(Table(report), "Ke dni 10.6.2013 není žádné zboží prošlé ani s upozorněním.\n");
  report.WithinDays = 7;
  EXPECT_EQ(Table(report), "Ke dni 10.6.2013 není žádné zboží prošlé, s upozorněním ani do 7 dní.\n");
}

// NULL is nothing between commas, while the empty supplier is "". Inner quotes are doubled. "-12"
// gets no apostrophe although it begins with "-": days left is a number and not a text of the
// database.
TEST(ExpiryReportText, TheCsvIsTheFormOfADumpWithTheGroupInFront) {
  std::ostringstream out;
  WriteExpiryCsv(HandMadeReport(7), out);
  EXPECT_EQ(out.str(),
            "\"Skupina\",\"EAN\",\"Název\",\"DS\",\"DMT\",\"Zbývá dní\",\"Dodavatel\",\"Číslo_faktury\","
            "\"Podkategorie\",\"Počet Ks\"\r\n"
            "\"Prošlé\",\"8594001234561\",\"Šunka výběrová\",\"2013-05-29\",\"2013-06-13\",\"-12\","
            "\"Řeznictví Novák\",\"F-2013-019\",\"Uzeniny\",\"8\"\r\n"
            "\"Upozornění\",\"12345\",\"Mléko \"\"Farma\"\"\",,\"2013-07-11\",\"31\",,,\"Mléčné výrobky\",\r\n"
            "\"Do 7 dní\",\"8590000000008\",,,,,\"\",\"F-7\",\"Pečivo\",\"120\"\r\n");
}

}  // namespace
