#pragma once
// Test helpers of the stream tests: test data, a scratch folder that also serves as the
// temporary folder, and a stream with little room.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "TestFolder.h"
#include "engine/streams/KDBMemoryStream.h"

// Bytes that do not compress.
inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 7) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

// Text-like bytes that compress well but are not one repeated pattern.
inline std::vector<uint8_t> TextBytes(size_t size) {
  static constexpr std::string_view words[] = {"receipt ", "EAN ", "supplier ", "invoice ", "DMT ", "DS ", "pieces "};
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  for (size_t i = 0; bytes.size() < size; ++i) {
    const std::string word = std::string(words[(i * 7 + i / 5) % 7]) + std::to_string(i % 97) + " ";
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  bytes.resize(size);
  return bytes;
}

// A test folder that is also the temporary folder ($TMPDIR) while the object lives.
class TTestTempFolder : public TTestFolder {
 public:
  TTestTempFolder() {
    if (const char* old = std::getenv("TMPDIR")) FOldTmpDir = old;
    setenv("TMPDIR", Path().c_str(), 1);
  }
  ~TTestTempFolder() { FOldTmpDir ? setenv("TMPDIR", FOldTmpDir->c_str(), 1) : unsetenv("TMPDIR"); }

  // The names of the files in the folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path())) names.push_back(entry.path().filename());
    return names;
  }

 private:
  std::optional<std::string> FOldTmpDir;
};

// A memory stream that takes no byte at or beyond a given position: writes there come out short.
class TSmallStream : public TKDBMemoryStream {
 public:
  explicit TSmallStream(int64_t room = INT32_MAX) : FRoom(room) {}
  void SetRoom(int64_t room) { FRoom = room; }
  int32_t Write(const void* buffer, int32_t count) override {
    return TKDBMemoryStream::Write(buffer, static_cast<int32_t>(std::clamp<int64_t>(FRoom - Position(), 0, count)));
  }

 private:
  int64_t FRoom;
};
