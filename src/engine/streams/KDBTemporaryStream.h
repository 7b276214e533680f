#pragma once
// A stream for intermediate data: it keeps its bytes in memory until they would pass the memory
// limit (1 MiB), then moves them to a temporary file (prefix "KDB" in the temporary folder),
// which is deleted when the stream is freed. With temporary files disabled it stays in memory.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/streams/KDBFileStream.h"
#include "engine/streams/KDBMemoryStream.h"

inline constexpr int64_t KDBTemporaryStreamMemoryLimit = 1048576;

class TKDBTemporaryStream : public TKDBStream {
 public:
  explicit TKDBTemporaryStream(bool disableTempFiles = false);
  ~TKDBTemporaryStream() override;

  int64_t GetSize() const override { return Current().GetSize(); }
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override { return Current().Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TKDBSeekOrigin origin) override { return Current().Seek(offset, origin); }

  bool InMemory() const { return FInMemory; }
  // The temporary file's name once the stream has moved to it; empty before.
  const std::string& FileName() const { return FFileName; }

 private:
  TKDBStream& Current() const;
  void MoveToFileBeyondLimit(int64_t newSize);

  int64_t FMemoryLimit = KDBTemporaryStreamMemoryLimit;
  std::unique_ptr<TKDBMemoryStream> FMemoryStream;
  std::unique_ptr<TKDBFileStream> FFileStream;
  std::string FFileName;
  bool FInMemory = true;
  bool FDisableTempFiles;
};
