#include "receipt/ExpiryReport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "engine/cursors/KDBConsistentRead.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "platform/locale/Collation.h"
#include "platform/locale/DateTimeText.h"
#include "receipt/ReceiptDatabases.h"
#include "engine/api/KDBEngine.h"

namespace {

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

bool HasIndexOn(TKDBLocalCursor& cursor, const char* fieldName) {
  for (const char* order : {"ASC", "DESC"})
    if (cursor.IndexExists({fieldName}, {order}, {"CASE"})) return true;
  return false;
}

// The columns each read takes: those with an index of their own one by one, then the others
// together (an OR of comparisons is served by no index, so they share a single scan).
std::vector<std::vector<std::string>> ColumnsByRead(TKDBLocalCursor& cursor, std::initializer_list<const char*> columns) {
  std::vector<std::vector<std::string>> reads;
  std::vector<std::string> unindexed;
  for (const char* column : columns) {
    if (HasIndexOn(cursor, column))
      reads.push_back({column});
    else
      unindexed.push_back(column);
  }
  if (!unindexed.empty()) reads.push_back(unindexed);
  return reads;
}

std::string DateLiteral(double day) { return "'" + DateToStr(static_cast<TDateTime>(day)) + "'"; }

// The rows with a date in one of the columns on a day from From (none: any day) to before
// Until: dates and date-times alike count by their day, NULL on none.
TKDBBitsArray RowsDatedIn(TKDBLocalCursor& cursor, std::initializer_list<const char*> columns,
                          std::optional<double> from, double until) {
  TKDBBitsArray rows;
  for (const std::vector<std::string>& read : ColumnsByRead(cursor, columns)) {
    std::string filter;
    for (const std::string& column : read) {
      const std::string lower = from ? column + " >= " + DateLiteral(*from) : column + " IS NOT NULL";
      filter += (filter.empty() ? "(" : " OR (") + lower + " AND " + column + " < " + DateLiteral(until) + ")";
    }
    cursor.ActivateFilters(filter, false, false);
    rows.Unite(cursor.RowsInView());
    cursor.DeactivateFilters();
  }
  return rows;
}

bool StandsBefore(const TExpiringDelivery& a, const TExpiringDelivery& b) {
  if (a.Place.Group != b.Place.Group) return a.Place.Group < b.Place.Group;
  if (a.Place.Day != b.Place.Day) return a.Place.Day < b.Place.Day;
  if (const int names = AnsiCompareStr(a.Name.value_or(""), b.Name.value_or(""))) return names < 0;
  return AnsiCompareStr(a.EAN.value_or(""), b.EAN.value_or("")) < 0;
}

// Places the rows that filters select, each row once however many filters select it, and
// hands each placed row to OnPlaced with the reader, which reads the row's other fields.
class TExpiryReader {
 public:
  using TOnPlaced = std::function<void(TExpiryReader&, const TExpiryPlace&, const TExpiryDates&)>;

  TExpiryReader(TKDBLocalCursor& cursor, int32_t reportDay, int32_t withinDays, TOnPlaced onPlaced)
      : FCursor(cursor), FReportDay(reportDay), FWithinDays(withinDays), FOnPlaced(std::move(onPlaced)) {
    for (int32_t field = 0; field < rfCount; ++field) {
      FFieldNos[field] = cursor.VisibleFieldNo(KReadFieldNames[field]);
      if (FFieldNos[field] == -1)
        throw std::runtime_error("the table \"" + cursor.TableName + "\" has no field \"" + KReadFieldNames[field] + "\"");
    }
  }

  // Every delivery of a group has a date before the day after the last day of the report
  // (the end): DS, DMT, EXDS or EXDMT. A read per date column with an index of its own finds
  // the rows of that column as one range of the index, without reading a row it does not
  // return; an OR of comparisons is served by no index, so the columns without one share a
  // single scan. The rows found include some of no group (a use-by date of the report day
  // itself), which placing leaves out, and rows that more than one read finds, placed once.
  // Returns how each read found its rows.
  // The reads see one committed state of the table: another program's stock-in counts whole or
  // not at all.
  std::vector<std::string> ReadAll() {
    const TKDBConsistentRead oneState(FCursor);
    std::vector<std::string> plans;
    const std::string beforeEnd = " < " + DateLiteral(static_cast<double>(FReportDay) + FWithinDays + 1);
    for (const std::vector<std::string>& columns : ColumnsByRead(FCursor, {"DS", "DMT", "EXDS", "EXDMT"})) {
      std::string filter;
      for (const std::string& column : columns) filter += (filter.empty() ? "" : " OR ") + column + beforeEnd;
      plans.push_back(Read(filter));
    }
    return plans;
  }

  TExpiryText Text(TReadField field) {
    FCursor.GetFieldValue(FValue, FFieldNos[field]);
    if (FValue.IsNull()) return std::nullopt;
    return FValue.AsAnsiString();
  }

  const TKDBPageItemID& RecordID() const { return FCursor.RecordID; }

 private:
  std::string Read(const std::string& filter) {
    FCursor.ActivateFilters(filter, false, false);
    FCursor.InternalFirst();
    // The first move searches the table and marks every row of the filter; the later ones
    // walk the marks.
    TKDBGetRecordResult result = FCursor.GetRecordBuffer(grmNext);
    std::string plan = FCursor.LastSearchPlan();
    for (; result == grrOK; result = FCursor.GetRecordBuffer(grmNext)) TakeRow();
    if (result == grrError)
      throw std::runtime_error("the table \"" + FCursor.TableName + "\" stayed locked by another program; try again");
    FCursor.DeactivateFilters();
    return plan;
  }

  void TakeRow() {
    const TKDBPageItemID& id = FCursor.RecordID;
    if (!FSeen.insert(static_cast<uint64_t>(static_cast<uint32_t>(id.PageNo)) << 16 | id.PageItemNo).second) return;
    const TExpiryDates dates{Day(rfDS), Day(rfDMT), Day(rfEXDS), Day(rfEXDMT)};
    if (const std::optional<TExpiryPlace> place = PlaceDelivery(dates, FReportDay, FWithinDays)) FOnPlaced(*this, *place, dates);
  }

  // A date or date-time field by its day.
  std::optional<int32_t> Day(TReadField field) {
    FCursor.GetFieldValue(FValue, FFieldNos[field]);
    if (FValue.IsNull()) return std::nullopt;
    return static_cast<int32_t>(std::floor(FValue.AsTDateTime()));
  }

  TKDBLocalCursor& FCursor;
  const int32_t FReportDay;
  const int32_t FWithinDays;
  const TOnPlaced FOnPlaced;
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

std::optional<int32_t> DaysLeft(const TExpiryDates& dates, int32_t day) {
  const std::optional<int32_t> nearest = Earliest({dates.DS, dates.DMT}, [](int32_t) { return true; });
  if (!nearest) return std::nullopt;
  return *nearest - day;
}

TExpiryReport ReadExpiryReport(const std::filesystem::path& databaseFile, int32_t reportDay, int32_t withinDays,
                               const TKDBPassword& password) {
  TExpiryReport report;
  report.ReportDay = reportDay;
  report.WithinDays = withinDays;
  TKDBConnection connection(databaseFile, {.MultiUser = true, .Password = password});
  const std::unique_ptr<TKDBLocalCursor> cursor = connection.OpenTable(KReceiptTableName);
  TExpiryReader reader(*cursor, reportDay, withinDays,
                       [&](TExpiryReader& row, const TExpiryPlace& place, const TExpiryDates& dates) {
    report.Deliveries.push_back({place, row.Text(rfEAN), row.Text(rfName), dates.DS, dates.DMT,
                                 DaysLeft(dates, reportDay), row.Text(rfSupplier), row.Text(rfInvoice),
                                 row.Text(rfSubcategory), row.Text(rfPieces), row.RecordID()});
  });
  report.SearchPlans = reader.ReadAll();
  std::stable_sort(report.Deliveries.begin(), report.Deliveries.end(), StandsBefore);
  return report;
}

// Each group's rows as sets of rows, each column with an index read as one range of it and
// never a row read: the expired ones, the warnings but for those, the rows dated within the days
// but for both.
TExpiryCounts CountExpiring(const std::filesystem::path& databaseFile, int32_t reportDay, int32_t withinDays,
                            const TKDBPassword& password) {
  TKDBConnection connection(databaseFile, {.MultiUser = true, .Password = password});
  const std::unique_ptr<TKDBLocalCursor> cursor = connection.OpenTable(KReceiptTableName);
  const TKDBConsistentRead oneState(*cursor);
  const double day = reportDay;
  const TKDBBitsArray expired = RowsDatedIn(*cursor, {"DS", "DMT"}, std::nullopt, day);
  TKDBBitsArray warning = RowsDatedIn(*cursor, {"EXDS", "EXDMT"}, std::nullopt, day + 1);
  warning.Subtract(expired);
  TExpiryCounts counts{expired.NonZeroBitCount(), warning.NonZeroBitCount(), 0};
  if (withinDays > 0) {
    TKDBBitsArray within = RowsDatedIn(*cursor, {"DS", "DMT", "EXDS", "EXDMT"}, day + 1, day + withinDays + 1);
    within.Subtract(expired);
    within.Subtract(warning);
    counts.Within = within.NonZeroBitCount();
  }
  return counts;
}
