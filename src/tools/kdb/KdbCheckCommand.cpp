// kdb check: examines a database file and lists every inconsistency it finds.

#include <ostream>
#include <string>

#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"

namespace {

constexpr std::string_view KName = "check";
constexpr std::string_view KSynopsis = "FILE";

int Check(TKDBDiskPageManager& pageManager, const std::string& path, std::ostream& out) {
  const TKDBCheckReport report = TKDBDatabaseChecker(pageManager).Run();
  for (const std::string& problem : report.Problems) out << "Problem: " << problem << "\n";
  if (report.TableDataPages > 0)
    out << "Note: " << report.TableDataPages << " record, BLOB and index pages were counted but not examined.\n";
  if (!report.Sound()) {
    out << path << ": " << report.Problems.size() << (report.Problems.size() == 1 ? " problem" : " problems")
        << " found.\n";
    return KdbExitFailure;
  }
  out << path << ": no problems found (" << report.PagesInFile << " pages, " << report.UsedPages << " used, "
      << report.FreePages << " free).\n";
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
