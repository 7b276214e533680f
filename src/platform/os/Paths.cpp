/*
 * Finds the running program's folder by reading the /proc/self/exe link and taking its parent; a
 * failed read raises EOSError.
 */
#include "platform/os/Paths.h"

#include "platform/os/OSError.h"

std::filesystem::path HostExecutableFolder() {
  constexpr const char* selfLink = "/proc/self/exe";
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink(selfLink, error);
  if (error) throw EOSError(OSFileAction("resolve", selfLink), error.value());
  return executable.parent_path();
}
