// libFuzzer entry of the database-image fuzz target (DatabaseImageFuzz.h); scripts/fuzz-images.sh
// builds and runs it. Its seeds are in tests/fuzz/images.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "DatabaseImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path scratch = std::filesystem::temp_directory_path();
  FuzzDatabaseImage({data, size}, scratch);
  return 0;
}
