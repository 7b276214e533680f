#pragma once
// The pages a session's open transaction has taken from the free-space maps, kept in
// "<database file>-taken-<session slot>" beside the file while the transaction runs.
//
// The maps mark a page taken the moment a transaction takes it, so that no other process takes
// it too; what the transaction writes there (also pages written ahead of a large commit) is
// nobody's until it commits. A process that dies before its commit leaves such pages taken with
// nothing referring to them. The next session on the same slot (every slot, for a single-user
// opener) gives them back from the record.
//
// A page is noted once the maps hold it taken for good (a process killed in between loses that one
// page's space). A record lists only pages nobody else can hold: it goes before the commit hands its new pages
// to the journal (which gives them back itself when it is played) and before a rollback gives
// them back. A process that dies in between loses their space, never a page in use.
//
// A record is played only on the file it was written for, as far as that can be told: the
// database header's State (the count of commits) when the transaction took its first page comes
// first, and a file whose State is older (an earlier copy put back over it) has those pages in
// other uses, or free: such a record is dropped.
//
// Stored form (int32 little-endian each): the State, then the page numbers one after another; a
// torn last one is not read.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/disk/KDBDatabaseFile.h"

class TKDBTakenPagesRecord {
 public:
  // The database file must outlive the record.
  explicit TKDBTakenPagesRecord(TKDBDatabaseFile& database) : FDatabase(database) {}
  TKDBTakenPagesRecord(const TKDBTakenPagesRecord&) = delete;
  TKDBTakenPagesRecord& operator=(const TKDBTakenPagesRecord&) = delete;

  static std::string FileNameFor(const std::string& databaseFileName, int32_t slot);

  // Adds the page to the session's record, made with its first page. A record that cannot be
  // written leaves the page taken all the same: if the process then dies, only its space is lost.
  void Note(int32_t sessionID, int32_t pageNo, int32_t databaseState);
  // The session's transaction no longer needs its record: it is removed (raises when it cannot be).
  void Forget(int32_t sessionID);
  // Whether a record of the slot lies beside the database file.
  bool Exists(int32_t slot) { return FDatabase.FileSystem().FileExists(NameOf(slot)); }
  // The pages of a record a process that held the slot left behind, for the file in the given
  // State (none when the record is older than the file); nullopt when there is no record.
  std::optional<std::vector<int32_t>> LeftOn(int32_t slot, int32_t databaseState);
  // Removes the record of the slot, once its pages are given back.
  void RemoveLeft(int32_t slot);

 private:
  std::string NameOf(int32_t slot);
  struct TOpenRecord;
  static void Append(TOpenRecord& record, int32_t value);
  void Remove(const std::string& name);

  TKDBDatabaseFile& FDatabase;
  std::string FNameOfPath;    // the path the records' names were found for
  std::string FRecordsOfPath;  // and the canonical name they start with
  struct TOpenRecord {
    std::unique_ptr<TKDBFile> File;  // made with the first page
    int64_t Size = 0;
    bool Broken = false;  // a write failed: nothing more is noted until the record goes
  };
  std::map<int32_t, TOpenRecord> FOpen;  // by session
};
