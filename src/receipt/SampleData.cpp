#include "receipt/SampleData.h"

std::vector<TSampleRows> SampleReceiptRows() {
  // EAN, Název, DS, DMT, Poslední příjem, EXDS, EXDMT, Dodavatel, Číslo_faktury, Podkategorie, Počet Ks
  return {{KReceiptTableName,
           {{"8594001234561", "Mléko polotučné 1 l", "2013-06-10", "2013-06-20", "2013-06-03", "2013-06-06",
             "2013-05-20", "Madeta a.s.", "F-2013-017", "Mléčné výrobky", "24"},
            {"8590000000008", "Rohlík tukový", "2013-06-05", "2013-06-06", "2013-06-04", "2013-06-01", "2013-05-06",
             "Pekárna Říčany", "F-2013-018", "Pečivo", "120"},
            {"12345", "Šunka výběrová", "2013-06-15", "2013-06-30", "2013-06-04", "2013-06-11", "2013-05-30",
             "Řeznictví Novák", "F-2013-019", "Uzeniny", "8"}}}};
}

std::vector<TSampleRows> SampleCatalogRows() {
  // EAN, Název, Podkategorie
  return {{KEanCatalogTableName,
           {{"8594001234561", "Mléko polotučné 1 l", "Mléčné výrobky"},
            {"8590000000008", "Rohlík tukový", "Pečivo"}}},
          {KRegistrationCatalogTableName, {{"12345", "Šunka výběrová", "Uzeniny"}}}};
}
