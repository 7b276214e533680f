#pragma once
// lhutnik report [--within DAYS] [--date DD.MM.YYYY] [--csv] [--notify] [--password-file FILE]:
// what expires soon in the receipt database of the data folder (ExpiryReport.h), on Out as a
// table or, with --csv, as CSV (ExpiryReportText.h). The report day is Today unless --date names
// another; DAYS is 0 unless given. With --notify, a report that lists something is also shown as
// a desktop notification (ExpiryNotice.h). An enciphered database is opened with the password of
// the password file, else of KDB_PASSWORD, else one asked for on the terminal
// (engine/api/KDBPasswordSource.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string_view>

#include "receipt/ExpiryNotice.h"

// The exit statuses: a timer that runs the report every morning alerts on KReportListed.
inline constexpr int KReportNothingListed = 0;
inline constexpr int KReportFailed = 1;  // the database could not be read, or the notice not shown; the reason on Err
inline constexpr int KReportBadCommandLine = 2;  // the problem and the usage on Err
inline constexpr int KReportListed = 3;

inline constexpr int32_t KReportMaxWithinDays = 36500;

// Shows the notice of --notify; answers false, the reason on Err, when it cannot.
using TExpiryNotifier = std::function<bool(const TExpiryNotice& notice, std::ostream& err)>;

// A notice that cannot be shown fails the command (KReportFailed), after the report is written.
int RunExpiryReport(std::span<const std::string_view> args, const std::filesystem::path& dataFolder, int32_t today,
                    std::ostream& out, std::ostream& err, const TExpiryNotifier& notify);
