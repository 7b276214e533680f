#pragma once
// A temporary file: created with a unique name beginning with "KDB" in the temporary folder
// ($TMPDIR, /tmp when unset or empty), open for reading and writing with no sharing, and
// deleted when the object is freed. Movable, not copyable.

#include <string>

#include "platform/os/OSFile.h"

class TOSTempFile {
 public:
  TOSTempFile();  // raises EOSError when the file cannot be created
  TOSTempFile(TOSTempFile&& other) noexcept;
  TOSTempFile& operator=(TOSTempFile&& other) noexcept;
  ~TOSTempFile();

  const std::string& Path() const { return FPath; }
  TOSFile& File() { return FFile; }

 private:
  void Remove() noexcept;

  std::string FPath;
  TOSFile FFile;
};
