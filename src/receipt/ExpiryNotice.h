#pragma once
// The desktop notification of the report: what a person reads at a glance in the morning.
//
//   summary  "Lhůtník: 2 prošlé, 3 s upozorněním" (and ", 1 do 7 dní"), naming only the groups
//            that have deliveries, the count before the word in its Czech form
//   body     a line per delivery, at most KNoticeLines, in the report's order: the name (the
//            code when it has none) and its earlier date of DS and DMT; then "… a další N"

#include <cstddef>
#include <optional>
#include <string>

#include "receipt/ExpiryReport.h"

inline constexpr size_t KNoticeLines = 5;

struct TExpiryNotice {
  std::string Summary;
  std::string Body;
  bool Urgent = false;  // something has expired
};

// Nothing when the report lists no delivery: then nobody is to be disturbed.
std::optional<TExpiryNotice> ExpiryNotice(const TExpiryReport& report);

// "1 prošlá", "2 prošlé", "5 prošlých": the count of expired deliveries in words.
std::string ExpiredCountText(size_t count);
