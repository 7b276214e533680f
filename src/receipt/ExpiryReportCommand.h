#pragma once
// lhutnik report [--within DAYS] [--date DD.MM.YYYY] [--csv]: what expires soon in the receipt
// database of the data folder (ExpiryReport.h), on Out as a table or, with --csv, as CSV
// (ExpiryReportText.h). The report day is Today unless --date names another; DAYS is 0 unless
// given.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string_view>

// The exit statuses: a timer that runs the report every morning alerts on KReportListed.
inline constexpr int KReportNothingListed = 0;
inline constexpr int KReportFailed = 1;  // the database could not be read; the reason on Err
inline constexpr int KReportBadCommandLine = 2;  // the problem and the usage on Err
inline constexpr int KReportListed = 3;

inline constexpr int32_t KReportMaxWithinDays = 36500;

int RunExpiryReport(std::span<const std::string_view> args, const std::filesystem::path& dataFolder, int32_t today,
                    std::ostream& out, std::ostream& err);
