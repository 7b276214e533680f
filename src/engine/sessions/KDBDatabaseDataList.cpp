/*
 * Keeps the one process-wide list of open databases' data, each entry owned here and shared by the
 * sessions of the same file and session name. FindOrCreate looks up and inserts under one lock,
 * and Remove frees the entry, so references to it must not be used afterwards.
 */
#include "engine/sessions/KDBDatabaseDataList.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/KDBException.h"
#include "engine/disk/KDBTableListFile.h"
#include "engine/sessions/KDBBaseSession.h"

bool KDBSameDatabaseFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  // Passing the error code keeps weakly_canonical from throwing; the two paths are compared as
  // normalized absolute paths.
  return std::filesystem::weakly_canonical(a, ignored) == std::filesystem::weakly_canonical(b, ignored);
}

TKDBDatabaseDataList& TKDBDatabaseDataList::Instance() {
  static TKDBDatabaseDataList list;
  return list;
}

TKDBDiskDatabaseData* TKDBDatabaseDataList::Find(const TKDBBaseSession& session) {
  std::lock_guard lock(FCSect);
  if (session.FDatabaseName == "MEMORY" || session.FDatabaseName == "TEMP")
    throw EKDBException(KDBErrInMemoryDatabaseNotServed, {session.FDatabaseName});
  for (const auto& entry : FList)
    if (KDBSameDatabaseFile(entry->FDatabaseName, session.FDatabaseFileName) &&
        KDBSameTableName(entry->FSessionName, session.FSessionName))
      return entry.get();
  return nullptr;
}

TKDBDiskDatabaseData& TKDBDatabaseDataList::FindOrCreate(const TKDBBaseSession& session,
                                                         const TKDBDatabaseOpenOptions& options) {
  std::lock_guard lock(FCSect);
  if (TKDBDiskDatabaseData* found = Find(session)) return *found;
  auto created = std::make_unique<TKDBDiskDatabaseData>(session.FDatabaseFileName, options);
  created->FSessionName = session.FSessionName;
  FList.push_back(std::move(created));
  // Each entry lives in its own heap object, so this reference stays valid when the vector grows.
  return *FList.back();
}

void TKDBDatabaseDataList::Remove(TKDBDiskDatabaseData& databaseData) {
  std::lock_guard lock(FCSect);
  std::erase_if(FList, [&](const auto& entry) { return entry.get() == &databaseData; });
}
