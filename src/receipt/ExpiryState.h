#pragma once
// Where a delivery stands on a day, as the receipt window shows it: the report's rule with no
// days ahead (expired: DS or DMT before the day; warning: EXDS or EXDMT on or before it), a
// Czech sentence for its row, and the line of counts below the grid.

#include <cstdint>
#include <optional>
#include <string>

#include "receipt/ExpiryReport.h"

// Expired or Warning; nothing for a delivery in neither.
std::optional<TExpiryGroup> DeliveryState(const TExpiryDates& dates, int32_t today);

// "Prošlé před 3 dny", "Upozornění: zbývá 5 dní", "Zbývá 40 dní"; empty when the delivery has
// neither DS nor DMT and no warning has come.
std::string DeliveryStateText(const TExpiryDates& dates, int32_t today);

// "Prošlé: 2 · Upozornění: 5 · Do 7 dní: 11"
std::string ExpiryCountsText(const TExpiryCounts& counts, int32_t withinDays);
