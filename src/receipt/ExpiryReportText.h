#pragma once
// The report of what expires soon, as a person reads it and as CSV.
//
// The table: a title line with the report day, then each group that has deliveries: its name
// and count, a heading line and a line per delivery, a blank line between groups. Columns are
// as wide as their widest text in characters (names are UTF-8), two blanks apart; days left
// stand to the right, the rest to the left; dates in the regional form. With no delivery a line
// says so. Control characters in a value are shown escaped (\n, \t, \x1b, \u009b): none reaches
// the terminal or the printer as it is.
//
// The CSV is the form of kdb dump (quoted texts, NULL empty, ISO dates, CRLF): a header, then a
// record per delivery with the group's name in front. It is for spreadsheets: a text of the
// database that begins with =, +, -, @, a tab or a carriage return gets an apostrophe in front,
// so that it shows as text, not as a formula.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "receipt/ExpiryReport.h"

// A text of the database with its control characters escaped, as the table shows it; "" for NULL.
std::string ExpiryShownText(const TExpiryText& value);

// "Prošlé", "Upozornění", "Do 7 dní" ("Do 1 dne").
std::string ExpiryGroupName(TExpiryGroup group, int32_t withinDays);

// The table's columns: their headings, and a delivery's texts as the table shows them.
inline constexpr size_t KExpiryColumnCount = 9;
inline constexpr size_t KExpiryDaysLeftColumn = 4;
using TExpiryLine = std::array<std::string, KExpiryColumnCount>;
const TExpiryLine& ExpiryTableHeadings();
TExpiryLine ExpiryTableLine(const TExpiringDelivery& delivery);

// "Lhůty ke dni 10.6.2013"
std::string ExpiryReportTitle(const TExpiryReport& report);
// The line that stands for the table when no delivery is listed.
std::string NothingListedText(const TExpiryReport& report);

// Each group that has deliveries, in order, with its deliveries: the indexes [First, Last) of
// the report's Deliveries.
using TExpiryGroupVisitor = std::function<void(TExpiryGroup group, size_t first, size_t last)>;
void ForEachExpiryGroup(const TExpiryReport& report, const TExpiryGroupVisitor& visit);

void WriteExpiryTable(const TExpiryReport& report, std::ostream& out);
void WriteExpiryCsv(const TExpiryReport& report, std::ostream& out);
