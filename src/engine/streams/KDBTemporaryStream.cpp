#include "engine/streams/KDBTemporaryStream.h"

#include <algorithm>

TKDBTemporaryStream::TKDBTemporaryStream(bool disableTempFiles)
    : FMemoryStream(std::make_unique<TKDBMemoryStream>()), FDisableTempFiles(disableTempFiles) {}

TKDBTemporaryStream::~TKDBTemporaryStream() = default;

TKDBStream& TKDBTemporaryStream::Current() const {
  if (FInMemory) return *FMemoryStream;
  return *FFileStream;
}

void TKDBTemporaryStream::SetSize(int64_t newSize) {
  MoveToFileBeyondLimit(newSize);
  Current().SetSize(newSize);
}

int32_t TKDBTemporaryStream::Write(const void* buffer, int32_t count) {
  if (FInMemory && count > 0)
    MoveToFileBeyondLimit(std::max(FMemoryStream->GetSize(), FMemoryStream->Position() + count));
  return Current().Write(buffer, count);
}

// Moves the bytes to a new temporary file when a memory stream of newSize bytes would pass the
// limit; the file continues at the memory stream's position.
void TKDBTemporaryStream::MoveToFileBeyondLimit(int64_t newSize) {
  if (!FInMemory || FDisableTempFiles || newSize <= FMemoryLimit) return;
  std::unique_ptr<TKDBFileStream> fileStream = TKDBFileStream::CreateTemporary();
  fileStream->LoadFromStream(*FMemoryStream);
  fileStream->Seek(FMemoryStream->Position(), TKDBSeekOrigin::Beginning);
  FFileName = fileStream->FileName();
  FFileStream = std::move(fileStream);
  FMemoryStream.reset();
  FInMemory = false;
}
