#pragma once
// A folder of its own for the files of one benchmark, under $TMPDIR (default /tmp), removed with
// everything in it when the object goes.

#include <string>

class TBenchFolder {
 public:
  TBenchFolder();
  ~TBenchFolder();
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;

  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};
