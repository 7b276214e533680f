// The table checker: the table list, each table's definitions and row count, its record pages
// and the record page index.

#include "engine/tables/KDBTableChecker.h"

#include <algorithm>
#include <cstring>

#include "engine/base/KDBBits.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBInternalDBTransactedAccessFile.h"
#include "engine/disk/KDBSystemDirectory.h"
#include "engine/metadata/KDBConstraintDef.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/streams/KDBMemoryStream.h"
#include "engine/tables/KDBSmallRecordPage.h"

namespace {

// ReadPage always yields a whole page, so its first four bytes are there to compare with the
// literal's four letters; the terminator is not compared.
bool HasPageSignature(const std::vector<uint8_t>& page) { return std::equal(page.begin(), page.begin() + 4, "KDBP"); }

// For example, columns A and B with B descending give "A, B DESC".
std::string ColumnsText(const TKDBIndexDef& indexDef) {
  std::string text;
  for (const TKDBIndexColumn& column : indexDef.FIndexColumns) {
    if (!text.empty()) text += ", ";
    text += column.FFieldName;
    if (column.FDescending) text += " DESC";
    if (column.FCaseInsensitive) text += " NO_CASE";
  }
  return text;
}

}  // namespace

// Only a reference is held, so the page manager must outlive the checker.
TKDBTableChecker::TKDBTableChecker(TKDBDiskPageManager& pageManager) : LPageManager(pageManager) {}

TKDBTableChecker::~TKDBTableChecker() = default;

TKDBTableCheckReport TKDBTableChecker::Run() {
  // The page count is the smaller of the header's count and the whole pages after the first page's
  // offset, with negatives taken as 0. A header counting 100 pages in a file with room for 80.5
  // gives 80.
  const int64_t pageSize = LPageManager.GetPageSize();
  const int64_t pageBytes = LPageManager.DatabaseFile().GetSize() - LPageManager.OffsetToFirstPage();
  FPageCount = static_cast<int32_t>(
      std::min<int64_t>(std::max(LPageManager.GetDBHeader().TotalPageCount, 0), std::max<int64_t>(pageBytes, 0) / pageSize));
  std::vector<TKDBTableListItem> tables;
  try {
    TKDBSystemDirectory directory(LPageManager);
    directory.LoadDirectory();
    TKDBTableListFile tableList(LPageManager);
    tableList.OpenFile(directory.GetFileFirstPageNo(dbftTablesList));
    tableList.Load(KDBSystemSessionID);
    tables = tableList.Items();
    // Only a readable table list makes the claimed-page list complete; any later gap in a table
    // sets it back to false.
    FReport.ClaimedPages.Complete = true;
  } catch (const std::exception& e) {
    FReport.Problems.push_back(std::string("The tables were not examined: the table list cannot be read (") +
                               e.what() + ").");
  }
  FReport.Tables.reserve(tables.size());
  for (const TKDBTableListItem& table : tables) CheckTable(table);
  return FReport;
}

void TKDBTableChecker::CheckTable(const TKDBTableListItem& item) {
  TTable table;
  table.Item = item;
  // The summary is appended before anything is read, so a table whose definitions fail still
  // appears in the report.
  table.Summary = &FReport.Tables.emplace_back();
  table.Summary->Name = item.TableName;
  table.Summary->TableID = item.TableID;
  table.Summary->FilePages = InternalFilePages(item.MetaDataFilePageNo, ptTableMetaData) +
                             InternalFilePages(item.MostUpdatedFilePageNo, ptTableMostUpdated) +
                             InternalFilePages(item.LocksFilePageNo, ptTableLocks);
  // FCurrent lets ReadPage and the key callbacks reach this table. It is cleared below because the
  // table is a local that ends with this call.
  FCurrent = &table;
  try {
    // The order matters: the row count must be known before the record pages are counted against
    // it, and the index and BLOB checks read the rows the record pages yield.
    if (LoadDefinitions(table)) {
      LoadRowCount(table);
      CheckRecordPages(table);
      CheckIndexes(table);
      CheckBlobs(table);
    }
  } catch (const std::exception& e) {
    Problem(table, "Table '", item.TableName, "' could not be examined to its end: ", e.what());
    FReport.ClaimedPages.Complete = false;
  }
  FCurrent = nullptr;
  // ProblemCount keeps counting past what Problem lists: 57 problems list 50, plus one line for
  // the other 7.
  if (table.ProblemCount > KDBMaxProblemsPerTable)
    FReport.Problems.push_back("Table '" + item.TableName + "' has " +
                               std::to_string(table.ProblemCount - KDBMaxProblemsPerTable) +
                               " further problems that are not listed.");
}

// The pages of an internal file's chain, counted as far as the chain can be followed.
int32_t TKDBTableChecker::InternalFilePages(int32_t startPageNo, uint16_t pageType) {
  std::set<int32_t> pages;
  std::vector<uint8_t> page;
  // The walk stops at -1, at a page already counted, at a page outside the file, or at a page of
  // another type. Pages are counted, not claimed. FCurrent is still null here, so a page that does
  // not decipher goes to the general problems.
  for (int32_t pageNo = startPageNo; pageNo != -1 && !pages.contains(pageNo) && ReadPage(pageNo, page);
       pageNo = KDBDecodePageHeader(page.data()).NextPageNo) {
    if (KDBDecodePageHeader(page.data()).PageType != pageType) break;
    pages.insert(pageNo);
  }
  return static_cast<int32_t>(pages.size());
}

// The metadata stream holds, in this order, the fields, the indexes, the constraints (read only to
// get past them) and the two index roots. Any failure leaves the table unexamined.
bool TKDBTableChecker::LoadDefinitions(TTable& table) {
  try {
    TKDBInternalDBTransactedAccessFile file(LPageManager, ptTableMetaData);
    file.OpenFile(table.Item.MetaDataFilePageNo);
    const std::vector<uint8_t> bytes = file.ReadWholeFile(KDBSystemSessionID, false);
    TKDBMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetPosition(0);
    table.Fields.LoadFromStream(stream);
    table.Fields.RecalcFieldOffsets();
    table.Indexes.LoadFromStream(stream);
    TKDBConstraintDefs constraints;
    constraints.LoadFromStream(stream);
    table.RecordPageIndexRoot = stream.ReadInt32();
    table.BlobPageIndexRoot = stream.ReadInt32();
    // This is the slot count a record page of this table is built with, so CheckRecordPage
    // computes the same bitmap and slot positions. A row too large for a page throws here and is
    // reported.
    table.MaxRecordsOnPage = KDBMaxRecordsOnPage(PageDataSize(), table.Fields.GetDiskRecordBufferSize());
  } catch (const std::exception& e) {
    Problem(table, "The definitions", Of(table), " cannot be read: ", e.what());
    FReport.ClaimedPages.Complete = false;
    return false;
  }
  table.Summary->DefinitionsRead = true;
  for (int32_t i = 0; i < table.Indexes.GetCount(); ++i) {
    const TKDBIndexDef& indexDef = *table.Indexes.GetIndexDef(i);
    table.Summary->Indexes.push_back({indexDef.FName, ColumnsText(indexDef), indexDef.FUnique, indexDef.FPrimary, 0});
  }
  return true;
}

// The most-updated file: int32 N, N int64 autoinc values, int32 table state, int32 row count.
void TKDBTableChecker::LoadRowCount(TTable& table) {
  std::vector<uint8_t> bytes;
  try {
    TKDBInternalDBTransactedAccessFile file(LPageManager, ptTableMostUpdated);
    file.OpenFile(table.Item.MostUpdatedFilePageNo);
    bytes = file.ReadWholeFile(KDBSystemSessionID, false);
  } catch (const std::exception& e) {
    Problem(table, "The most-updated file", Of(table), " cannot be read: ", e.what());
    return;
  }
  // An unreadable file leaves RowCount at -1, so the total is not compared. Fewer than 4 bytes
  // give -1 counters, which fails the check below. The state and count are the last 8 bytes: 3
  // fields need 4 + 24 + 8 = 36 bytes, with the count in bytes 32-35.
  const int64_t counters = bytes.size() >= 4 ? KDBGetLE<int32_t>(bytes.data()) : -1;
  const int64_t needed = 4 + counters * 8 + 8;
  if (counters < 0 || counters != table.Fields.GetCount() || static_cast<int64_t>(bytes.size()) < needed) {
    Problem(table, "The most-updated file", Of(table), " holds ", bytes.size(), " bytes, which are not ",
            table.Fields.GetCount(), " counters, a table state and a row count.");
    return;
  }
  table.Summary->RowCount = KDBGetLE<int32_t>(bytes.data() + needed - 4);
}

// ---- rows ------------------------------------------------------------------------------------

void TKDBTableChecker::CheckRecordPages(TTable& table) {
  const std::string owner = "the record page index" + Of(table);
  // Without this index the table's record pages can be neither found nor claimed.
  if (table.RecordPageIndexRoot == -1) {
    Problem(table, "Table '", table.Item.TableName, "' has no record page index.");
    FReport.ClaimedPages.Complete = false;
    return;
  }
  TKDBPageKeyRef keyRef;
  const TWalkedTree tree = WalkTree(table, owner, table.RecordPageIndexRoot, keyRef);
  table.Summary->RecordPageIndexPages = static_cast<int32_t>(tree.Pages.size());
  int64_t listedRows = 0;
  for (const TTreeEntry& entry : tree.Entries) {
    // The key starts with the page number and the reference with the page's row count, both
    // little-endian.
    const int32_t pageNo = KDBGetLE<int32_t>(entry.Key.data());
    const int32_t rows = KDBGetLE<uint16_t>(entry.Reference.data());
    listedRows += rows;
    if (rows == 0 || rows > table.MaxRecordsOnPage)
      Problem(table, owner, " lists page ", pageNo, " with ", rows, " rows, but a record page holds 1 to ",
              table.MaxRecordsOnPage, ".");
    CheckRecordPage(table, pageNo, rows);
  }
  // An unsound tree may have lost entries and their rows, so BLOB items that no row uses are then
  // not named.
  table.AllRowsRead = tree.Sound && table.AllRowsRead;
  const int64_t rowCount = table.Summary->RowCount;
  // The totals are compared only for a sound tree and a readable count; for example, pages listing
  // 5 and 7 rows against a count of 13.
  if (tree.Sound && rowCount >= 0 && listedRows != rowCount)
    Problem(table, owner, " counts ", listedRows, " rows, but the table's most-updated file counts ", rowCount, ".");
}

void TKDBTableChecker::CheckRecordPage(TTable& table, int32_t pageNo, int32_t listedRows) {
  std::vector<uint8_t> page;
  if (!ClaimPage(table, "the record pages" + Of(table), pageNo, ptTableRecord, page)) {
    table.AllRowsRead = false;
    return;
  }
  ++table.Summary->RecordPages;
  const int32_t objectID = KDBDecodePageHeader(page.data()).ObjectID;
  if (objectID != table.Item.TableID) {
    Problem(table, "Record page ", pageNo, Of(table), " belongs to the object ", objectID, " instead of the table (",
            table.Item.TableID, ").");
    table.AllRowsRead = false;
    return;
  }
  const int32_t slots = table.MaxRecordsOnPage;
  const int32_t bitmapBytes = (slots + 7) / 8;
  const int32_t diskSize = table.Fields.GetDiskRecordBufferSize();
  const uint8_t* data = page.data() + KDBDiskPageHeaderSize;
  // Bits from the last slot to the end of the bitmap's last byte must be 0: 13 slots take 2 bytes,
  // so bits 13-15 are tested. Only the first set bit is named.
  for (int32_t bit = slots; bit < bitmapBytes * 8; ++bit)
    if (KDBTestBit(data, bit)) {
      Problem(table, "Record page ", pageNo, Of(table), ": its slot bitmap marks slot ", bit, " beyond its ", slots,
              " slots.");
      break;
    }
  int32_t rows = 0;
  // Slot i starts after the bitmap, at i times the disk record size. Each row is kept as a memory
  // image, because index comparisons and BLOB locators use memory offsets.
  for (int32_t slot = 0; slot < slots; ++slot) {
    if (!KDBTestBit(data, slot)) continue;
    ++rows;
    std::vector<uint8_t> row(static_cast<size_t>(table.Fields.GetMemoryRecordBufferSize()), 0);
    DiskRecordBufferToMemRecordBuffer(table.Fields, data + bitmapBytes + slot * diskSize, row.data());
    table.Rows[{pageNo, static_cast<uint16_t>(slot)}] = std::move(row);
  }
  if (rows != listedRows)
    Problem(table, "Record page ", pageNo, Of(table), " holds ", rows, " rows, but the record page index counts ",
            listedRows, ".");
}

// ---- pages -----------------------------------------------------------------------------------

int32_t TKDBTableChecker::PageDataSize() const { return LPageManager.GetPageDataSize(); }

bool TKDBTableChecker::ReadPage(int32_t pageNo, std::vector<uint8_t>& page) {
  // Out-of-range numbers, -1 included, are refused unread. Only a missing page gives false; a page
  // that does not decipher is still returned, and the set makes sure it is named once.
  if (pageNo < 0 || pageNo >= FPageCount) return false;
  page.resize(LPageManager.GetPageSize());
  const TKDBPageImageResult result = LPageManager.ReadPageImage(pageNo, page.data());
  if (KDBPageDoesNotDecipher(result) && FUndecipheredPages.insert(pageNo).second) {
    std::string problem = KDBUndecipheredPageProblem(pageNo, result, page.data());
    if (FCurrent) Problem(*FCurrent, problem);
    else FReport.Problems.push_back(std::move(problem));
  }
  return result != pirMissing;
}

bool TKDBTableChecker::ClaimPage(TTable& table, const std::string& owner, int32_t pageNo, uint16_t pageType,
                                 std::vector<uint8_t>& page) {
  // A claimed page is refused before being read, so Page keeps its old contents. The same owner
  // means it is listed twice; another owner means two structures share it.
  const auto claimed = FReport.ClaimedPages.Owners.find(pageNo);
  if (claimed != FReport.ClaimedPages.Owners.end()) {
    if (claimed->second == owner)
      Problem(table, "Page ", pageNo, " comes twice in ", owner, ".");
    else
      Problem(table, "Page ", pageNo, " belongs both to ", claimed->second, " and to ", owner, ".");
  } else if (!ReadPage(pageNo, page)) {
    Problem(table, owner, " names page ", pageNo, ", which is outside the file.");
  } else if (const TKDBDiskPageHeader header = KDBDecodePageHeader(page.data());
             !HasPageSignature(page) || header.PageType != pageType) {
    Problem(table, "Page ", pageNo, " of ", owner, " has the page type ", header.PageType, " instead of ", pageType,
            " (", PageTypeName(pageType), ").");
  } else {
    // A removed stamp is named, but the page is still claimed and used.
    if (header.State == KDBPageStateRemoved) Problem(table, "Page ", pageNo, " of ", owner, " is stamped as removed.");
    FReport.ClaimedPages.Owners.emplace(pageNo, owner);
    return true;
  }
  // Any refusal marks the claimed-page list incomplete.
  FReport.ClaimedPages.Complete = false;
  return false;
}

std::string TKDBTableChecker::RowName(TKDBPageItemID recordID) {
  return "(page " + std::to_string(recordID.PageNo) + ", slot " + std::to_string(recordID.PageItemNo) + ")";
}

const TKDBFieldDefs* TKDBTableChecker::KeyFieldDefs() const { return FCurrent ? &FCurrent->Fields : nullptr; }

// The session is ignored. Rows come from the images CheckRecordPage kept, so a row on an unread
// page gives false.
bool TKDBTableChecker::ReadRecordForKey(int32_t, const TKDBPageItemID& recordID, uint8_t* recordBuffer) {
  if (!FCurrent) return false;
  const auto row = FCurrent->Rows.find(recordID);
  if (row == FCurrent->Rows.end()) return false;
  std::memcpy(recordBuffer, row->second.data(), row->second.size());
  return true;
}
