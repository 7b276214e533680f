#pragma once
// Share modes of a freshly opened descriptor, emulated with Open File Description locks on the
// reserved bytes (see FileMode.h).

#include <string>

#include "platform/os/FileMode.h"

// Takes the share-mode locks of an open with the given access and share mode; false when an open
// of another description excludes it or is excluded by it. On false the caller must close the
// descriptor, which drops whatever was taken.
//
// Where one byte cannot do (a read-only exclusive open, writers against deny-write opens), each
// open takes its own byte before it tests the opposite one, so of two opens racing each other at
// least one sees the other: a race may refuse both, never admit both.
bool OFDApplyShareMode(int handle, TFileAccess access, TFileShare share, const std::string& path);
