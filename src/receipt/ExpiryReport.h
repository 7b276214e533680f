#pragma once
// What expires soon: the deliveries of the receipt table whose dates have come by a report day,
// in three groups. A delivery is in the first group it qualifies for, and in no other:
//
//   expired      DS or DMT before the report day: a use-by date of the day itself has not
//                passed yet
//   warning      EXDS or EXDMT on or before the report day
//   within       DS, DMT, EXDS or EXDMT after the report day, at most WithinDays days after it
//                (no delivery is in it when WithinDays is 0)
//
// The warning dates are date-times and count by their day. In its group a delivery stands by
// the date that put it there (the earliest of its dates that qualify for the group), then by
// Název and by EAN in the collation of the regional settings. A delivery whose dates are all
// NULL is in no group. "Days left" are the days from the report day to the earlier of DS and
// DMT, negative once it has passed; nothing when both are NULL.
//
// Days are whole days since 30 December 1899, as TDateTime counts them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBPageItemID.h"

enum class TExpiryGroup { Expired, Warning, Within };

// The dates of a delivery; the warning dates by their day.
struct TExpiryDates {
  std::optional<int32_t> DS = std::nullopt;
  std::optional<int32_t> DMT = std::nullopt;
  std::optional<int32_t> EXDS = std::nullopt;
  std::optional<int32_t> EXDMT = std::nullopt;
};

// Where a delivery stands: its group and the date that put it there.
struct TExpiryPlace {
  TExpiryGroup Group;
  int32_t Day;
};

// Nothing when the delivery is in no group.
std::optional<TExpiryPlace> PlaceDelivery(const TExpiryDates& dates, int32_t reportDay, int32_t withinDays);

// The days from Day to the earlier of DS and DMT, negative once it has passed; nothing when
// both are NULL.
std::optional<int32_t> DaysLeft(const TExpiryDates& dates, int32_t day);

// A text field's value; nothing for NULL.
using TExpiryText = std::optional<std::string>;

struct TExpiringDelivery {
  TExpiryPlace Place;
  TExpiryText EAN;
  TExpiryText Name;
  std::optional<int32_t> DS = std::nullopt;
  std::optional<int32_t> DMT = std::nullopt;
  std::optional<int32_t> DaysLeft;
  TExpiryText Supplier;
  TExpiryText Invoice;
  TExpiryText Subcategory;
  TExpiryText Pieces;
  TKDBPageItemID RecordID = {};  // the delivery's row in the file
};

struct TExpiryReport {
  int32_t ReportDay = 0;
  int32_t WithinDays = 0;
  // The expired ones first, then the warnings, then those within the days, each group in order.
  std::vector<TExpiringDelivery> Deliveries;
  // How each read of the table found its rows (an index range or a scan), in the order read.
  std::vector<std::string> SearchPlans;
};

// Reads the report out of the receipt database file through a multi-user session, as the
// window opens the file: windows may work on it meanwhile, and nothing is written to it. Each
// date column with an index of its own is read as one range of it; the others together in one
// scan of the table. Raises the engine's error when the file cannot be opened or read, and
// std::runtime_error when its receipt table lacks a field the report shows.
// The password opens an enciphered file.
TExpiryReport ReadExpiryReport(const std::filesystem::path& databaseFile, int32_t reportDay, int32_t withinDays,
                               const TKDBPassword& password = {});

// How many deliveries each group holds, in the order of TExpiryGroup.
struct TExpiryCounts {
  int64_t Expired = 0;
  int64_t Warning = 0;
  int64_t Within = 0;
};

// The number of deliveries ReadExpiryReport lists in each group, from the same committed state;
// the date columns with an index of their own are read in their index alone, the others in a
// scan. Raises the engine's error when the file cannot be opened or read (or lacks a date
// column).
TExpiryCounts CountExpiring(const std::filesystem::path& databaseFile, int32_t reportDay, int32_t withinDays,
                            const TKDBPassword& password = {});
