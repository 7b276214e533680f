#include "engine/disk/KDBTakenPagesRecord.h"

#include "engine/base/KDBLittleEndian.h"

std::string TKDBTakenPagesRecord::FileNameFor(const std::string& databaseFileName, int32_t slot) {
  return databaseFileName + "-taken-" + std::to_string(slot);
}

std::string TKDBTakenPagesRecord::NameOf(int32_t slot) {
  if (FRecordsOfPath.empty() || FNameOfPath != FDatabase.FileName()) {
    FNameOfPath = FDatabase.FileName();
    FRecordsOfPath = FDatabase.FileSystem().CanonicalPath(FNameOfPath);
  }
  return FileNameFor(FRecordsOfPath, slot);
}

void TKDBTakenPagesRecord::Append(TOpenRecord& record, int32_t value) {
  uint8_t bytes[4];
  KDBPutLE<int32_t>(bytes, value);
  record.File->WriteAt(record.Size, bytes, sizeof bytes);
  record.Size += sizeof bytes;
}

void TKDBTakenPagesRecord::Note(int32_t sessionID, int32_t pageNo, int32_t databaseState) {
  TOpenRecord& record = FOpen[sessionID];
  if (record.Broken) return;
  try {
    if (!record.File) {
      record.File = FDatabase.FileSystem().CreateFile(NameOf(sessionID), fsDenyNone);
      Append(record, databaseState);
    }
    Append(record, pageNo);
  } catch (const std::exception&) {
    // The page stays taken without the record: its space is lost only if the process dies. The
    // record written so far still goes with the transaction.
    record.Broken = true;
  }
}

void TKDBTakenPagesRecord::Forget(int32_t sessionID) {
  const auto found = FOpen.find(sessionID);
  if (found == FOpen.end()) return;
  const bool made = found->second.File != nullptr;
  FOpen.erase(found);
  if (made) Remove(NameOf(sessionID));
}

std::optional<std::vector<int32_t>> TKDBTakenPagesRecord::LeftOn(int32_t slot, int32_t databaseState) {
  if (!Exists(slot)) return std::nullopt;
  const std::string name = NameOf(slot);
  const std::unique_ptr<TKDBFile> file = FDatabase.FileSystem().OpenFile(name, faRead, fsDenyNone);
  std::vector<uint8_t> bytes(static_cast<size_t>(file->Size()));
  bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
  std::vector<int32_t> pages;
  if (bytes.size() < 4) return pages;
  const int32_t recordState = KDBGetLE<int32_t>(bytes.data());
  // States count on past 2^31 and wrap: the difference tells which is older.
  if (static_cast<int32_t>(static_cast<uint32_t>(databaseState) - static_cast<uint32_t>(recordState)) < 0) return pages;
  for (size_t at = 4; at + 4 <= bytes.size(); at += 4) pages.push_back(KDBGetLE<int32_t>(bytes.data() + at));
  return pages;
}

void TKDBTakenPagesRecord::RemoveLeft(int32_t slot) { Remove(NameOf(slot)); }

// A record that stayed would list pages given back or committed, and the next session on the slot
// would give back pages in use: a failed removal raises, and what was to follow does not happen.
void TKDBTakenPagesRecord::Remove(const std::string& name) {
  if (FDatabase.FileSystem().FileExists(name)) FDatabase.FileSystem().DeleteFile(name);
}
