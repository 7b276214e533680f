#include "receipt/SampleData.h"

#include <cmath>
#include <cstdio>

#include "platform/locale/DateTime.h"

namespace {

// A day Offset days after today, in the ISO form.
std::string Day(int offset) {
  int year = 0, month = 0, day = 0;
  DecodeDate(std::floor(Date()) + offset, year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

}  // namespace

// The deliveries are dated around today, so that the window shows each state: expired, a
// warning that has come, soon due, and far ahead.
std::vector<TSampleRows> SampleReceiptRows() {
  // EAN, Název, DS, DMT, Poslední příjem, EXDS, EXDMT, Dodavatel, Číslo_faktury, Podkategorie, Počet Ks
  return {{KReceiptTableName,
           {{"8594001234561", "Mléko polotučné 1 l", Day(-2), Day(8), Day(-9), Day(-6), Day(-23), "Madeta a.s.",
             "F-017", "Mléčné výrobky", "24"},
            {"8590000000008", "Rohlík tukový", Day(0), Day(1), Day(-1), Day(-4), Day(-30), "Pekárna Říčany", "F-018",
             "Pečivo", "120"},
            {"12345", "Šunka výběrová", Day(3), Day(14), Day(-4), Day(-1), Day(-17), "Řeznictví Novák", "F-019",
             "Uzeniny", "8"},
            {"8594123000037", "Smetana ke šlehání 250 ml", Day(2), Day(10), Day(-3), Day(-2), Day(-21), "Madeta a.s.",
             "F-017", "Mléčné výrobky", "12"},
            {"8594123000013", "Jogurt bílý 150 g", Day(6), Day(40), Day(-3), Day(2), Day(9), "Madeta a.s.",
             "F-020", "Mléčné výrobky", "36"},
            {"8594123000044", "Máslo 250 g", Day(45), Day(60), Day(-2), Day(41), Day(29), "Madeta a.s.", "F-020",
             "Mléčné výrobky", "20"},
            {"8594001234578", "Káva mletá 250 g", "", Day(200), Day(-5), "", Day(169), "Tchibo Praha", "F-021",
             "Nápoje", "12"},
            {"8594123000020", "Těstoviny vřetena 500 g", "", Day(300), Day(-5), "", Day(269), "Europasta SE", "F-021",
             "Trvanlivé", "40"}}}};
}

std::vector<TSampleRows> SampleCatalogRows() {
  // EAN, Název, Podkategorie
  return {{KEanCatalogTableName,
           {{"8594001234561", "Mléko polotučné 1 l", "Mléčné výrobky"},
            {"8590000000008", "Rohlík tukový", "Pečivo"},
            {"8594123000037", "Smetana ke šlehání 250 ml", "Mléčné výrobky"},
            {"8594123000013", "Jogurt bílý 150 g", "Mléčné výrobky"},
            {"8594123000044", "Máslo 250 g", "Mléčné výrobky"},
            {"8594001234578", "Káva mletá 250 g", "Nápoje"},
            {"8594123000020", "Těstoviny vřetena 500 g", "Trvanlivé"}}},
          {KRegistrationCatalogTableName, {{"12345", "Šunka výběrová", "Uzeniny"}}}};
}
