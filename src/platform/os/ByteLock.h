#pragma once
// Open File Description byte-range locks on a descriptor (fcntl F_OFD_SETLK / F_OFD_GETLK).
//
// They belong to the open file description, not to the process: two descriptors opened
// separately conflict even inside one process, a descriptor's own locks never conflict with
// each other (locking a byte it already holds succeeds), and all of them are released when the
// last descriptor of the description is closed, also when the process dies.
//
// An exclusive lock needs a descriptor open for writing. On a read-only descriptor an exclusive
// lock is emulated: take a shared lock, then make sure no other description holds any lock on
// the range, else drop it again. Against write locks this is as exact as a write lock; two
// read-only descriptors racing for the same free byte may both be refused (never both granted).
//
// Failures other than a conflict raise EOSError naming the file path.

#include <cstdint>
#include <string>

// Tries to lock [offset, offset + count) exclusively, without waiting; false on a conflict.
bool OFDTryExclusive(int handle, bool writable, int64_t offset, int64_t count, const std::string& path);

// Tries to take a shared lock on one byte, without waiting; false on a conflict.
bool OFDTryShared(int handle, int64_t offset, const std::string& path);

void OFDUnlock(int handle, int64_t offset, int64_t count, const std::string& path);

// Whether another open file description holds any lock on [offset, offset + count).
bool OFDLockedByOther(int handle, int64_t offset, int64_t count, const std::string& path);
