#pragma once
// Changing the password of a database file, which re-enciphers the whole file in place.
//
// The file is opened exclusively: no other process (and no other session of this one) may have
// it open, and none can open it meanwhile. All of the change happens in one durable write
// section: every page is saved to the rollback journal before it is rewritten (a batch of pages
// at a time, one journal flush per batch), and the new cipher header goes in last. Interrupted
// at any point, the next opener puts the file back as it was: the old password opens it, the
// new one does not.

#include <string>

#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBFileSystem.h"
#include "engine/disk/KDBProgress.h"

// Gives the database file a new password: with a non-empty one, every page but the free-space
// maps and the pages of direct-access files is enciphered under a new key (new salt, new check
// block), with the cipher the new password names (0: the default); with an empty one the file
// becomes plain. Page stamps stay as they are. Progress counts the pages gone through.
//
// Errors: the usual open errors (a file in use among them), 30445 when the old password is not
// the file's, 30446 when a page does not decipher with it (nothing changed), 30804 for a file
// that cannot be written, 30805 for a cipher that is not available.
void KDBChangeDatabasePassword(const std::string& fileName, const TKDBPassword& oldPassword,
                               const TKDBPassword& newPassword, const TKDBCopyProgress& progress = {},
                               TKDBFileSystem& fileSystem = KDBOSFileSystem());
