#pragma once
// The rollback journal of a database file: "<database file>-journal" in the same folder.
//
// Every change a process makes to the shared areas of a database file (a commit, a page taken
// from or given back to the free-space maps, the file cut or grown) happens while it holds the
// header lock: a write section. Before the first byte of a region is overwritten in a section,
// the region as it was goes to the journal. When the section ends, the journal is removed: that
// is the moment its changes become permanent. A writer that dies on the way leaves the journal
// behind; whoever takes the header lock next puts the old bytes back and removes it, so that the
// file holds either all of the interrupted section or none of it.
//
// The journal's name comes from the database file's canonical path (symbolic links resolved),
// so that every path of the file finds the same journal.
//
// Stored form (little-endian):
//   header   8  "KDBJRNL2" ("KDBJRNL1": an older journal, without the state below)
//            8  nonce, random for each journal
//            8  size of the database file when the journal began
//            4  the database header's State when the journal began
//            4  CRC-32 of the bytes above
// A journal belongs to the file as its writer left it: the header's State is the one the
// journal began with, or the next one (the writer's commit wrote its header), or torn between
// the two. A journal found beside a file in any other state (a backup copied back over the
// file, another database given its name) would write another file's pages into it: it is set
// aside as "<journal>.unmatched" (".unmatched.2", ... when that exists) and never played.
//   records  8  offset of the region in the database file, or -1: the pages the section took
//               from the free-space maps and nothing committed refers to (int32 page numbers),
//               given back when the section is undone
//            4  length n of the region
//            4  CRC-32 of the nonce, the 12 bytes above and the region's bytes
//            n  the region's bytes as they were
// The journal ends at the first record that is incomplete or does not check out: a record is
// complete in the journal before any byte of its region is overwritten, so a torn record
// protects nothing yet. A journal whose header does not check out holds nothing to put back.
//
// A durable section (a flushed commit) forces the journal to the disk before the first region
// is overwritten, the database file before the journal is removed, and then the folder, so that
// the commit survives a power loss as well as a killed process.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/disk/KDBDatabaseFile.h"

// Bytes [Offset, Offset + Length) of the database file.
struct TKDBFileRegion {
  int64_t Offset = 0;
  int64_t Length = 0;
};

class TKDBRollbackJournal {
 public:
  // The database file must outlive the journal.
  explicit TKDBRollbackJournal(TKDBDatabaseFile& database);
  TKDBRollbackJournal(const TKDBRollbackJournal&) = delete;
  TKDBRollbackJournal& operator=(const TKDBRollbackJournal&) = delete;
  ~TKDBRollbackJournal();

  static std::string FileNameFor(const std::string& databaseFileName);
  // The name a journal that does not belong to its file is set aside under.
  static std::string SetAsideNameFor(const std::string& journalFileName);

  // Whether a journal lies beside the database file: its writer is at work or died at work.
  bool Exists() const;

  // Starts a write section; the journal itself is made with the first region saved.
  void Begin(bool durable);
  bool InSection() const { return FInSection; }
  bool Durable() const { return FDurable; }
  void SetDurable(bool durable) { FDurable = durable; }
  // Saves the regions not saved yet in this section, in one write (and one flush when durable).
  // The part of a region beyond the size the file had when the journal began is not saved:
  // cutting the file back to that size restores it.
  void Save(const std::vector<TKDBFileRegion>& regions, const std::vector<int32_t>& freshPages = {});
  // A region that needs no saving in this section (a page nothing committed refers to).
  void Exempt(int64_t offset) { FSavedOffsets.insert(offset); }
  // The section's writes are done and become permanent; the journal goes.
  void End();
  // Puts back every region the section saved, restores the file's size and ends the section.
  // Answers the fresh pages the section noted: the caller gives them back to the maps.
  std::vector<int32_t> RollBack();
  // Puts back what a journal left by a writer that died holds, and removes it; answers the fresh
  // pages it noted, for the caller to give back. The caller holds the header lock. 30732 when
  // the file cannot be written.
  std::vector<int32_t> Recover();

 private:
  TKDBFileSystem& FileSystem() const { return FDatabase.FileSystem(); }
  // The journal's name for the database file's canonical path.
  const std::string& JournalName() const;
  int32_t DatabaseState();
  void StartJournal();
  // Renames a journal that does not belong to the file out of the way.
  void SetAside();
  // The records of the saved regions not yet in the journal, as stored.
  std::vector<uint8_t> EncodeRecords(const std::vector<TKDBFileRegion>& regions);
  void EncodeFreshPages(const std::vector<int32_t>& freshPages, std::vector<uint8_t>& records) const;
  void AppendToJournal(const std::vector<uint8_t>& bytes);
  // Writes the valid records of the journal file back into the database file and restores its
  // size; the journal file stays. Nullopt when the journal does not belong to the file: it is set
  // aside instead, and nothing of it is written.
  std::optional<std::vector<int32_t>> PutBack();
  // PutBack, then the journal goes; answers the fresh pages it noted.
  std::vector<int32_t> PutBackAndRemove();
  // With syncFolder, the removal reaches the disk before this returns.
  void RemoveJournal(bool syncFolder);
  void CloseJournal();

  TKDBDatabaseFile& FDatabase;
  std::string FFileName;
  mutable std::string FNameOfPath;     // the path JournalName was found for
  mutable std::string FJournalOfPath;  // and the journal's name for it
  std::unique_ptr<TKDBFile> FJournal;  // open from the first saved region to the section's end
  bool FStarted = false;               // this section made a journal that is still there
  int64_t FJournalSize = 0;
  std::vector<uint8_t> FPendingHeader;  // written with the first records
  uint64_t FNonce = 0;
  int64_t FDatabaseSize = 0;  // when the journal began
  int32_t FDatabaseState = 0;
  std::set<int64_t> FSavedOffsets;
  bool FInSection = false;
  bool FDurable = false;
  std::mt19937_64 FRandom;
};
