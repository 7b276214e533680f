#include "KDBEngineReceiptQueries.h"

#include "KDBReceiptRows.h"
#include "platform/locale/DateTimeText.h"

namespace {

constexpr const char* TableName = "příjem";
// The stores name each index after its field.
constexpr const char* DSIndexName = "DS";

// A day number as a date constant of a filter, written as the regional settings write dates,
// which is how the filter reads it.
std::string DateConstant(int32_t day) {
  std::string constant(1, '\'');
  return constant.append(DateToStr(static_cast<TDateTime>(day))).append(1, '\'');
}

}  // namespace

TEngineReceiptQueries::TEngineReceiptQueries(const std::string& fileName) {
  FSession.FDatabaseName = fileName;
  FSession.FDatabaseFileName = fileName;
  FSession.FFileSystem = &FFileSystem;
  FSession.SetConnected(true);
  FCursor = std::make_unique<TKDBLocalCursor>(FSession);
  FCursor->TableName = TableName;
  FCursor->OpenTableByFieldDefs({}, {}, {});
  FDSFieldNo = FCursor->VisibleFieldNo("DS");
}

TEngineReceiptQueries::~TEngineReceiptQueries() {
  FCursor.reset();
  FSession.SetConnected(false);
}

void TEngineReceiptQueries::ReadRow(TRowsRead& read) {
  for (int32_t fieldNo = 0; fieldNo < ReceiptColumnCount; ++fieldNo) {
    FCursor->GetFieldValue(FValue, fieldNo);
    if (fieldNo == FDSFieldNo) read.DSSum += static_cast<int64_t>(FValue.AsTDate());
  }
  ++read.Rows;
}

TRowsRead TEngineReceiptQueries::ReadFiltered(const std::string& filter) {
  FCursor->ActivateFilters(filter, false, false);
  FCursor->InternalFirst();
  TRowsRead read;
  // Only the first move searches the table: it marks every row of the view in the record
  // bitmap, and the later moves walk the bitmap.
  TKDBGetRecordResult result = FCursor->GetRecordBuffer(grmNext);
  FPlan = FCursor->LastSearchPlan();
  for (; result == grrOK; result = FCursor->GetRecordBuffer(grmNext)) ReadRow(read);
  FCursor->DeactivateFilters();
  return read;
}

TRowsRead TEngineReceiptQueries::ReadDSRange(int32_t firstDay, int32_t lastDay) {
  return ReadFiltered("DS >= " + DateConstant(firstDay) + " AND DS <= " + DateConstant(lastDay));
}

void TEngineReceiptQueries::DropDSIndex() { FCursor->DeleteIndex(DSIndexName); }

TRowsRead TEngineReceiptQueries::LocateEach(const std::vector<std::string>& values, bool caseInsensitive,
                                            bool partialKey) {
  TRowsRead read;
  for (size_t i = 0; i < values.size(); ++i) {
    const bool found = FCursor->Locate("EAN", TVariant(values[i]), caseInsensitive, partialKey);
    if (i == 0) FPlan = FCursor->LastSearchPlan();
    if (found) ReadRow(read);
  }
  return read;
}

TRowsRead TEngineReceiptQueries::FirstByEAN(const std::vector<std::string>& codes) {
  return LocateEach(codes, false, false);
}

// A partial Locate compares prefixes, which no key expresses: every lookup tests rows in
// physical order up to the first match.
TRowsRead TEngineReceiptQueries::FirstByEANPrefix(const std::vector<std::string>& prefixes) {
  return LocateEach(prefixes, true, true);
}

int64_t TEngineReceiptQueries::CountAll() {
  FPlan = "no search: the table's own row count";
  return FCursor->GetRecordCount();
}

int64_t TEngineReceiptQueries::CountDMTNotBeforeDS() {
  FCursor->ActivateFilters("DMT >= DS", false, false);
  const int64_t count = FCursor->GetRecordCount();
  FPlan = FCursor->LastSearchPlan();
  FCursor->DeactivateFilters();
  return count;
}
