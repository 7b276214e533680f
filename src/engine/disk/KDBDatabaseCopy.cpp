/*
 * Copies the page manager's open file into a target in pieces of at most 1 MiB, at the same
 * offsets, and then sets the target's size. The whole copy runs under the page manager's critical
 * section, a header section and the object-ID lock. No commit and no new object ID can land
 * between two pieces. Write failures of the target are turned into KDBErrWriteCopy with the
 * database's name.
 */
#include "engine/disk/KDBDatabaseCopy.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/base/KDBException.h"
#include "platform/os/OSError.h"

namespace {

constexpr int64_t KCopyPieceSize = 1 << 20;

void WritePiece(TKDBFile& target, const std::string& databaseName, int64_t offset, const void* bytes, size_t count) {
  try {
    target.WriteAt(offset, bytes, count);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrWriteCopy, {databaseName, error.what()});
  }
}

}  // namespace

int64_t KDBCopyDatabaseFile(TKDBDiskPageManager& pageManager, TKDBFile& target, const TKDBCopyProgress& progress) {
  std::lock_guard lock(pageManager.CriticalSection());
  TKDBHeaderSection noCommits(pageManager, KDBErrDatabaseLockedOnCopy);
  const TKDBFileLockGuard noNewObjectIDs(pageManager, &TKDBDiskPageManager::LockLastObjectID,
                                         &TKDBDiskPageManager::UnlockLastObjectID, KDBErrObjectIDLockedOnCopy);
  TKDBDatabaseFile& file = pageManager.DatabaseFile();
  const int64_t total = file.GetSize();
  // The buffer is no bigger than the file, so small files do not take a full piece. An empty file
  // allocates nothing, copies nothing and gives the target size 0.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(total, KCopyPieceSize)));
  for (int64_t copied = 0; copied < total;) {
    const size_t count = static_cast<size_t>(std::min(total - copied, KCopyPieceSize));
    // ReadBuffer zero-fills a short read but answers the real count. A file that shrank during the
    // copy is therefore caught here and reported with its current size.
    if (file.ReadBuffer(piece.data(), KDBErrReadForCopy, copied, count) != count)
      throw EKDBException(KDBErrReadForCopy, {file.FileName(), copied, static_cast<int64_t>(count), copied,
                                              file.GetSize(), 0, "the file ended early"});
    WritePiece(target, file.FileName(), copied, piece.data(), count);
    copied += static_cast<int64_t>(count);
    if (progress) progress(copied, total);
  }
  try {
    target.SetSize(total);
  } catch (const EOSError& error) {
    throw EKDBException(KDBErrWriteCopy, {file.FileName(), error.what()});
  }
  // Reached only after every piece and the size were written. Any throw before it leaves the
  // section without Done.
  noCommits.Done();
  return total;
}
