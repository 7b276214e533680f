#pragma once
// Operations on files by name. Failures raise EOSError.

#include <optional>
#include <string>

#include "platform/os/FileIdentity.h"

// Removes the file (not a folder).
void OSDeleteFile(const std::string& path);
// Renames or moves the file; never replaces an existing file (EEXIST).
void OSRenameFile(const std::string& oldPath, const std::string& newPath);
// Whether a file (anything but a folder) exists under the name.
bool OSFileExists(const std::string& path);

// Forces the names of the folder holding path (files created, removed or renamed in it) to the
// disk.
void OSSyncFolder(const std::string& path);
// The file the name stands for now (symbolic links followed); nullopt when nothing has the name.
std::optional<TOSFileIdentity> OSPathIdentity(const std::string& path);
// The one name every path of a file comes to: absolute, with every symbolic link and "." or
// ".." resolved (of a file not made yet, those of its folder).
std::string OSCanonicalPath(const std::string& path);
