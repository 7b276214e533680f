#include "tools/kdb/KdbTransaction.h"

#include "engine/base/KDBException.h"
#include "engine/disk/KDBRollbackJournal.h"
#include "engine/sessions/KDBLocalSession.h"

namespace {

// After a failure: a commit undone while writing has ended the transaction already, and a
// rollback then would only replace the failure by "not within a transaction".
void RollBackWhatIsLeft(TKDBLocalSession& session) noexcept {
  if (!session.FInTransaction) return;
  try {
    session.Rollback();
  } catch (...) {
    // The first failure is what the user has to see. The changes a rollback drops were never
    // committed, and they and the session's locks end with the process.
  }
}

// The commit's last step is the removal of its journal and the flush of the folder after it:
// with the journal gone nobody can undo the commit any more.
bool OnlyTheFolderFlushFailed(TKDBLocalSession& session, const EKDBException& failure) {
  return failure.NativeError() == KDBErrCannotRemoveJournal.Code && !session.FInTransaction &&
         !session.FFileSystem->FileExists(TKDBRollbackJournal::FileNameFor(session.FDatabaseFileName));
}

}  // namespace

std::string KdbCommitChange(TKDBLocalSession& session, const std::function<void()>& change) {
  session.StartTransaction();
  try {
    change();
    session.Commit(true);
  } catch (const EKDBException& failure) {
    if (OnlyTheFolderFlushFailed(session, failure)) return failure.what();
    RollBackWhatIsLeft(session);
    throw;
  } catch (...) {
    RollBackWhatIsLeft(session);
    throw;
  }
  return {};
}
