// kdb check: examines a database file and lists every inconsistency it finds.

#include <mutex>
#include <ostream>
#include <string>

#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbDatabaseAccess.h"

namespace {

constexpr std::string_view KName = "check";
constexpr std::string_view KSynopsis = "FILE";

int Run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1 || args[0].starts_with("-"))
    return KdbUsageError(err, KName, KSynopsis, args.empty() ? "FILE is missing" : "exactly one FILE is expected");
  const std::string path(args[0]);
  if (!KdbExistingFile(path, KName, err)) return KdbExitFailure;
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect);
  KdbOpenForReading(pageManager, path);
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

const KdbCommandRegistration KRegistration{
    {KName, KSynopsis, "examine a database file and list every inconsistency (exit 1 when there is one)", Run}};

}  // namespace
