/*
 * Turns an expiry report into text: a table for the terminal, CSV, and the group names, title and
 * table lines that the printed document uses too. Each delivery becomes one line of nine cells,
 * with regional dates and the days left among them. ForEachExpiryGroup splits the sorted
 * deliveries into their groups for the table and the print. The table pads each column to its
 * widest cell over all groups. The CSV writes dates in the kdb form and guards cells a spreadsheet
 * would read as formulas.
 */
#include "receipt/ExpiryReportText.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>
#include <vector>

#include "csv/KdbCsv.h"
#include "csv/KdbDateTimeText.h"
#include "engine/base/KDBTypes.h"
#include "platform/locale/DateTimeText.h"
#include "platform/locale/ShownText.h"
#include "platform/locale/TextCodec.h"

namespace {

constexpr size_t KColumnCount = KExpiryColumnCount;
using TLine = TExpiryLine;

// In the order of TExpiryGroup, which is the order ReadExpiryReport sorts deliveries in;
// ForEachExpiryGroup depends on it.
constexpr TExpiryGroup KGroups[] = {TExpiryGroup::Expired, TExpiryGroup::Warning, TExpiryGroup::Within};
const TLine KTableHeadings = {"EAN",       "Název",         "DS",           "DMT",     "Zbývá dní",
                              "Dodavatel", "Číslo faktury", "Podkategorie", "Počet Ks"};
constexpr size_t KDaysLeftColumn = KExpiryDaysLeftColumn;
// The CSV names the fields as they are stored (Číslo_faktury), as kdb dump does.
const std::vector<std::string> KCsvHeader = {"Skupina",   "EAN",       "Název",         "DS",           "DMT",
                                             "Zbývá dní", "Dodavatel", "Číslo_faktury", "Podkategorie", "Počet Ks"};

std::string RegionalDate(int32_t day) { return DateToStr(static_cast<TDateTime>(day)); }

// No days left gives an empty cell, while 0 still shows as "0".
std::string DaysText(const std::optional<int32_t>& days) { return days ? std::to_string(*days) : ""; }

// "7 dní", "1 dne": what follows "do".
std::string WithinDaysText(int32_t days) { return std::to_string(days) + (days == 1 ? " dne" : " dní"); }

// ---- the table

std::array<size_t, KColumnCount> ColumnWidths(const std::vector<TLine>& lines) {
  std::array<size_t, KColumnCount> widths{};
  // Headings count too, so no column is narrower than its heading; widths are the Utf8Length of
  // each text, not its bytes.
  for (size_t column = 0; column < KColumnCount; ++column) widths[column] = Utf8Length(KTableHeadings[column]);
  for (const TLine& line : lines)
    for (size_t column = 0; column < KColumnCount; ++column)
      widths[column] = std::max(widths[column], Utf8Length(line[column]));
  return widths;
}

// No line ends in blanks: a line whose last columns are empty stops at its last text.
void WriteTableLine(const TLine& line, const std::array<size_t, KColumnCount>& widths, std::ostream& out) {
  std::string text;
  for (size_t column = 0; column < KColumnCount; ++column) {
    // Widths come from ColumnWidths over the same lines and headings, so no cell is wider than its
    // column.
    const std::string padding(widths[column] - Utf8Length(line[column]), ' ');
    if (column > 0) text += "  ";
    // Days left are aligned right and every other column left, two blanks apart. With the days
    // column 9 wide for "Zbývá dní", "-3" gets 7 blanks before it.
    text += column == KDaysLeftColumn ? padding + line[column] : line[column] + padding;
  }
  // A line of blanks only is emptied: find_last_not_of gives npos, and npos + 1 wraps to 0.
  text.erase(text.find_last_not_of(' ') + 1);
  out << text << "\n";
}

// ---- the CSV

// A spreadsheet takes a cell that begins with one of these for a formula; behind an apostrophe
// it shows the text as it is.
TKdbCsvCell SpreadsheetText(const TExpiryText& value) {
  static constexpr std::string_view KFormulaStarts = "=+-@\t\r";
  // NULL and empty values pass unchanged; "-5" becomes "'-5" and "=A1" becomes "'=A1".
  if (!value || value->empty() || KFormulaStarts.find(value->front()) == std::string_view::npos) return value;
  return "'" + *value;
}

}  // namespace

std::string ExpiryShownText(const TExpiryText& value) { return value ? ShownText(*value) : std::string(); }

std::string ExpiryGroupName(TExpiryGroup group, int32_t withinDays) {
  switch (group) {
    case TExpiryGroup::Expired:
      return "Prošlé";
    case TExpiryGroup::Warning:
      return "Upozornění";
    case TExpiryGroup::Within:
      break;
  }
  // The within group is named with its days: 7 gives "Do 7 dní", and 1 gives "Do 1 dne".
  return "Do " + WithinDaysText(withinDays);
}

const TExpiryLine& ExpiryTableHeadings() { return KTableHeadings; }

TExpiryLine ExpiryTableLine(const TExpiringDelivery& delivery) {
  const auto date = [](const std::optional<int32_t>& day) { return day ? RegionalDate(*day) : std::string(); };
  return {ExpiryShownText(delivery.EAN),      ExpiryShownText(delivery.Name),
          date(delivery.DS),                  date(delivery.DMT),
          DaysText(delivery.DaysLeft),        ExpiryShownText(delivery.Supplier),
          ExpiryShownText(delivery.Invoice),  ExpiryShownText(delivery.Subcategory),
          ExpiryShownText(delivery.Pieces)};
}

std::string ExpiryReportTitle(const TExpiryReport& report) { return "Lhůty ke dni " + RegionalDate(report.ReportDay); }

std::string NothingListedText(const TExpiryReport& report) {
  const std::string text = "Ke dni " + RegionalDate(report.ReportDay) + " není žádné zboží prošlé";
  // The within days are named only when WithinDays is above 0, the only case in which that group
  // can hold anything.
  if (report.WithinDays > 0) return text + ", s upozorněním ani do " + WithinDaysText(report.WithinDays) + ".";
  return text + " ani s upozorněním.";
}

void ForEachExpiryGroup(const TExpiryReport& report, const TExpiryGroupVisitor& visit) {
  const auto& deliveries = report.Deliveries;
  // Deliveries must be ordered by group as KGroups lists them. Each group runs from First to the
  // first delivery of another group, and that end is where the next group's search starts. For
  // Expired, Expired, Within: Expired gets 0 to 2, Warning is empty and skipped, and Within gets 2
  // to 3.
  auto first = deliveries.begin();
  for (const TExpiryGroup group : KGroups) {
    const auto last = std::find_if(first, deliveries.end(),
                                   [group](const TExpiringDelivery& delivery) { return delivery.Place.Group != group; });
    if (first != last)
      visit(group, static_cast<size_t>(first - deliveries.begin()), static_cast<size_t>(last - deliveries.begin()));
    first = last;
  }
}

void WriteExpiryTable(const TExpiryReport& report, std::ostream& out) {
  if (report.Deliveries.empty()) {
    out << NothingListedText(report) << "\n";
    return;
  }
  std::vector<TLine> lines;
  // All lines are made before the widths, so the tables of all groups share one set of column
  // widths.
  for (const TExpiringDelivery& delivery : report.Deliveries) lines.push_back(ExpiryTableLine(delivery));
  const std::array<size_t, KColumnCount> widths = ColumnWidths(lines);
  out << ExpiryReportTitle(report) << "\n";
  ForEachExpiryGroup(report, [&](TExpiryGroup group, size_t first, size_t last) {
    out << "\n" << ExpiryGroupName(group, report.WithinDays) << " (" << (last - first) << ")\n";
    WriteTableLine(KTableHeadings, widths, out);
    for (size_t line = first; line < last; ++line) WriteTableLine(lines[line], widths, out);
  });
}

void WriteExpiryCsv(const TExpiryReport& report, std::ostream& out) {
  TKdbCsvWriter writer(out);
  // The header is written even when nothing is listed.
  writer.WriteHeader(KCsvHeader);
  const auto date = [](const std::optional<int32_t>& day) {
    // Dates go out in the kdb form rather than the regional one, and NULL becomes a null cell; the
    // day number is widened to a TDateTime first.
    return day ? KdbDateText(DateTimeToKDBDate(static_cast<TDateTime>(*day))) : std::nullopt;
  };
  for (const TExpiringDelivery& delivery : report.Deliveries) {
    const std::optional<int32_t>& daysLeft = delivery.DaysLeft;
    // The group name, the dates and the days left are written without SpreadsheetText; a NULL days
    // left is a null cell, not an empty text.
    const TKdbCsvCell cells[] = {ExpiryGroupName(delivery.Place.Group, report.WithinDays),
                                 SpreadsheetText(delivery.EAN),
                                 SpreadsheetText(delivery.Name),
                                 date(delivery.DS),
                                 date(delivery.DMT),
                                 daysLeft ? TKdbCsvCell(DaysText(daysLeft)) : std::nullopt,
                                 SpreadsheetText(delivery.Supplier),
                                 SpreadsheetText(delivery.Invoice),
                                 SpreadsheetText(delivery.Subcategory),
                                 SpreadsheetText(delivery.Pieces)};
    writer.WriteRecord(cells);
  }
}
