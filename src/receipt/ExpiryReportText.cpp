#include "receipt/ExpiryReportText.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

#include "csv/KdbCsv.h"
#include "csv/KdbDateTimeText.h"
#include "engine/base/KDBTypes.h"
#include "platform/locale/DateTimeText.h"
#include "platform/locale/TextCodec.h"

namespace {

constexpr size_t KColumnCount = 9;
using TLine = std::array<std::string, KColumnCount>;

constexpr TExpiryGroup KGroups[] = {TExpiryGroup::Expired, TExpiryGroup::Warning, TExpiryGroup::Within};
const TLine KTableHeadings = {"EAN",       "Název",         "DS",           "DMT",     "Zbývá dní",
                              "Dodavatel", "Číslo faktury", "Podkategorie", "Počet Ks"};
constexpr size_t KDaysLeftColumn = 4;
// The CSV names the fields as they are stored (Číslo_faktury), as kdb dump does.
const std::vector<std::string> KCsvHeader = {"Skupina",   "EAN",       "Název",         "DS",           "DMT",
                                             "Zbývá dní", "Dodavatel", "Číslo_faktury", "Podkategorie", "Počet Ks"};

std::string RegionalDate(int32_t day) { return DateToStr(static_cast<TDateTime>(day)); }

std::string DaysText(const std::optional<int32_t>& days) { return days ? std::to_string(*days) : ""; }

// "7 dní", "1 dne": what follows "do".
std::string WithinDaysText(int32_t days) { return std::to_string(days) + (days == 1 ? " dne" : " dní"); }

// ---- the table

TLine TableLine(const TExpiringDelivery& delivery) {
  const auto date = [](const std::optional<int32_t>& day) { return day ? RegionalDate(*day) : std::string(); };
  return {delivery.EAN.value_or(""),      delivery.Name.value_or(""),        date(delivery.DS),
          date(delivery.DMT),             DaysText(delivery.DaysLeft),       delivery.Supplier.value_or(""),
          delivery.Invoice.value_or(""),  delivery.Subcategory.value_or(""), delivery.Pieces.value_or("")};
}

std::array<size_t, KColumnCount> ColumnWidths(const std::vector<TLine>& lines) {
  std::array<size_t, KColumnCount> widths{};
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
    const std::string padding(widths[column] - Utf8Length(line[column]), ' ');
    if (column > 0) text += "  ";
    text += column == KDaysLeftColumn ? padding + line[column] : line[column] + padding;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  out << text << "\n";
}

void WriteNothingListed(const TExpiryReport& report, std::ostream& out) {
  out << "Ke dni " << RegionalDate(report.ReportDay) << " není žádné zboží prošlé";
  if (report.WithinDays > 0)
    out << ", s upozorněním ani do " << WithinDaysText(report.WithinDays) << ".\n";
  else
    out << " ani s upozorněním.\n";
}

}  // namespace

std::string ExpiryGroupName(TExpiryGroup group, int32_t withinDays) {
  switch (group) {
    case TExpiryGroup::Expired:
      return "Prošlé";
    case TExpiryGroup::Warning:
      return "Upozornění";
    case TExpiryGroup::Within:
      break;
  }
  return "Do " + WithinDaysText(withinDays);
}

void WriteExpiryTable(const TExpiryReport& report, std::ostream& out) {
  if (report.Deliveries.empty()) return WriteNothingListed(report, out);
  std::vector<TLine> lines;
  for (const TExpiringDelivery& delivery : report.Deliveries) lines.push_back(TableLine(delivery));
  const std::array<size_t, KColumnCount> widths = ColumnWidths(lines);
  out << "Lhůty ke dni " << RegionalDate(report.ReportDay) << "\n";
  auto first = report.Deliveries.begin();
  for (const TExpiryGroup group : KGroups) {
    const auto last = std::find_if(first, report.Deliveries.end(),
                                   [group](const TExpiringDelivery& delivery) { return delivery.Place.Group != group; });
    if (first == last) continue;
    out << "\n" << ExpiryGroupName(group, report.WithinDays) << " (" << (last - first) << ")\n";
    WriteTableLine(KTableHeadings, widths, out);
    for (auto delivery = first; delivery != last; ++delivery)
      WriteTableLine(lines[static_cast<size_t>(delivery - report.Deliveries.begin())], widths, out);
    first = last;
  }
}

void WriteExpiryCsv(const TExpiryReport& report, std::ostream& out) {
  TKdbCsvWriter writer(out);
  writer.WriteHeader(KCsvHeader);
  const auto date = [](const std::optional<int32_t>& day) {
    return day ? KdbDateText(DateTimeToKDBDate(static_cast<TDateTime>(*day))) : std::nullopt;
  };
  for (const TExpiringDelivery& delivery : report.Deliveries) {
    const std::optional<int32_t>& daysLeft = delivery.DaysLeft;
    const TKdbCsvCell cells[] = {ExpiryGroupName(delivery.Place.Group, report.WithinDays),
                                 delivery.EAN,
                                 delivery.Name,
                                 date(delivery.DS),
                                 date(delivery.DMT),
                                 daysLeft ? TKdbCsvCell(DaysText(daysLeft)) : std::nullopt,
                                 delivery.Supplier,
                                 delivery.Invoice,
                                 delivery.Subcategory,
                                 delivery.Pieces};
    writer.WriteRecord(cells);
  }
}
