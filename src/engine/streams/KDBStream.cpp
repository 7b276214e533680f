/*
 * Implements the base stream's helpers on top of the Read, Write, Seek and SetSize that subclasses
 * provide. The buffer and int32 helpers turn short transfers into exceptions. CopyFrom,
 * SaveToStream and LoadFromStreamWithPosition all go through CopyChunks, which moves chunks of
 * FBlockSize bytes and reports progress. The block size is always this stream's, whether it is the
 * source or the target, and each helper reports 100 after the copy.
 */
#include "engine/streams/KDBStream.h"

#include <algorithm>
#include <vector>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/streams/KDBFileStream.h"

void TKDBStream::Lock() { FCSect.lock(); }

void TKDBStream::Unlock() { FCSect.unlock(); }

// Asking for the position moves nothing, so it is a question a const stream can answer.
int64_t TKDBStream::Position() const { return const_cast<TKDBStream*>(this)->Seek(0, TKDBSeekOrigin::Current); }

void TKDBStream::ReadBuffer(void* buffer, int32_t count) {
  // A count of 0 or less returns without reading; any other short read raises.
  if (count > 0 && Read(buffer, count) != count) throw EKDBStreamError("Stream read error");
}

void TKDBStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EKDBStreamError("Stream write error");
}

int32_t TKDBStream::ReadInt32() {
  uint8_t bytes[4];
  ReadBuffer(bytes, sizeof bytes);
  return KDBGetLE<int32_t>(bytes);
}

void TKDBStream::WriteInt32(int32_t value) {
  uint8_t bytes[4];
  KDBPutLE(bytes, value);
  WriteBuffer(bytes, sizeof bytes);
}

int64_t TKDBStream::CopyFrom(TKDBStream& source, int64_t count) {
  // A negative count copies nothing and reports no progress.
  if (count < 0) return 0;
  if (count == 0) {
    // Count 0 means the whole source, so the source is rewound first; any other count starts at
    // the source's current position.
    source.Seek(0, TKDBSeekOrigin::Beginning);
    count = source.GetSize();
  }
  // Here a block size of 0 raises EKDBStreamError, unlike the coded EKDBException that saving and
  // loading raise.
  if (FBlockSize <= 0) throw EKDBStreamError("Stream block size = 0 is not allowed");
  CopyChunks(source, *this, count, TCopyKind::Copy);
  DoProgress(100);
  return count;
}

void TKDBStream::SaveToStream(TKDBStream& stream) {
  if (FBlockSize <= 0) throw EKDBException(KDBErrSaveStreamBlockSizeZero);
  const int64_t ownPosition = Position();
  const int64_t otherPosition = stream.Position();
  Seek(0, TKDBSeekOrigin::Beginning);
  CopyChunks(*this, stream, GetSize(), TCopyKind::Save);
  // The positions are put back only when the copy finishes; an exception leaves both streams where
  // the copy stopped.
  Seek(ownPosition, TKDBSeekOrigin::Beginning);
  stream.Seek(otherPosition, TKDBSeekOrigin::Beginning);
  DoProgress(100);
}

void TKDBStream::LoadFromStreamWithPosition(TKDBStream& stream, int64_t streamSize, int64_t position) {
  if (FBlockSize <= 0) throw EKDBException(KDBErrLoadStreamBlockSizeZero);
  const int64_t ownPosition = Position();
  const int64_t otherPosition = stream.Position();
  // Emptying the stream first makes the result exactly streamSize bytes, even when the old content
  // was longer.
  SetSize(0);
  Seek(0, TKDBSeekOrigin::Beginning);
  stream.Seek(position, TKDBSeekOrigin::Beginning);
  CopyChunks(stream, *this, streamSize, TCopyKind::Load);
  Seek(ownPosition, TKDBSeekOrigin::Beginning);
  stream.Seek(otherPosition, TKDBSeekOrigin::Beginning);
  DoProgress(100);
}

void TKDBStream::LoadFromFile(const std::string& fileName) {
  TKDBFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TKDBStream::SaveToFile(const std::string& fileName) {
  TKDBFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// Copies count bytes from source's position to target's position in chunks of FBlockSize,
// reporting progress after every chunk: the share of the bytes done, or for loading the share
// of the source read so far.
void TKDBStream::CopyChunks(TKDBStream& source, TKDBStream& target, int64_t count, TCopyKind kind) {
  std::vector<uint8_t> chunk(static_cast<size_t>(std::clamp<int64_t>(count, 0, FBlockSize)));
  DoProgress(0);
  for (int64_t done = 0; done < count;) {
    const auto size = static_cast<int32_t>(std::min<int64_t>(FBlockSize, count - done));
    // The position is taken before the read, so the error reports where the failing chunk began: a
    // source that claims 16 bytes but holds 6, copied in blocks of 4, fails at position 4 after
    // reading 2.
    const int64_t readPosition = source.Position();
    const int32_t bytesRead = source.Read(chunk.data(), size);
    if (bytesRead != size) {
      if (kind == TCopyKind::Copy) throw EKDBStreamError("Stream read error");
      throw EKDBException(kind == TCopyKind::Save ? KDBErrSaveStreamRead : KDBErrLoadStreamRead,
                          {readPosition, source.GetSize(), FBlockSize, bytesRead});
    }
    const int64_t writePosition = target.Position();
    const int32_t bytesWritten = target.Write(chunk.data(), size);
    if (bytesWritten != size) {
      if (kind == TCopyKind::Copy) throw EKDBStreamError("Stream write error");
      throw EKDBException(kind == TCopyKind::Save ? KDBErrSaveStreamWrite : KDBErrLoadStreamWrite,
                          {writePosition, target.GetSize(), FBlockSize, bytesWritten});
    }
    done += size;
    // Loading reports the source's position as a share of its size: 100 bytes from position 150 of
    // 300, in blocks of 64, give about 71.3 and then 83.3. The other kinds report the bytes done
    // as a share of count.
    DoProgress(kind == TCopyKind::Load
                   ? 100.0 * static_cast<double>(source.Position()) / static_cast<double>(source.GetSize())
                   : 100.0 * static_cast<double>(done) / static_cast<double>(count));
  }
}

void TKDBStream::DoProgress(double percentDone) {
  if (FOnProgress) FOnProgress(*this, percentDone);
}
