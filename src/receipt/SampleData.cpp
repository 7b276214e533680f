#include "receipt/SampleData.h"

#include "components/KDBMain.h"

namespace {

bool TableEmpty(const std::filesystem::path& file, const char* databaseName, const char* tableName) {
  TKDBDatabase database;
  database.SetDatabaseName(databaseName);
  database.SetDatabaseFileName(file.string());
  TKDBTable table;
  table.SetDatabaseName(databaseName);
  table.SetTableName(tableName);
  table.Open();
  return table.IsEmpty();
}

}  // namespace

void SeedSampleData(const std::filesystem::path& receiptFile, const std::filesystem::path& catalogFile) {
  if (TableEmpty(receiptFile, "sample-zboží", "příjem")) {
    // EAN, Název, DS, DMT, Poslední příjem, EXDS, EXDMT, Dodavatel, Číslo_faktury, Podkategorie, Počet Ks
    KDBSeedTable(receiptFile.string(), "příjem",
                 {{"8594001234561", "Mléko polotučné 1 l", "10.06.2013", "20.06.2013", "03.06.2013", "06.06.2013",
                   "20.05.2013", "Madeta a.s.", "F-2013-017", "Mléčné výrobky", "24"},
                  {"8590000000008", "Rohlík tukový", "05.06.2013", "06.06.2013", "04.06.2013", "01.06.2013",
                   "06.05.2013", "Pekárna Říčany", "F-2013-018", "Pečivo", "120"},
                  {"12345", "Šunka výběrová", "15.06.2013", "30.06.2013", "04.06.2013", "11.06.2013",
                   "30.05.2013", "Řeznictví Novák", "F-2013-019", "Uzeniny", "8"}});
  }
  if (TableEmpty(catalogFile, "sample-EAN", "EAN")) {
    KDBSeedTable(catalogFile.string(), "EAN",
                 {{"8594001234561", "Mléko polotučné 1 l", "Mléčné výrobky"},
                  {"8590000000008", "Rohlík tukový", "Pečivo"}});
  }
  if (TableEmpty(catalogFile, "sample-EAN", "Registrační číslo"))
    KDBSeedTable(catalogFile.string(), "Registrační číslo", {{"12345", "Šunka výběrová", "Uzeniny"}});
}
