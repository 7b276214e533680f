/*
 * Builds a test database in one go: creates the file, connects one session and, for each table
 * name, creates its metadata, most-updated and lock files. It then adds a table-list entry that
 * points at their start pages. At the end it applies the changes and disconnects, so the tables
 * are in the file before the function returns.
 */
#include "engine/disk/KDBSystemFilesTestSupport.h"

#include <mutex>

#include "engine/disk/KDBDiskDatabaseFiles.h"
#include "engine/disk/KDBTableLocksFile.h"

void KDBCreateTestDatabase(const std::string& path, uint16_t pageSize, int32_t maxConnections,
                           const std::vector<std::string>& tables) {
  TKDBDiskDatabaseFiles::CreateDatabase(path, {}, pageSize, KDBDefaultPageCountInExtent, maxConnections);
  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, path, {});
  // false asks ConnectSession for a single-user session.
  bool multiUser = false;
  bool repairNeeded = false;
  const int32_t session = database.ConnectSession(multiUser, repairNeeded);
  TKDBDiskPageManager& pageManager = database.PageManager();
  for (const std::string& table : tables) {
    // The metadata is 1500 copies of one letter chosen by the name's length; "orders" has 6
    // characters and gives 'g'.
    const std::string metadata(1500, static_cast<char>('a' + table.size() % 26));
    TKDBInternalDBTransactedAccessFile metadataFile(pageManager, ptTableMetaData);
    metadataFile.CreateFile(session);
    // The 1 before acaZLIB is the zlib level the header speaks of; the most-updated file below is
    // written uncompressed from offset 0.
    metadataFile.WriteFile(session, metadata.data(), 1, acaZLIB, static_cast<int32_t>(metadata.size()));
    TKDBInternalDBTransactedAccessFile mostUpdatedFile(pageManager, ptTableMostUpdated);
    mostUpdatedFile.CreateFile(session);
    const std::string state = "table state 1";
    mostUpdatedFile.WriteFile(session, state.data(), 0, acaNone, static_cast<int32_t>(state.size()));
    TKDBTableLocksFile locksFile(pageManager);
    // The lock file is sized by maxConnections, with rows of lock bytes and record slots for each
    // allowed session.
    locksFile.CreateFile(maxConnections);
    database.AddTableToList(session, pageManager.GetNextObjectID(), table, locksFile.StartPageNo(),
                            mostUpdatedFile.StartPageNo(), metadataFile.StartPageNo());
  }
  // The lock file is created without a session ID, and the lock-file tests apply such creation
  // through the system session. Everything written under the table session is applied next.
  pageManager.ApplyChanges(KDBSystemSessionID);
  pageManager.ApplyChanges(session);
  database.DisconnectSession(session);
}
