/*
 * Keeps, for each session and table, counts of shared and read-write locks, whether the
 * most-updated table data was loaded, and the table state recorded then. It also keeps a stack of
 * the tables each session works with. Session and Table create their entries on first use, so
 * calls need no set-up. Lock and unlock calls keep the counts. A loaded state stays fixed until
 * both counts fall to zero, and GetWorkTableState reports the state of the table at the top of the
 * work stack.
 */
#include "engine/disk/KDBDiskTablePagesCacheManager.h"

#include <algorithm>

TKDBDTPCSessionInfo& TKDBDiskTablePagesCacheManager::Session(int32_t sessionID) {
  // Shifts IDs by 2 and clamps at 0: -2 maps to 0, -1 to 1 and 0 to 2, and any ID below -2 also
  // maps to 0. The vector grows with default-filled entries.
  const auto index = static_cast<size_t>(std::max(sessionID + 2, 0));
  if (index >= FSessions.size()) FSessions.resize(index + 1);
  return FSessions[index];
}

TKDBDTPCTableInfo& TKDBDiskTablePagesCacheManager::Table(int32_t sessionID, int32_t tableID) {
  std::vector<TKDBDTPCTableInfo>& tables = Session(sessionID).FTableInfo;
  // Linear search returning the first match. A table not found is appended with zero lock counts,
  // not loaded, and state -1.
  const auto found = std::find_if(tables.begin(), tables.end(),
                                  [tableID](const TKDBDTPCTableInfo& table) { return table.TableID == tableID; });
  if (found != tables.end()) return *found;
  tables.push_back(TKDBDTPCTableInfo{tableID});
  return tables.back();
}

void TKDBDiskTablePagesCacheManager::Unlocked(TKDBDTPCTableInfo& table, int32_t& count) {
  // The count never goes below 0, so an unlock without a matching lock still runs the reset check.
  if (count > 0) --count;
  // The loaded state is cleared only when no lock of either kind is left. A shared unlock while a
  // read-write lock is held keeps it.
  if (table.TableSLockCount == 0 && table.TableRWLockCount == 0) {
    table.IsMostUpdatedLoaded = false;
    table.TableState = -1;
  }
}

void TKDBDiskTablePagesCacheManager::TableIsSLocked(int32_t sessionID, int32_t tableID) {
  ++Table(sessionID, tableID).TableSLockCount;
}

void TKDBDiskTablePagesCacheManager::TableIsSUnlocked(int32_t sessionID, int32_t tableID) {
  TKDBDTPCTableInfo& table = Table(sessionID, tableID);
  Unlocked(table, table.TableSLockCount);
}

void TKDBDiskTablePagesCacheManager::TableIsRWLocked(int32_t sessionID, int32_t tableID) {
  ++Table(sessionID, tableID).TableRWLockCount;
}

void TKDBDiskTablePagesCacheManager::TableIsRWUnlocked(int32_t sessionID, int32_t tableID) {
  TKDBDTPCTableInfo& table = Table(sessionID, tableID);
  Unlocked(table, table.TableRWLockCount);
}

bool TKDBDiskTablePagesCacheManager::GetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID) {
  return Table(sessionID, tableID).IsMostUpdatedLoaded;
}

void TKDBDiskTablePagesCacheManager::SetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID, int32_t tableState) {
  TKDBDTPCTableInfo& table = Table(sessionID, tableID);
  // The first recorded state wins. Setting 100 and then 101 without the counts dropping to 0 keeps
  // 100.
  if (table.IsMostUpdatedLoaded) return;
  table.IsMostUpdatedLoaded = true;
  table.TableState = tableState;
}

void TKDBDiskTablePagesCacheManager::BeginWorkWithTable(int32_t sessionID, int32_t tableID) {
  // The same table may be pushed more than once when work is nested.
  Session(sessionID).FWorkTableIDs.push_back(tableID);
}

void TKDBDiskTablePagesCacheManager::EndWorkWithTable(int32_t sessionID, int32_t tableID) {
  std::vector<int32_t>& work = Session(sessionID).FWorkTableIDs;
  const auto found = std::find(work.rbegin(), work.rend(), tableID);
  // Erases the most recent occurrence; std::next(found).base() turns the reverse iterator into a
  // forward iterator to that same element. An ID that is not on the stack is ignored.
  if (found != work.rend()) work.erase(std::next(found).base());
}

bool TKDBDiskTablePagesCacheManager::GetWorkTableState(int32_t sessionID, int32_t& state) {
  const std::vector<int32_t>& work = Session(sessionID).FWorkTableIDs;
  // With no work table, state is left untouched.
  if (work.empty()) return false;
  // If the work table was never locked, this creates its entry, giving state -1 and a false
  // result.
  const TKDBDTPCTableInfo& table = Table(sessionID, work.back());
  state = table.TableState;
  return table.TableSLockCount + table.TableRWLockCount > 0 && table.IsMostUpdatedLoaded;
}
