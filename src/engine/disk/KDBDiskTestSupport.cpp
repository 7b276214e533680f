/*
 * Reads, writes, patches and sizes whole files on disk, and decodes the database header from the
 * first bytes of a file, so tests can inspect and damage database files byte by byte.
 */
#include "engine/disk/KDBDiskTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Opening at the end makes tellg give the size. A file that cannot be opened yields an empty
// vector, and the result is trimmed to the count that read actually got.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PatchFileBytes(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int64_t FileSizeOf(const std::string& path) { return static_cast<int64_t>(std::filesystem::file_size(path)); }

// A file shorter than the header leaves the rest of the header bytes zero before decoding.
TKDBDBHeader FileDBHeader(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  TKDBDBHeaderBytes header{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), header.size()), header.begin());
  return KDBDecodeDBHeader(header);
}
