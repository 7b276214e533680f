#include "receipt/ExpiryReport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "engine/cursors/KDBConsistentRead.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "platform/locale/Collation.h"
#include "platform/locale/DateTimeText.h"
#include "receipt/ReceiptDatabases.h"
#include "receipt/ReceiptSession.h"

namespace {

// The date columns, in the order they are read.
constexpr const char* KDateColumns[] = {"DS", "DMT", "EXDS", "EXDMT"};

// The fields the report reads of a row.
enum TReadField { rfEAN, rfName, rfDS, rfDMT, rfEXDS, rfEXDMT, rfSupplier, rfInvoice, rfSubcategory, rfPieces, rfCount };
constexpr const char* KReadFieldNames[rfCount] = {"EAN",   "Název",     "DS",            "DMT",          "EXDS",
                                                  "EXDMT", "Dodavatel", "Číslo_faktury", "Podkategorie", "Počet Ks"};

// The earliest of the days that Qualifies admits; nothing when none does.
template <typename TQualifies>
std::optional<int32_t> Earliest(std::initializer_list<std::optional<int32_t>> days, TQualifies qualifies) {
  std::optional<int32_t> earliest;
  for (const std::optional<int32_t>& day : days)
    if (day && qualifies(*day) && (!earliest || *day < *earliest)) earliest = day;
  return earliest;
}

std::optional<int32_t> DaysLeft(const TExpiryDates& dates, int32_t reportDay) {
  const std::optional<int32_t> nearest = Earliest({dates.DS, dates.DMT}, [](int32_t) { return true; });
  if (!nearest) return std::nullopt;
  return *nearest - reportDay;
}

bool HasIndexOn(TKDBLocalCursor& cursor, const char* fieldName) {
  for (const char* order : {"ASC", "DESC"})
    if (cursor.IndexExists({fieldName}, {order}, {"CASE"})) return true;
  return false;
}

bool StandsBefore(const TExpiringDelivery& a, const TExpiringDelivery& b) {
  if (a.Place.Group != b.Place.Group) return a.Place.Group < b.Place.Group;
  if (a.Place.Day != b.Place.Day) return a.Place.Day < b.Place.Day;
  if (const int names = AnsiCompareStr(a.Name.value_or(""), b.Name.value_or(""))) return names < 0;
  return AnsiCompareStr(a.EAN.value_or(""), b.EAN.value_or("")) < 0;
}

// Places the rows that filters select, each row once however many filters select it.
class TExpiryReader {
 public:
  TExpiryReader(TKDBLocalCursor& cursor, TExpiryReport& report) : FCursor(cursor), FReport(report) {
    for (int32_t field = 0; field < rfCount; ++field) {
      FFieldNos[field] = cursor.VisibleFieldNo(KReadFieldNames[field]);
      if (FFieldNos[field] == -1)
        throw std::runtime_error("the table \"" + cursor.TableName + "\" has no field \"" + KReadFieldNames[field] + "\"");
    }
  }

  void Read(const std::string& filter) {
    FCursor.ActivateFilters(filter, false, false);
    FCursor.InternalFirst();
    // The first move searches the table and marks every row of the filter; the later ones
    // walk the marks.
    TKDBGetRecordResult result = FCursor.GetRecordBuffer(grmNext);
    FReport.SearchPlans.push_back(FCursor.LastSearchPlan());
    for (; result == grrOK; result = FCursor.GetRecordBuffer(grmNext)) TakeRow();
    if (result == grrError)
      throw std::runtime_error("the table \"" + FCursor.TableName + "\" stayed locked by another program; try again");
    FCursor.DeactivateFilters();
  }

 private:
  void TakeRow() {
    const TKDBPageItemID& id = FCursor.RecordID;
    if (!FSeen.insert(static_cast<uint64_t>(static_cast<uint32_t>(id.PageNo)) << 16 | id.PageItemNo).second) return;
    const TExpiryDates dates{Day(rfDS), Day(rfDMT), Day(rfEXDS), Day(rfEXDMT)};
    const std::optional<TExpiryPlace> place = PlaceDelivery(dates, FReport.ReportDay, FReport.WithinDays);
    if (!place) return;
    FReport.Deliveries.push_back({*place, Text(rfEAN), Text(rfName), dates.DS, dates.DMT,
                                  DaysLeft(dates, FReport.ReportDay), Text(rfSupplier), Text(rfInvoice),
                                  Text(rfSubcategory), Text(rfPieces)});
  }

  // A date or date-time field by its day.
  std::optional<int32_t> Day(TReadField field) {
    FCursor.GetFieldValue(FValue, FFieldNos[field]);
    if (FValue.IsNull()) return std::nullopt;
    return static_cast<int32_t>(std::floor(FValue.AsTDateTime()));
  }

  TExpiryText Text(TReadField field) {
    FCursor.GetFieldValue(FValue, FFieldNos[field]);
    if (FValue.IsNull()) return std::nullopt;
    return FValue.AsAnsiString();
  }

  TKDBLocalCursor& FCursor;
  TExpiryReport& FReport;
  int32_t FFieldNos[rfCount];
  TKDBVariant FValue;
  std::unordered_set<uint64_t> FSeen;  // record IDs, page number and item number in one
};

// The date columns each read takes: those with an index of their own one by one, then the
// others together.
std::vector<std::vector<std::string>> ColumnsByRead(TKDBLocalCursor& cursor) {
  std::vector<std::vector<std::string>> reads;
  std::vector<std::string> unindexed;
  for (const char* column : KDateColumns) {
    if (HasIndexOn(cursor, column))
      reads.push_back({column});
    else
      unindexed.push_back(column);
  }
  if (!unindexed.empty()) reads.push_back(unindexed);
  return reads;
}

}  // namespace

std::optional<TExpiryPlace> PlaceDelivery(const TExpiryDates& dates, int32_t reportDay, int32_t withinDays) {
  if (const auto day = Earliest({dates.DS, dates.DMT}, [&](int32_t d) { return d < reportDay; }))
    return TExpiryPlace{TExpiryGroup::Expired, *day};
  if (const auto day = Earliest({dates.EXDS, dates.EXDMT}, [&](int32_t d) { return d <= reportDay; }))
    return TExpiryPlace{TExpiryGroup::Warning, *day};
  const auto within = [&](int32_t d) { return d > reportDay && static_cast<int64_t>(d) - reportDay <= withinDays; };
  if (const auto day = Earliest({dates.DS, dates.DMT, dates.EXDS, dates.EXDMT}, within))
    return TExpiryPlace{TExpiryGroup::Within, *day};
  return std::nullopt;
}

// Every delivery of the report has a date before the day after the last day of the report
// (the end): DS, DMT, EXDS or EXDMT. A read per date column with an index of its own finds the
// rows of that column as one range of the index, without reading a row it does not return; an
// OR of comparisons is served by no index, so the columns without one share a single scan. The
// rows found include some of no group (a use-by date of the report day itself), which placing
// leaves out, and rows that more than one read finds, which are placed once.
TExpiryReport ReadExpiryReport(const std::filesystem::path& databaseFile, int32_t reportDay, int32_t withinDays) {
  TExpiryReport report;
  report.ReportDay = reportDay;
  report.WithinDays = withinDays;
  TReceiptSession connection(databaseFile, true, false);
  const std::unique_ptr<TKDBLocalCursor> cursor = connection.OpenTable(KReceiptTableName);
  const TKDBConsistentRead oneState(*cursor);
  TExpiryReader reader(*cursor, report);
  const std::string beforeEnd = " < '" + DateToStr(static_cast<TDateTime>(reportDay) + withinDays + 1) + "'";
  for (const std::vector<std::string>& columns : ColumnsByRead(*cursor)) {
    std::string filter;
    for (const std::string& column : columns) filter += (filter.empty() ? "" : " OR ") + column + beforeEnd;
    reader.Read(filter);
  }
  std::stable_sort(report.Deliveries.begin(), report.Deliveries.end(), StandsBefore);
  return report;
}
