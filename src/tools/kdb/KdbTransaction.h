#pragma once
// The one transaction in which kdb import and kdb delete change a table: all of the change or
// none of it, and the failure that stopped it is the one reported.

#include <functional>
#include <string>

class TKDBLocalSession;

// Runs change in a transaction of the session and commits it flushed. When change or the commit
// fails, whatever the engine has not undone already is rolled back and the first failure is
// raised. A commit whose rollback journal is gone has landed: when only the flush of the folder
// after it failed, the change is done and the answer is that failure's text, for a warning;
// otherwise the answer is empty.
std::string KdbCommitChange(TKDBLocalSession& session, const std::function<void()>& change);
