/*
 * Reports where a delivery stands for a row of the receipt window by calling PlaceDelivery with no
 * days ahead, so only Expired and Warning occur. DaysLeft gives the days to the earlier of DS and
 * DMT, and Counted picks the Czech noun form for each number. ExpiryCountsText joins the report's
 * own group names with the counts.
 */
#include "receipt/ExpiryState.h"

#include "receipt/ExpiryReportText.h"

namespace {

// Czech counts a noun in three forms: one, two to four, five and more.
std::string Counted(int32_t count, const char* one, const char* few, const char* many) {
  // Only 1 takes the first form. 2 to 4 take the second, and every other count, 0 and 21 included,
  // the third: 3 gives "3 dny", 5 gives "5 dní".
  return std::to_string(count) + " " + (count == 1 ? one : count >= 2 && count <= 4 ? few : many);
}

// What is left of a delivery Days days before the earlier of its DS and DMT.
std::string LeftText(int32_t days) {
  if (days == 0) return "končí dnes";
  // The verb follows the same split: 2 to 4 give "zbývají", any other count "zbývá".
  return (days >= 2 && days <= 4 ? "zbývají " : "zbývá ") + Counted(days, "den", "dny", "dní");
}

}  // namespace

std::optional<TExpiryGroup> DeliveryState(const TExpiryDates& dates, int32_t today) {
  const std::optional<TExpiryPlace> place = PlaceDelivery(dates, today, 0);
  if (!place) return std::nullopt;
  return place->Group;
}

std::string DeliveryStateText(const TExpiryDates& dates, int32_t today) {
  const std::optional<TExpiryPlace> place = PlaceDelivery(dates, today, 0);
  const std::optional<int32_t> left = DaysLeft(dates, today);
  if (place && place->Group == TExpiryGroup::Expired)
    return "Prošlé před " + Counted(today - place->Day, "dnem", "dny", "dny");
  if (place) return left ? "Upozornění: " + LeftText(*left) : "Upozornění";
  if (!left) return {};
  std::string text = LeftText(*left);
  // Capitalising by arithmetic works only because every LeftText begins with the ASCII "z" or "k".
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string ExpiryCountsText(const TExpiryCounts& counts, int32_t withinDays) {
  using enum TExpiryGroup;
  return ExpiryGroupName(Expired, withinDays) + ": " + std::to_string(counts.Expired) + " · " +
         ExpiryGroupName(Warning, withinDays) + ": " + std::to_string(counts.Warning) + " · " +
         ExpiryGroupName(Within, withinDays) + ": " + std::to_string(counts.Within);
}
