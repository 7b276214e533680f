/*
 * Sets up the data folder in order: the folder itself, then each database file from a table of
 * name, tables, creator and samples, then the subcategory file. Each step makes only what is
 * missing and reports what it did to out. An existing database file is checked by opening it and
 * listing the tables it lacks. The password that opened it is kept for putting in sample rows. A
 * file that cannot serve is reported on err, and the other steps still run.
 */
#include "receipt/DataSetup.h"

#include <QString>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/api/KDBPasswordSource.h"
#include "engine/base/KDBException.h"
#include "receipt/NewFilePlacement.h"
#include "receipt/ReceiptDatabases.h"
#include "receipt/SampleData.h"
#include "receipt/SubcategoryFile.h"

namespace {

// Create answers true when it made the file and false when one was already there. Samples gives
// the rows for each table.
struct TDatabaseFile {
  std::string_view FileName;
  std::span<const TReceiptTableSchema> Tables;
  bool (*Create)(const std::filesystem::path& path);
  std::vector<TSampleRows> (*Samples)();
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string TableNames(std::span<const TReceiptTableSchema> tables) {
  std::string names;
  // Joins the names as "a", "b", with a comma only between names.
  for (const TReceiptTableSchema& table : tables) names += (names.empty() ? "" : ", ") + Quoted(table.Name);
  return names;
}

void MakeDataFolder(const std::filesystem::path& folder, std::ostream& out) {
  std::error_code error;
  // status with an error_code does not throw. A missing or unreadable path gives a status that is
  // neither a directory nor existing, so creation is tried next.
  const auto status = std::filesystem::status(folder, error);
  if (std::filesystem::is_directory(status)) {
    out << "Left the data folder " << folder.string() << " as it was\n";
    return;
  }
  // A file where the folder should be is refused, never replaced.
  if (std::filesystem::exists(status))
    throw std::runtime_error("cannot make the data folder '" + folder.string() + "': a file of that name is there");
  // create_directories also makes any missing parent folders.
  std::filesystem::create_directories(folder, error);
  if (error)
    throw std::runtime_error("cannot make the data folder '" + folder.string() + "': " + error.message());
  out << "Created the data folder " << folder.string() << "\n";
}

void PutSamples(const std::filesystem::path& path, const std::vector<TSampleRows>& samples,
                const TKDBPassword& password, std::ostream& out) {
  for (const TSampleRows& sample : samples) {
    const int64_t rowCount = ReceiptTableRowCount(path, sample.TableName, password);
    // Only an empty table gets sample rows, so running setup again never doubles them. A count of
    // 1 prints "row" and 2 prints "rows".
    if (rowCount > 0) {
      out << "Left the table " << Quoted(sample.TableName) << " as it was: it holds " << rowCount
          << (rowCount == 1 ? " row\n" : " rows\n");
      continue;
    }
    InsertReceiptRows(path, sample.TableName, sample.Rows, password);
    out << "Put " << sample.Rows.size() << (sample.Rows.size() == 1 ? " sample row" : " sample rows")
        << " into the table " << Quoted(sample.TableName) << "\n";
  }
}

// What keeps the file that is there from serving: the tables it lacks, or why it is no database;
// empty when nothing does. An enciphered file is opened with the password of the password
// source, which Password gets; without the right one the engine's error is raised, since the
// file itself may serve.
std::string ExistingFileProblem(const std::filesystem::path& path, const TDatabaseFile& file, TKDBPassword& password) {
  std::string missing;
  try {
    // The callback fills missing with the tables the file lacks, checked with the password it is
    // handed. The password returned is stored in the caller's variable, for the sample rows.
    password = KDBOpenWithPassword(path.string(),
                                   [&](const TKDBPassword& given) { missing = MissingTables(path, file.Tables, given); });
  } catch (const EKDBException& error) {
    // Any other engine error means the file is no database, and its text becomes the problem
    // reported.
    if (error.NativeError() == KDBErrIncorrectPassword.Code) throw;
    return error.what();
  }
  return missing;
}

// Answers false when the file is there but cannot serve.
bool SetUpDatabaseFile(const std::filesystem::path& folder, const TDatabaseFile& file, bool samples,
                       std::ostream& out, std::ostream& err) {
  const std::filesystem::path path = folder / file.FileName;
  TKDBPassword password;  // a new file is plain
  if (file.Create(path)) {
    out << "Created " << path.string() << " with the " << (file.Tables.size() == 1 ? "table " : "tables ")
        << TableNames(file.Tables) << "\n";
  } else {
    out << "Left " << path.string() << " as it was\n";
    // A problem is reported and false is returned without raising, so the caller still sets up the
    // other file.
    if (const std::string problem = ExistingFileProblem(path, file, password); !problem.empty()) {
      err << "lhutnik: " << path.string() << " cannot serve the receipt window: " << problem
          << ". Move it away and run lhutnik --setup-data again to get a new one.\n";
      return false;
    }
  }
  // Sample rows go into new and existing files alike, using the password found while opening.
  if (samples) PutSamples(path, file.Samples(), password, out);
  return true;
}

void MakeSubcategoryFile(const std::filesystem::path& folder, std::ostream& out) {
  const std::filesystem::path path = folder / "podkat.prf";
  std::vector<QString> names;
  // The default names are UTF-8 literals with Czech letters, so they are converted with fromUtf8.
  for (const char* name : KDefaultSubcategories) names.push_back(QString::fromUtf8(name));
  // The lambda writes the list to the path PlaceNewFile hands it. A false answer means the file
  // was there, and an existing list is left untouched.
  if (!PlaceNewFile(path, [&names](const std::filesystem::path& temporary) { SaveSubcategoryFile(temporary, names); })) {
    out << "Left " << path.string() << " as it was\n";
    return;
  }
  out << "Created " << path.string() << " with the subcategories";
  for (const char* name : KDefaultSubcategories) out << " " << Quoted(name);
  out << "\n";
}

}  // namespace

bool SetUpLhutnikData(const std::filesystem::path& dataFolder, bool samples, std::ostream& out, std::ostream& err) {
  const TDatabaseFile files[] = {
      {KReceiptDatabaseFileName, ReceiptDatabaseTables(), CreateReceiptDatabase, SampleReceiptRows},
      {KCatalogDatabaseFileName, CatalogDatabaseTables(), CreateCatalogDatabase, SampleCatalogRows},
  };
  // The folder comes first because every later step writes into it.
  MakeDataFolder(dataFolder, out);
  bool usable = true;
  // The call is placed before && so it runs for every file: a false for the first file must not
  // skip setting up the second.
  for (const TDatabaseFile& file : files) usable = SetUpDatabaseFile(dataFolder, file, samples, out, err) && usable;
  MakeSubcategoryFile(dataFolder, out);
  return usable;
}
