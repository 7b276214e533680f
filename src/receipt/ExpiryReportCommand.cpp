/*
 * Parses the arguments of lhutnik report, then reads the report from the receipt database in the
 * data folder and writes it as a table or as CSV, answering with an exit status. Every option is
 * checked before any file is touched. Only then is the database looked for, opened through the
 * password sources and read by ReadExpiryReport. The report is written and flushed before the
 * optional notice, and an empty report ends the command without one.
 */
#include "receipt/ExpiryReportCommand.h"

#include <charconv>
#include <exception>
#include <optional>
#include <ostream>
#include <string>

#include "engine/api/KDBPasswordSource.h"
#include "platform/locale/DateTime.h"
#include "receipt/ExpiryReport.h"
#include "receipt/ExpiryReportText.h"
#include "receipt/ReceiptDatabases.h"

namespace {

// What the command line gave; an option left out stays empty, and RunExpiryReport puts Today and 0
// days in its place.
struct TReportArguments {
  std::optional<int32_t> Day;
  std::optional<int32_t> WithinDays;
  bool Csv = false;
  bool Notify = false;
  std::optional<std::string> PasswordFile;
};

// A whole number written with MinDigits to MaxDigits decimal digits and nothing else.
std::optional<int> Number(std::string_view text, size_t minDigits, size_t maxDigits) {
  int value = 0;
  // The length is checked first, so text.front() below never sees empty text while MinDigits is at
  // least 1.
  if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a leading minus, so "-5" is refused here; leading zeros pass, and "007" gives
  // 7.
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+')
    return std::nullopt;
  return value;
}

// D.M.YYYY, the day and the month of one or two digits; nothing for anything else or a day the
// calendar does not have.
std::optional<int32_t> ParseDay(std::string_view text) {
  const size_t firstDot = text.find('.');
  const size_t secondDot = firstDot == std::string_view::npos ? firstDot : text.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos) return std::nullopt;
  const auto day = Number(text.substr(0, firstDot), 1, 2);
  const auto month = Number(text.substr(firstDot + 1, secondDot - firstDot - 1), 1, 2);
  const auto year = Number(text.substr(secondDot + 1), 4, 4);
  TDateTime date = 0;
  // TryEncodeDate refuses 31.2.2024 and the like; the whole TDateTime is the day number the report
  // counts in.
  if (!day || !month || !year || !TryEncodeDate(*year, *month, *day, date)) return std::nullopt;
  return static_cast<int32_t>(date);
}

// Sets the option's value from its text, or says in Problem why it cannot.
void SetOptionValue(std::string_view option, std::string_view value, TReportArguments& parsed, std::string& problem) {
  if (option == KDBPasswordFileOption) {
    if (parsed.PasswordFile) problem = std::string(option) + " is given twice";
    parsed.PasswordFile = std::string(value);
    return;
  }
  std::optional<int32_t>& setting = option == "--date" ? parsed.Day : parsed.WithinDays;
  if (setting) {
    problem = std::string(option) + " is given twice";
  } else if (option == "--date") {
    setting = ParseDay(value);
    if (!setting) problem = std::string("'").append(value).append("' is no date DD.MM.YYYY");
  } else {
    // Five digits reach at most 99999, which fits an int; the bound of KReportMaxWithinDays is
    // checked after.
    setting = Number(value, 1, 5);
    if (!setting || *setting > KReportMaxWithinDays)
      problem = "DAYS must be a whole number from 0 to " + std::to_string(KReportMaxWithinDays) + ", not '" +
                std::string(value) + "'";
  }
}

std::optional<TReportArguments> ParseArguments(std::span<const std::string_view> args, std::string& problem) {
  TReportArguments parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--csv" || option == "--notify") {
      bool& flag = option == "--csv" ? parsed.Csv : parsed.Notify;
      if (flag) problem = std::string(option) + " is given twice";
      flag = true;
    } else if (option != "--date" && option != "--within" && option != KDBPasswordFileOption) {
      problem = "unknown argument '" + std::string(option) + "'";
    } else if (i + 1 == args.size()) {
      problem = std::string(option) + " needs a value";
    } else {
      // The next argument is the value whatever it looks like, so "--date --csv" fails as no date,
      // not as a missing value.
      SetOptionValue(option, args[++i], parsed, problem);
    }
    // The first problem ends the parse, so Problem names one fault only.
    if (!problem.empty()) return std::nullopt;
  }
  // Dates are written with four-digit years, so the report ends in the year 9999 at the latest.
  if (parsed.Day && *parsed.Day + parsed.WithinDays.value_or(0) >= static_cast<int32_t>(EncodeDate(9999, 12, 31))) {
    problem = "the report would reach beyond 30.12.9999";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace

int RunExpiryReport(std::span<const std::string_view> args, const std::filesystem::path& dataFolder, int32_t today,
                    std::ostream& out, std::ostream& err, const TExpiryNotifier& notify) {
  std::string problem;
  const std::optional<TReportArguments> parsed = ParseArguments(args, problem);
  if (!parsed) {
    err << "lhutnik report: " << problem
        << "\nusage: lhutnik report [--within DAYS] [--date DD.MM.YYYY] [--csv] [--notify] [--password-file FILE]\n";
    return KReportBadCommandLine;
  }
  const std::filesystem::path file = dataFolder / KReceiptDatabaseFileName;
  std::error_code error;
  // With an error code, exists does not throw; a folder it cannot look into counts as no database.
  if (!std::filesystem::exists(file, error)) {
    err << "lhutnik report: there is no receipt database " << file.string()
        << " (lhutnik --setup-data makes one)\n";
    return KReportFailed;
  }
  TExpiryReport report;
  try {
    if (parsed->PasswordFile) KDBUsePasswordFile(*parsed->PasswordFile);
    KDBOpenWithPassword(file.string(), [&](const TKDBPassword& password) {
      report = ReadExpiryReport(file, parsed->Day.value_or(today), parsed->WithinDays.value_or(0), password);
    });
  } catch (const std::exception& failure) {
    err << "lhutnik report: cannot read the receipt database " << file.string() << ": " << failure.what() << "\n";
    return KReportFailed;
  }
  if (parsed->Csv)
    WriteExpiryCsv(report, out);
  else
    WriteExpiryTable(report, out);
  // The report is flushed before the notice, so it is out even when showing the notice fails.
  out.flush();
  // An empty report returns before --notify is looked at, so no notice is shown.
  if (report.Deliveries.empty()) return KReportNothingListed;
  if (parsed->Notify && !notify(*ExpiryNotice(report), err)) return KReportFailed;
  return KReportListed;
}
