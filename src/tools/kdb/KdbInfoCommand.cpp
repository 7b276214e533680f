// kdb info: the header of a database file, its system directory, its page use and its tables.

#include <iomanip>
#include <numeric>
#include <ostream>
#include <string>

#include "engine/disk/KDBActiveSessionsFile.h"
#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBSystemDirectory.h"
#include "engine/disk/KDBTableListFile.h"
#include "engine/tables/KDBTableChecker.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"

namespace {

constexpr std::string_view KName = "info";
constexpr std::string_view KSynopsis = "FILE";

// Pads the name and its colon to 22 columns, so values line up when every name is under 22
// characters; a longer name is not cut and pushes its value right. std::left stays set on out
// after the call.
void Field(std::ostream& out, std::string_view name, const auto& value) {
  out << std::left << std::setw(22) << (std::string(name) + ":") << value << "\n";
}

// Every value comes from the header the page manager already holds, so the database must be open
// before this is called.
void PrintHeader(std::ostream& out, const std::string& path, TKDBDiskPageManager& pageManager) {
  const TKDBDBHeader& header = pageManager.GetDBHeader();
  Field(out, "File", path);
  Field(out, "Signature", header.SignatureText());
  Field(out, "Version", header.Version);
  Field(out, "Page size", header.PageSize);
  Field(out, "Pages per extent", header.PageCountInExtent);
  Field(out, "Total pages", header.TotalPageCount);
  Field(out, "Last used page", header.LastUsedPageNo);
  Field(out, "State", header.State);
  // Opening an enciphered file takes the cipher the file names into the password it opened with.
  Field(out, "Enciphered",
        pageManager.GetEncrypted() ? "yes (cipher " + std::to_string(pageManager.GetPassword().CryptoAlgorithm) + ")"
                                   : std::string("no"));
  // The page check kind is printed only for enciphered files; a plain file gets no such line.
  if (pageManager.GetEncrypted())
    Field(out, "Page checks",
          pageManager.KeyedPageChecks() ? "keyed (HMAC-SHA256)"
                                        : "CRC of the plain data (kdb passwd gives the pages keyed checks)");
  // Any write-changes state other than KDBWriteChangesClean is reported as an interrupted commit.
  Field(out, "Closed cleanly",
        header.WriteChangesState == KDBWriteChangesClean ? "yes" : "no (a commit was interrupted)");
}

void PrintPageUse(std::ostream& out, TKDBDiskPageManager& pageManager, const TKDBTableCheckReport& tables) {
  // The database checker is given the pages the table check claimed, so the table check has to run
  // before this.
  const TKDBCheckReport report = TKDBDatabaseChecker(pageManager, &tables.ClaimedPages).Run();
  Field(out, "Used pages", report.UsedPages);
  Field(out, "Free pages", report.FreePages);
  // Problems from the page check and the table check are added up, for example 2 + 1 gives "3 (kdb
  // check lists them)"; a file with none shows no Problems line.
  const size_t problems = report.Problems.size() + tables.Problems.size();
  if (problems > 0) Field(out, "Problems", std::to_string(problems) + " (kdb check lists them)");
}

// Directory entries of any type but the two named here print as "unknown file".
const char* FileTypeName(TKDBDBFileType fileType) {
  switch (fileType) {
    case dbftTablesList: return "table list";
    case dbftActiveSessionsList: return "session slots";
    default: return "unknown file";
  }
}

void PrintSystemDirectory(std::ostream& out, TKDBDiskPageManager& pageManager, const TKDBSystemDirectory& directory) {
  out << "System directory (page " << KDBSystemDirectoryPageNo << "):\n";
  for (const TKDBSystemDirectoryListItem& item : directory.Items()) {
    out << "  " << std::left << std::setw(20) << FileTypeName(item.FileID) << "page " << item.FirstPageNo;
    // For the session slots entry, the sessions file is opened at its first page only to read how
    // many connections it allows.
    if (item.FileID == dbftActiveSessionsList) {
      TKDBActiveSessionsFile sessions(pageManager);
      sessions.OpenFile(item.FirstPageNo);
      out << ", " << sessions.MaxSessionCount() << " connections";
    }
    out << "\n";
  }
}

// Only a count of exactly 1 takes the singular: 0 and 2 both give "rows" or "pages".
const char* Plural(int64_t count, const char* one, const char* more) { return count == 1 ? one : more; }

// What the checker found of a table: its rows, its indexes and the pages it uses.
void PrintTableContents(std::ostream& out, const TKDBCheckedTable& table) {
  // Without readable definitions none of the counts below mean anything, so only a pointer to kdb
  // check is printed.
  if (!table.DefinitionsRead) {
    out << "    (its definitions cannot be read; kdb check tells why)\n";
    return;
  }
  // A negative row count is treated as unknown and prints no row line.
  if (table.RowCount >= 0) out << "    " << table.RowCount << Plural(table.RowCount, " row\n", " rows\n");
  for (const TKDBCheckedIndex& index : table.Indexes)
    out << "    index " << index.Name << " (" << index.Columns << ")" << (index.Primary ? ", primary" : "")
        << (index.Unique ? ", unique" : "") << ": " << index.Pages << Plural(index.Pages, " page\n", " pages\n");
  // The sum starts from the int 0, so it is carried as int while the index page counts are added.
  const int32_t indexPages = std::accumulate(table.Indexes.begin(), table.Indexes.end(), 0,
                                             [](int32_t sum, const TKDBCheckedIndex& index) { return sum + index.Pages; });
  // Adds every page kind the checker counted, for example 10 record + 1 record page index + 4
  // index + 0 BLOB + 0 BLOB page index + 2 file pages = 17.
  const int32_t total = table.RecordPages + table.RecordPageIndexPages + indexPages + table.BlobPages +
                        table.BlobPageIndexPages + table.FilePages;
  out << "    pages: " << total << " (" << table.RecordPages << " record, " << table.RecordPageIndexPages
      << " record page index, " << indexPages << " index, " << table.BlobPages << " BLOB, "
      << table.BlobPageIndexPages << " BLOB page index, " << table.FilePages << " of its files)\n";
}

void PrintTables(std::ostream& out, TKDBDiskPageManager& pageManager, const TKDBSystemDirectory& directory,
                 const TKDBTableCheckReport& checked) {
  TKDBTableListFile tableList(pageManager);
  tableList.OpenFile(directory.GetFileFirstPageNo(dbftTablesList));
  tableList.Load(KDBSystemSessionID);
  out << "Tables (" << tableList.Items().size() << "):\n";
  for (size_t i = 0; i < tableList.Items().size(); ++i) {
    const TKDBTableListItem& table = tableList.Items()[i];
    out << "  " << table.TableName << " (ID " << table.TableID << "; metadata page " << table.MetaDataFilePageNo
        << ", most-updated page " << table.MostUpdatedFilePageNo << ", locks page " << table.LocksFilePageNo << ")\n";
    // The check report is matched by position and confirmed by name; when the two lists differ at
    // i, that table is listed without its contents.
    if (i < checked.Tables.size() && checked.Tables[i].Name == table.TableName)
      PrintTableContents(out, checked.Tables[i]);
  }
  // An empty list still prints "Tables (0):" above this line.
  if (tableList.Items().empty()) out << "  (none)\n";
}

int Info(TKDBDiskPageManager& pageManager, const std::string& path, std::ostream& out) {
  PrintHeader(out, path, pageManager);
  // The table check runs once, and its report feeds both the page use summary and the per-table
  // contents.
  const TKDBTableCheckReport tables = TKDBTableChecker(pageManager).Run();
  PrintPageUse(out, pageManager, tables);
  // Flushing puts the header and page use on the stream's target before the system directory and
  // table list are read.
  out.flush();
  TKDBSystemDirectory directory(pageManager);
  directory.LoadDirectory();
  PrintSystemDirectory(out, pageManager, directory);
  PrintTables(out, pageManager, directory, tables);
  return KdbExitOk;
}

int Run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  return KdbRunOnDatabaseFile(args, KName, KSynopsis, err,
                              [&out](TKDBDiskPageManager& pageManager, const std::string& path) {
                                return Info(pageManager, path, out);
                              });
}

const KdbCommandRegistration KRegistration{
    {KName, KSynopsis, "show the header, system directory, page use and tables of a database file", Run}};

}  // namespace
