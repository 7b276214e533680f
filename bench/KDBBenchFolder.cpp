/*
 * Creates a uniquely named folder under $TMPDIR, or /tmp when that is unset or empty, using
 * mkdtemp, and deletes the folder and its contents on destruction.
 */
#include "KDBBenchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TBenchFolder::TBenchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kdb-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  FPath = pattern;
}

TBenchFolder::~TBenchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}
