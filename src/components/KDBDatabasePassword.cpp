// Changing the password of a database component's file.

#include "components/KDBDatabase.h"
#include "engine/disk/KDBDatabasePassword.h"

// Only on a closed component. The file is re-enciphered under the current password, retried
// through the password prompt, and FPassword changes only after success; progress is in percent
// and is skipped when total is zero.
void TKDBDatabase::ChangePassword(const std::string& newPassword) {
  CheckInactive();
  if (BeforeChangePassword) BeforeChangePassword(*this);
  const TKDBCopyProgress progress = [this](int64_t done, int64_t total) {
    if (OnChangePasswordProgress && total > 0) OnChangePasswordProgress(*this, static_cast<int>(done * 100 / total));
  };
  RetryWithPasswords([&] {
    KDBChangeDatabasePassword(FDatabaseFileName, {FPassword, 0}, {newPassword, FCryptoAlgorithm}, progress);
  });
  FPassword = newPassword;
  if (AfterChangePassword) AfterChangePassword(*this);
}
