#pragma once
// The filtered reads on a receipt table in a database file of the engine, through a local
// session and a cursor on "příjem" in physical order, as the receipt window reads it: range
// filters with ActivateFilters, lookups with Locate, counts with GetRecordCount. The file is
// reached through a counting file system, whose read calls are the pages read.

#include <memory>
#include <string>

#include "KDBReceiptQueries.h"
#include "engine/cursors/KDBLocalCursor.h"
#include "engine/disk/KDBFaultFileSystem.h"
#include "engine/sessions/KDBLocalSession.h"

class TEngineReceiptQueries final : public TReceiptQueries {
 public:
  // Opens the receipt table of an existing database file.
  explicit TEngineReceiptQueries(const std::string& fileName);
  ~TEngineReceiptQueries() override;

  TRowsRead ReadDSRange(int32_t firstDay, int32_t lastDay) override;
  void DropDSIndex() override;
  TRowsRead FirstByEAN(const std::vector<std::string>& codes) override;
  TRowsRead FirstByEANPrefix(const std::vector<std::string>& prefixes) override;
  int64_t CountAll() override;
  int64_t CountDMTNotBeforeDS() override;
  const std::string& Plan() const override { return FPlan; }
  int64_t PageReads() override { return FFileSystem.Count(fcRead); }

 private:
  // Every row the filter lets through.
  TRowsRead ReadFiltered(const std::string& filter);
  // The first row of each value of the EAN, the options as Locate takes them.
  TRowsRead LocateEach(const std::vector<std::string>& values, bool caseInsensitive, bool partialKey);
  // Takes every field of the cursor's row and counts the row.
  void ReadRow(TRowsRead& read);

  TKDBFaultFileSystem FFileSystem;
  TKDBLocalSession FSession;
  std::unique_ptr<TKDBLocalCursor> FCursor;
  int32_t FDSFieldNo = -1;
  TKDBVariant FValue;
  std::string FPlan;
};
