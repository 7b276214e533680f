#pragma once
// A copy of an open database file, taken while other processes keep working on it.
//
// Every change to the file's shared areas (a commit above all) is written under the header lock,
// with the rollback journal that makes it whole. The copy is read under the same lock, after
// what a writer that died in the middle of a change left in the journal is put back: it holds
// every change committed before it, whole, and nothing of the ones after. The object-ID counter
// changes under a lock of its own, which the copy holds as well. Lock bytes and the record IDs
// beside them tell who holds what in the running processes; in a copy no one does.
//
// The locks are held only while the bytes go to the target; flushing the target to the disk is
// left to the caller, after they are released.

#include <cstdint>

#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBProgress.h"

// Copies every byte of the page manager's open file into target at the same offsets and gives
// the target the file's size; answers that size. Progress counts the bytes copied. 30780 / 30781
// when the locks are not granted in time, 30732 when a journal must be put back but the file is
// open read-only, 30782 / 30783 when reading the file or writing the target fails.
int64_t KDBCopyDatabaseFile(TKDBDiskPageManager& pageManager, TKDBFile& target, const TKDBCopyProgress& progress = {});
