#pragma once
// Which cached pages a session may use without checking them against the file (multi-user).
//
// While a session holds a lock on the table it works with and has loaded that table's
// most-updated data, the table state found there changes with every committed change to the
// table; pages the session already checked under the same table state are still valid.

#include <cstdint>
#include <vector>

struct TKDBDTPCTableInfo {
  int32_t TableID = 0;
  int32_t TableSLockCount = 0;
  int32_t TableRWLockCount = 0;
  bool IsMostUpdatedLoaded = false;
  int32_t TableState = -1;
};

struct TKDBDTPCSessionInfo {
  std::vector<TKDBDTPCTableInfo> FTableInfo;
  std::vector<int32_t> FWorkTableIDs;
};

class TKDBDiskTablePagesCacheManager {
 public:
  void TableIsSLocked(int32_t sessionID, int32_t tableID);
  void TableIsSUnlocked(int32_t sessionID, int32_t tableID);
  void TableIsRWLocked(int32_t sessionID, int32_t tableID);
  void TableIsRWUnlocked(int32_t sessionID, int32_t tableID);
  bool GetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID);
  // Records the table state of freshly loaded most-updated data; ignored when already loaded.
  void SetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID, int32_t tableState);
  void BeginWorkWithTable(int32_t sessionID, int32_t tableID);
  void EndWorkWithTable(int32_t sessionID, int32_t tableID);
  // The table state of the table the session works with last; true only when the session holds
  // a lock on it and has loaded its most-updated data.
  bool GetWorkTableState(int32_t sessionID, int32_t& state);

 private:
  TKDBDTPCSessionInfo& Session(int32_t sessionID);
  TKDBDTPCTableInfo& Table(int32_t sessionID, int32_t tableID);
  // Decrements a positive count; with both counts 0 the entry forgets its loaded state.
  static void Unlocked(TKDBDTPCTableInfo& table, int32_t& count);

  // Indexed by session ID + 2.
  std::vector<TKDBDTPCSessionInfo> FSessions;
};
