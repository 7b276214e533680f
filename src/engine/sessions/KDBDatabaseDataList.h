#pragma once
// The database data of every database open in the process, found by file and session name: the
// same file (its path made absolute and free of links and dots; Linux file names keep their
// case) under the same session name (ignoring ASCII case). All lookups, creations and removals
// run under the list's lock.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/sessions/KDBDiskDatabaseData.h"

class TKDBBaseSession;

bool KDBSameDatabaseFile(const std::string& a, const std::string& b);

class TKDBDatabaseDataList {
 public:
  static TKDBDatabaseDataList& Instance();

  std::recursive_mutex& CriticalSection() { return FCSect; }
  // The entry of the session's file and session name; nil when none. "MEMORY" and "TEMP" are
  // not served here (30750).
  TKDBDiskDatabaseData* Find(const TKDBBaseSession& session);
  // The entry, made for the session when missing.
  TKDBDiskDatabaseData& FindOrCreate(const TKDBBaseSession& session, const TKDBDatabaseOpenOptions& options);
  // Removes and frees the entry.
  void Remove(TKDBDiskDatabaseData& databaseData);

 private:
  std::recursive_mutex FCSect;
  std::vector<std::unique_ptr<TKDBDiskDatabaseData>> FList;
};
