#pragma once
// A stream over an operating-system file, opened by a 16-bit mode: the low two bits choose the
// access, the next four bits the sharing, and fmCreate creates the file (replacing an existing
// one) for reading and writing without sharing. A temporary file stream has a unique name with
// the prefix "KDB" in the temporary folder and its file is deleted when the stream is freed.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/streams/KDBStream.h"
#include "platform/os/OSFile.h"
#include "platform/os/TempFile.h"

inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;  // as fmShareExclusive
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;  // no read-only denial here: as fmShareExclusive
inline constexpr uint16_t fmShareDenyNone = 0x0040;

class TKDBFileStream : public TKDBStream {
 public:
  // Creates (mode fmCreate) or opens the file; raises 10104 "Cannot create file" or 10105
  // "Cannot open file" when the system refuses.
  TKDBFileStream(const std::string& fileName, uint16_t mode);
  // A new empty temporary file (10104 when it cannot be created).
  static std::unique_ptr<TKDBFileStream> CreateTemporary();
  ~TKDBFileStream() override;

  // Raises EOSError when the system cannot tell.
  int64_t GetSize() const override;
  // Cuts or extends the file (an EOSError when the system refuses); the position stays unless
  // it lay beyond the new end, then it is the end.
  void SetSize(int64_t newSize) override;
  // Both answer 0 when the system reports a failure.
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Positions before the beginning are refused: the answer is -1 and the position stays.
  int64_t Seek(int64_t offset, TKDBSeekOrigin origin) override;

  const std::string& FileName() const { return FFileName; }
  uint16_t Mode() const { return FMode; }
  bool IsTemporary() const { return FTempFile != nullptr; }

 private:
  explicit TKDBFileStream(std::unique_ptr<TOSTempFile> tempFile);

  std::unique_ptr<TOSTempFile> FTempFile;  // owns the file of a temporary stream
  TOSFile FFile;                           // the file of any other stream
  TOSFile* FHandle;                        // the open file, one of the two
  std::string FFileName;
  uint16_t FMode;
  int64_t FPosition = 0;
};
