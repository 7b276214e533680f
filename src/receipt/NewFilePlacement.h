#pragma once
// Files that come into being whole or not at all, and never in place of another.

#include <filesystem>
#include <functional>

// Writes a file at Path through Build, only when nothing is there: answers false, touching
// nothing, when Path exists (whatever it is, also a dangling link). Build fills a fresh empty
// file of a temporary name in the same folder; the finished file is forced to the disk and moved
// to Path in one step that never replaces anything, so a failure, or a process stopped on the
// way, leaves nothing at Path. The temporary file is removed on every way out. Raises
// std::system_error for a folder that cannot be written, and whatever Build raises.
bool PlaceNewFile(const std::filesystem::path& path,
                  const std::function<void(const std::filesystem::path& temporary)>& build);
