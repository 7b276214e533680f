/*
 * Writes the fuzzed bytes as a database file in a fresh folder and reads that file three ways in
 * turn. First a read-only multi-user session walks each table in its default order and then in
 * each of its indexes, fetching every visible field and streaming each non-null BLOB; the receipt
 * table also gets the window's filters. Then the expiry report and count run on the file, and last
 * a page manager opens it again for the table and database checkers. Each step is wrapped in
 * Answered, so the engine's errors end only that step while any other exception leaves
 * FuzzDatabaseImage. The folder is removed when the function leaves, on either path.
 */
#include "DatabaseImageFuzz.h"

#include <stdlib.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalBLOBStream.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/disk/KDBDatabaseChecker.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/sessions/KDBLocalSession.h"
#include "engine/tables/KDBTableChecker.h"
#include "receipt/ExpiryReport.h"
#include "receipt/ReceiptDatabases.h"
#include "receipt/ReceiptFilters.h"

namespace {

// 1 March 2027, the days the seed deliveries expire around.
constexpr int32_t KReportDay = 46447;
constexpr int32_t KWithinDays = 30;

// A damaged image is answered with the engine's errors; anything else goes on to the caller.
template <class TStep>
void Answered(TStep&& step) {
  // EKDBException and EDatabaseError are swallowed, so a damaged image ends only this step and the
  // caller goes on to the next one.
  try {
    step();
  } catch (const EKDBException&) {
  } catch (const EDatabaseError&) {
  }
}

// These three base types are the ones ReadRow also reads through a BLOB stream, on top of
// GetFieldValue.
bool IsBlobField(const TKDBFieldDef& field) {
  return field.FBaseFieldType == bftBlob || field.FBaseFieldType == bftClob || field.FBaseFieldType == bftWideClob;
}

void ReadBlob(TKDBLocalCursor& cursor, int32_t fieldNo) {
  TKDBLocalBLOBStream* stream = cursor.InternalCreateBlobStream(false, false, fieldNo, bomRead, false);
  // With no stream there is nothing to read or close, and the row walk goes on with the next
  // field.
  if (!stream) return;
  // The whole BLOB is read in one call into a buffer of the size the stream reports; a size of
  // zero skips Read.
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  cursor.InternalCloseBLOB(fieldNo);
}

void ReadRow(TKDBLocalCursor& cursor) {
  // A value is fetched for each visible field, and a BLOB-typed field whose value is not null is
  // also streamed in full.
  for (int32_t i = 0; i < cursor.FVisibleFieldDefs.GetCount(); ++i) {
    TKDBVariant value;
    cursor.GetFieldValue(value, i);
    if (IsBlobField(*cursor.FVisibleFieldDefs.GetFieldDef(i)) && !value.IsNull()) ReadBlob(cursor, i);
  }
}

// Every row the cursor's order and filter give; a walk with no end is the hang a finding is.
void Walk(TKDBLocalCursor& cursor) {
  // The loop stops at the first result that is not grrOK, so both the end of the rows and a read
  // failure end the walk quietly.
  cursor.InternalFirst();
  while (cursor.GetRecordBuffer(grmNext) == grrOK) ReadRow(cursor);
}

// The searches the receipt window sets on its grid.
void WalkWindowFilters(TKDBLocalCursor& cursor) {
  // Each filter gets its own Answered, so one failing filter still leaves the rest to run. The
  // date ranges use the report's day and window: DS looks forwards from it and DMT looks
  // backwards.
  const std::string filters[] = {
      EqualsFilter("Podkategorie", "Pečivo"),
      EqualsFilter("Číslo_faktury", "F-2"),
      PrefixFilter("EAN", "8594"),
      PrefixFilter("Název", "ro"),
      DateRangeFilter("DS", KReportDay, KReportDay + KWithinDays),
      DateRangeFilter("DMT", KReportDay - KWithinDays, KReportDay),
  };
  for (const std::string& filter : filters)
    Answered([&] {
      cursor.ActivateFilters(filter, false, true);
      Walk(cursor);
      cursor.DeactivateFilters();
    });
}

void WalkTable(TKDBLocalSession& session, const std::string& tableName) {
  auto cursor = std::make_unique<TKDBLocalCursor>(session);
  cursor->TableName = tableName;
  // A failed open throws out of WalkTable to the per-table Answered in WalkEveryTable, so the
  // remaining tables are still walked.
  cursor->OpenTableByFieldDefs({}, {}, {});
  Answered([&] { Walk(*cursor); });
  const TKDBIndexDefs& indexes = cursor->GetIndexDefs();
  // The same open cursor is switched to each index in turn, each switch in its own step, so one
  // index that fails still leaves the later ones to be tried.
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    Answered([&] {
      cursor->SetIndexName(indexes.GetIndexDef(i)->FName);
      Walk(*cursor);
    });
  if (tableName == KReceiptTableName) WalkWindowFilters(*cursor);
}

void WalkEveryTable(const std::string& file) {
  TKDBLocalSession session;
  session.FDatabaseName = file;
  session.FDatabaseFileName = file;
  session.FMultiUser = true;
  // Every image is opened read-only and with the password set, whether or not it is enciphered.
  session.FReadOnly = true;
  session.FPassword = TKDBPassword{std::string(KImagePassword)};
  // Connecting and listing share one step, so a file that cannot be connected skips every table.
  // Disconnecting is a separate step, so it is attempted even after a failure here.
  Answered([&] {
    session.SetConnected(true);
    for (const std::string& table : session.GetTablesList()) Answered([&] { WalkTable(session, table); });
  });
  Answered([&] { session.SetConnected(false); });
}

// The report reads the receipt table through the window's way of opening it; a file whose table
// lacks a field gets the report's own error.
void RunReport(const std::string& file) {
  // EKDBException is passed on as it is to Answered. Any other runtime_error is absorbed only when
  // its text contains "has no field", so every other report error leaves as a finding. The count
  // runs only when the report itself succeeded.
  Answered([&] {
    try {
      ReadExpiryReport(file, KReportDay, KWithinDays);
      CountExpiring(file, KReportDay, KWithinDays);
    } catch (const EKDBException&) {
      throw;
    } catch (const std::runtime_error& error) {
      if (std::string(error.what()).find("has no field") == std::string::npos) throw;
    }
  });
}

void Check(const std::string& file) {
  // The page manager is driven on its own with its own lock, apart from any session.
  std::recursive_mutex cSect;
  TKDBDiskPageManager pageManager(cSect);
  Answered([&] {
    bool multiUser = true;
    bool repairNeeded = false;
    bool readOnly = true;
    pageManager.OpenDatabase(file, TKDBPassword{std::string(KImagePassword)}, multiUser, false, repairNeeded,
                             readOnly);
    // The table checker runs first because the database checker is given the pages the tables
    // claim.
    const TKDBTableCheckReport tables = TKDBTableChecker(pageManager).Run();
    TKDBDatabaseChecker(pageManager, &tables.ClaimedPages).Run();
  });
  // Closing is a separate step, so it is attempted even when opening or checking failed.
  Answered([&] { pageManager.CloseDatabase(); });
}

// A folder of its own for one image, removed with everything in it.
class TImageFolder {
 public:
  // mkdtemp fills in the trailing XXXXXX within the string itself, hence the writable copy. A
  // failure is a runtime_error, which leaves the fuzz target as a finding.
  explicit TImageFolder(const std::filesystem::path& scratch) {
    std::string name = (scratch / "image-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder under " + scratch.string());
    FPath = name;
  }
  ~TImageFolder() {
    std::error_code ignored;
    // Removal errors are ignored so the destructor cannot throw, including while an exception is
    // unwinding.
    std::filesystem::remove_all(FPath, ignored);
  }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

}  // namespace

void FuzzDatabaseImage(std::span<const uint8_t> image, const std::filesystem::path& scratch) {
  const TImageFolder folder(scratch);
  const std::string file = (folder.Path() / KReceiptDatabaseFileName).string();
  {
    // The inner scope closes the stream before the engine opens the file.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
  }
  // The three readings run in this fixed order on the same file.
  WalkEveryTable(file);
  RunReport(file);
  Check(file);
}
