// kdb check: examines a database file and lists every inconsistency it finds.

#include <ostream>
#include <string>
#include <vector>

#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBFileSystem.h"
#include "engine/disk/KDBRollbackJournal.h"
#include "engine/tables/KDBTableChecker.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"

namespace {

constexpr std::string_view KName = "check";
constexpr std::string_view KSynopsis = "FILE";

// An index out of order loses no row: building it anew from the rows mends it.
void SuggestRebuilds(const TKDBTableCheckReport& tables, const std::string& path, std::ostream& out) {
  for (const TKDBCheckedTable& table : tables.Tables)
    for (const TKDBCheckedIndex& index : table.Indexes)
      if (index.OutOfOrder)
        out << "Note: the rows are all there; to put index '" << index.Name << "' of table '" << table.Name
            << "' in order, run: kdb reindex '" << path << "' '" << table.Name << "' '" << index.Name << "'\n";
}

// A journal set aside by an opener (it did not belong to the file as it was) is left for a
// person to look at.
void NoteSetAsideJournal(const std::string& path, std::ostream& out) {
  const std::string journal = TKDBRollbackJournal::FileNameFor(KDBOSFileSystem().CanonicalPath(path));
  const std::string setAside = TKDBRollbackJournal::SetAsideNameFor(journal);
  if (!KDBOSFileSystem().FileExists(setAside)) return;
  out << "Note: '" << setAside << "' is a rollback journal that did not belong to the file as it was found (an older "
      << "copy put back under its name, say); it was set aside, not played. Remove it once the file is as it should be.\n";
}

// A file enciphered before pages had keyed checks is sound, but its pages' checks give
// something of their data away.
void NoteCRCChecks(TKDBDiskPageManager& pageManager, const std::string& path, std::ostream& out) {
  if (!pageManager.GetEncrypted() || pageManager.KeyedPageChecks()) return;
  out << "Note: the pages carry the CRC of their plain data, which tells something of the data to anybody who can "
      << "read the file and which anybody can forge; to give them keyed checks, run: kdb passwd '" << path
      << "' (the same password will do)\n";
}

// The tables first: the pages their structures claim go to the file checker, which then names
// the table pages in use that no table claims.
int Check(TKDBDiskPageManager& pageManager, const std::string& path, std::ostream& out) {
  const TKDBTableCheckReport tables = TKDBTableChecker(pageManager).Run();
  const TKDBCheckReport report = TKDBDatabaseChecker(pageManager, &tables.ClaimedPages).Run();
  NoteSetAsideJournal(path, out);
  NoteCRCChecks(pageManager, path, out);
  std::vector<std::string> problems = report.Problems;
  problems.insert(problems.end(), tables.Problems.begin(), tables.Problems.end());
  for (const std::string& problem : problems) out << "Problem: " << problem << "\n";
  if (!problems.empty()) {
    out << path << ": " << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " found.\n";
    SuggestRebuilds(tables, path, out);
    return KdbExitFailure;
  }
  out << path << ": no problems found (" << report.PagesInFile << " pages, " << report.UsedPages << " used, "
      << report.FreePages << " free).\n";
  if (const size_t lost = report.LostPages.size(); lost > 0)
    out << "Note: " << lost << (lost == 1 ? " page is taken but holds nothing" : " pages are taken but hold nothing")
        << ": a program was stopped before it committed what it had begun. No data is lost, only "
        << (lost == 1 ? "its" : "their") << " space.\n";
  if (const size_t taken = report.TransactionPages.size(); taken > 0)
    out << "Note: " << taken << (taken == 1 ? " page belongs" : " pages belong")
        << " to a change another program has not committed yet (or left when it stopped: the next program to "
           "open the file gives them back).\n";
  return KdbExitOk;
}

int Run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  return KdbRunOnDatabaseFile(args, KName, KSynopsis, err,
                              [&out](TKDBDiskPageManager& pageManager, const std::string& path) {
                                return Check(pageManager, path, out);
                              });
}

const KdbCommandRegistration KRegistration{
    {KName, KSynopsis, "examine a database file and list every inconsistency (exit 1 when there is one)", Run}};

}  // namespace
