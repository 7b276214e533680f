/*
 * Builds a notice from a report: the counts per group make the summary, the first deliveries make
 * the body lines, and urgency comes from any expired delivery. Deliveries are taken in the
 * report's order; nothing here sorts them.
 */
#include "receipt/ExpiryNotice.h"

#include <algorithm>

#include "platform/locale/DateTimeText.h"
#include "receipt/ExpiryReportText.h"

namespace {

size_t GroupCount(const TExpiryReport& report, TExpiryGroup group) {
  return static_cast<size_t>(std::count_if(report.Deliveries.begin(), report.Deliveries.end(),
                                           [group](const TExpiringDelivery& d) { return d.Place.Group == group; }));
}

std::string Summary(const TExpiryReport& report) {
  std::string summary;
  const auto add = [&summary](const std::string& part) {
    if (!summary.empty()) summary += ", ";
    summary += part;
  };
  // Groups are added in a fixed order, expired, then warning, then within, and empty groups are
  // left out. With 2 expired and no warnings the summary is "Lhůtník: 2 prošlé".
  if (const size_t expired = GroupCount(report, TExpiryGroup::Expired)) add(ExpiredCountText(expired));
  if (const size_t warning = GroupCount(report, TExpiryGroup::Warning))
    add(std::to_string(warning) + " s upozorněním");
  if (const size_t within = GroupCount(report, TExpiryGroup::Within)) {
    std::string group = ExpiryGroupName(TExpiryGroup::Within, report.WithinDays);
    group.front() = 'd';  // "Do 7 dní" within the sentence
    add(std::to_string(within) + " " + group);
  }
  return "Lhůtník: " + summary;
}

// "Rohlík tukový: DS 5.6.2013"; the earlier of DS and DMT.
std::string DeliveryLine(const TExpiringDelivery& delivery) {
  std::string line = ExpiryShownText(delivery.Name ? delivery.Name : delivery.EAN);
  // DS is used on a tie or when there is no DMT, and DMT when only it is set. With neither date
  // the line is the name alone.
  const bool useDS = delivery.DS && (!delivery.DMT || *delivery.DS <= *delivery.DMT);
  const std::optional<int32_t>& day = useDS ? delivery.DS : delivery.DMT;
  if (day) line += std::string(": ") + (useDS ? "DS " : "DMT ") + DateToStr(static_cast<TDateTime>(*day));
  return line;
}

std::string Body(const TExpiryReport& report) {
  std::string body;
  // At most KNoticeLines lines are shown.
  const size_t shown = std::min(report.Deliveries.size(), KNoticeLines);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) body += '\n';
    body += DeliveryLine(report.Deliveries[i]);
  }
  // Seven deliveries show five lines and end with "… a další 2"; exactly five add no closing line.
  if (report.Deliveries.size() > shown) {
    body += "\n… a další ";
    body += std::to_string(report.Deliveries.size() - shown);
  }
  return body;
}

}  // namespace

std::string ExpiredCountText(size_t count) {
  // 1 takes one form, 2 to 4 a second, and every other count, 0 and 11 included, a third.
  const char* word = count == 1 ? " prošlá" : count >= 2 && count <= 4 ? " prošlé" : " prošlých";
  return std::to_string(count) + word;
}

std::optional<TExpiryNotice> ExpiryNotice(const TExpiryReport& report) {
  if (report.Deliveries.empty()) return std::nullopt;
  return TExpiryNotice{Summary(report), Body(report), GroupCount(report, TExpiryGroup::Expired) > 0};
}
