#pragma once
// Folders of the running program.

#include <filesystem>

// The folder of the running executable (symbolic links resolved); raises EOSError when the
// system cannot tell.
std::filesystem::path HostExecutableFolder();
