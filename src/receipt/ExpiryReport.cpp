#include "receipt/ExpiryReport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <unordered_set>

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

// Every delivery of the report has a date before the day after the last day of the report, so
// one condition per column finds them all, with rows of no group among them (a use-by date of
// the report day itself) that placing leaves out. An index serves a single comparison; an OR
// of comparisons on several columns is served by none, so the columns without an index of
// their own share one scan instead of one each.
TExpiryReport ReadExpiryReport(const std::filesystem::path& databaseFile, int32_t reportDay, int32_t withinDays) {
  TExpiryReport report;
  report.ReportDay = reportDay;
  report.WithinDays = withinDays;
  TReceiptSession connection(databaseFile, true, false);
  const std::unique_ptr<TKDBLocalCursor> cursor = connection.OpenTable(KReceiptTableName);
  TExpiryReader reader(*cursor, report);
  const std::string beforeEnd = " < '" + DateToStr(static_cast<TDateTime>(reportDay) + withinDays + 1) + "'";
  std::string unindexed;
  for (const char* column : KDateColumns) {
    const std::string condition = column + beforeEnd;
    if (HasIndexOn(*cursor, column))
      reader.Read(condition);
    else
      unindexed += (unindexed.empty() ? "" : " OR ") + condition;
  }
  if (!unindexed.empty()) reader.Read(unindexed);
  std::stable_sort(report.Deliveries.begin(), report.Deliveries.end(), StandsBefore);
  return report;
}
