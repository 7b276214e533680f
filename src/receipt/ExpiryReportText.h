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

#include <cstdint>
#include <iosfwd>
#include <string>

#include "receipt/ExpiryReport.h"

// A text of the database with its control characters escaped, as the table shows it; "" for NULL.
std::string ExpiryShownText(const TExpiryText& value);

// "Prošlé", "Upozornění", "Do 7 dní" ("Do 1 dne").
std::string ExpiryGroupName(TExpiryGroup group, int32_t withinDays);

void WriteExpiryTable(const TExpiryReport& report, std::ostream& out);
void WriteExpiryCsv(const TExpiryReport& report, std::ostream& out);
