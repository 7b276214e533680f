#pragma once
// A file written under a temporary name in the folder of its final name and moved into place only
// once it is complete and on the disk, so that the final name never stands for a partial file.
// Until then the temporary file goes when the object goes, and also when the program is stopped
// by SIGINT, SIGTERM or SIGHUP. One pending file at a time in the process.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/disk/KDBFileSystem.h"

class TKdbPendingFile {
 public:
  // Creates the temporary file ".NAME.XXXXXX" beside finalPath with the given permissions;
  // raises EOSError when it cannot.
  TKdbPendingFile(std::string finalPath, std::filesystem::perms permissions);
  TKdbPendingFile(const TKdbPendingFile&) = delete;
  TKdbPendingFile& operator=(const TKdbPendingFile&) = delete;
  ~TKdbPendingFile();  // removes the temporary file unless it was moved into place

  TKDBFile& File() { return *FFile; }
  // Flushes and closes the file, then gives it its final name and flushes the folder. Without
  // replace, a file that has the final name meanwhile is kept and EEXIST raised.
  void MoveIntoPlace(bool replace);

 private:
  void Remove() noexcept;

  std::string FFinalPath;
  std::string FTemporaryPath;
  std::unique_ptr<TKDBFile> FFile;
  bool FMoved = false;
};
