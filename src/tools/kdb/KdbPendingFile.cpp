/*
 * Keeps a file under a temporary name beside its final name until MoveIntoPlace renames it over
 * the final one. The constructor creates the file with mkstemp, installs handlers so that SIGINT,
 * SIGTERM or SIGHUP unlink it, and reopens it for exclusive read-write through KDBOSFileSystem.
 * PendingPath and PreviousActions are shared by the whole process, so only one pending file can be
 * guarded at a time. Both MoveIntoPlace and Remove put the previous signal handlers back, and the
 * destructor removes the file unless it was moved.
 */
#include "tools/kdb/KdbPendingFile.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/os/FileOps.h"
#include "platform/os/OSError.h"

namespace {

constexpr std::array KStopSignals{SIGINT, SIGTERM, SIGHUP};

// The temporary file a stop signal must remove; empty when there is none. Written only while no
// handler is installed.
char PendingPath[4096];
// Saved in the same order as KStopSignals, so that each slot restores the handler of the same
// signal.
std::array<struct sigaction, KStopSignals.size()> PreviousActions;

// After the file is unlinked, the default action is restored and the signal is raised again, so
// the process ends as that signal would have ended it.
void RemovePendingAndStop(int signalNumber) {
  if (PendingPath[0] != '\0') unlink(PendingPath);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void InstallStopHandlers(const std::string& path) {
  // The buffer needs room for the terminating NUL, so paths of 4096 characters or more get no
  // handlers.
  if (path.size() >= sizeof PendingPath) return;  // too long to remember: left to the destructor
  std::memcpy(PendingPath, path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_handler = RemovePendingAndStop;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < KStopSignals.size(); ++i) sigaction(KStopSignals[i], &action, &PreviousActions[i]);
}

void RestoreStopHandlers() {
  // An empty path means no handlers were installed, which also makes a second call do nothing.
  if (PendingPath[0] == '\0') return;
  for (size_t i = 0; i < KStopSignals.size(); ++i) sigaction(KStopSignals[i], &PreviousActions[i], nullptr);
  PendingPath[0] = '\0';
}

std::string TemporaryPathBeside(const std::filesystem::path& finalPath) {
  // "/data/x.kdb" gives "/data/.x.kdb.XXXXXX", and a bare "x.kdb" gives ".x.kdb.XXXXXX".
  const std::filesystem::path name = "." + finalPath.filename().string() + ".XXXXXX";
  return (finalPath.has_parent_path() ? finalPath.parent_path() / name : name).string();
}

}  // namespace

TKdbPendingFile::TKdbPendingFile(std::string finalPath, std::filesystem::perms permissions)
    : FFinalPath(std::move(finalPath)), FTemporaryPath(TemporaryPathBeside(FFinalPath)) {
  // mkstemp fills in the X's inside FTemporaryPath's own buffer, so the string then names the
  // created file.
  const int descriptor = mkstemp(FTemporaryPath.data());
  if (descriptor < 0) throw EOSError("create a file in the folder of '" + FFinalPath + "'", errno);
  close(descriptor);
  try {
    InstallStopHandlers(FTemporaryPath);
    FFile = KDBOSFileSystem().OpenFile(FTemporaryPath, faReadWrite, fsExclusive);
    std::filesystem::permissions(FTemporaryPath, permissions);
  } catch (const std::filesystem::filesystem_error& error) {
    Remove();
    throw EOSError("set the permissions of file '" + FTemporaryPath + "'", error.code().value());
  } catch (...) {
    Remove();
    throw;
  }
}

TKdbPendingFile::~TKdbPendingFile() {
  if (!FMoved) Remove();
}

void TKdbPendingFile::MoveIntoPlace(bool replace) {
  // The file is flushed and closed before it is renamed.
  FFile->Flush();
  FFile->Close();
  if (!replace) {
    OSRenameFile(FTemporaryPath, FFinalPath);
  } else if (std::rename(FTemporaryPath.c_str(), FFinalPath.c_str()) != 0) {
    throw EOSError("rename file '" + FTemporaryPath + "' to '" + FFinalPath + "'", errno);
  }
  // FMoved stays false if renaming throws, so the destructor still removes the temporary file.
  FMoved = true;
  RestoreStopHandlers();
  OSSyncFolder(FFinalPath);
}

void TKdbPendingFile::Remove() noexcept {
  // FFile is empty when opening failed in the constructor.
  if (FFile) {
    try {
      FFile->Close();
    } catch (...) {
      // The descriptor is released whatever closing reports; the file goes anyway.
    }
  }
  unlink(FTemporaryPath.c_str());
  RestoreStopHandlers();
}
