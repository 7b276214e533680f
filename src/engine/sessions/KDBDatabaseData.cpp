/*
 * Shared base of an open database: the connected sessions and the open tables' data, with tables
 * found by name under the recursive critical section, and rollback sent to every table.
 */
#include "engine/sessions/KDBDatabaseData.h"

#include <algorithm>

#include "engine/disk/KDBTableListFile.h"
#include "engine/sessions/KDBBaseSession.h"

TKDBDatabaseData::~TKDBDatabaseData() = default;

void TKDBDatabaseData::ConnectSession(TKDBBaseSession& session) {
  std::lock_guard lock(FCSect);
  FSessionList.push_back(&session);
  session.FSessionID = 0;
}

void TKDBDatabaseData::DisconnectSession(TKDBBaseSession& session) {
  std::lock_guard lock(FCSect);
  // Removes every entry holding this session's address; a session not in the list is ignored.
  std::erase(FSessionList, &session);
}

bool TKDBDatabaseData::NoSessionsConnected() const { return FSessionList.empty(); }

std::vector<std::string> TKDBDatabaseData::GetTablesList() {
  std::lock_guard lock(FCSect);
  std::vector<std::string> names;
  for (const auto& tableData : FTableDataList) names.push_back(tableData->TableName());
  return names;
}

TKDBDiskTableData* TKDBDatabaseData::FindTableData(const TKDBTableCursor& cursor) {
  std::lock_guard lock(FCSect);
  for (const auto& tableData : FTableDataList)
    if (KDBSameTableName(tableData->TableName(), cursor.TableName)) return tableData.get();
  return nullptr;
}

TKDBDiskTableData& TKDBDatabaseData::FindOrCreateTableData(const TKDBTableCursor& cursor) {
  std::lock_guard lock(FCSect);
  // The mutex is recursive, so FindTableData can lock again on this thread; holding it over both
  // steps means no other thread's lookup or creation runs in between.
  if (TKDBDiskTableData* found = FindTableData(cursor)) return *found;
  return CreateTableData(cursor);
}

void TKDBDatabaseData::Rollback(int32_t sessionID) {
  std::lock_guard lock(FCSect);
  for (const auto& tableData : FTableDataList) tableData->Rollback(sessionID);
}

bool TKDBDatabaseData::TableExists(const std::string& tableName) {
  const std::vector<std::string> names = GetTablesList();
  // Uses the same name match as FindTableData, comparing table names with KDBSameTableName.
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return KDBSameTableName(name, tableName); });
}
