#pragma once
// The base of the engine's streams: a byte stream with a position, 64-bit sizes and offsets,
// a re-entrant critical section for the stream's users, and the copy helpers every engine
// stream offers.
//
// Read and Write answer the number of bytes actually moved; ReadBuffer and WriteBuffer raise
// EKDBStreamError instead when fewer bytes move than asked. A seek counts from the beginning
// (0), the current position (1) or the end (2).

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

enum class TKDBSeekOrigin { Beginning = 0, Current = 1, End = 2 };

class TKDBStream;

// Progress of a copy helper in percent (0 first, 100 last); it cannot cancel the copy.
using TKDBNoCancelProgressEvent = std::function<void(TKDBStream& sender, double percentDone)>;

// A short transfer in ReadBuffer, WriteBuffer or CopyFrom.
class EKDBStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int32_t KDBDefaultStreamBlockSize = 102400;

class TKDBStream {
 public:
  TKDBStream() = default;
  TKDBStream(const TKDBStream&) = delete;
  TKDBStream& operator=(const TKDBStream&) = delete;
  virtual ~TKDBStream() = default;

  virtual int64_t GetSize() const = 0;
  virtual void SetSize(int64_t newSize) = 0;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Moves the position and answers the new one.
  virtual int64_t Seek(int64_t offset, TKDBSeekOrigin origin) = 0;
  // Enter and leave the stream's critical section (re-entrant).
  virtual void Lock();
  virtual void Unlock();

  int64_t Size() const { return GetSize(); }
  int64_t Position() const;
  void SetPosition(int64_t position) { Seek(position, TKDBSeekOrigin::Beginning); }

  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);
  // A little-endian int32 at the position.
  int32_t ReadInt32();
  void WriteInt32(int32_t value);
  // Copies count bytes from source's position to this stream's position, in chunks of
  // BlockSize bytes; count 0 copies all of source from its beginning. Answers the bytes copied.
  int64_t CopyFrom(TKDBStream& source, int64_t count);

  // Copies this stream's whole content to stream at its position (10418, 10146, 10147).
  void SaveToStream(TKDBStream& stream);
  // Empties this stream and copies streamSize bytes of stream from position into it (10419,
  // 10148, 10149). Both helpers leave both streams at the positions they had.
  void LoadFromStreamWithPosition(TKDBStream& stream, int64_t streamSize, int64_t position);
  void LoadFromStream(TKDBStream& stream) { LoadFromStreamWithPosition(stream, stream.GetSize(), 0); }
  // Loads the file opened for reading, others may only read it meanwhile.
  void LoadFromFile(const std::string& fileName);
  // Creates (or replaces) the file and saves into it.
  void SaveToFile(const std::string& fileName);

  int32_t BlockSize() const { return FBlockSize; }
  void SetBlockSize(int32_t blockSize) { FBlockSize = blockSize; }
  bool Modified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }
  void SetOnProgress(TKDBNoCancelProgressEvent onProgress) { FOnProgress = std::move(onProgress); }

 protected:
  int32_t FBlockSize = KDBDefaultStreamBlockSize;  // chunk size of the copy helpers
  bool FModified = false;                          // the value was written (set by its users)

 private:
  enum class TCopyKind { Copy, Save, Load };
  void CopyChunks(TKDBStream& source, TKDBStream& target, int64_t count, TCopyKind kind);
  void DoProgress(double percentDone);

  std::recursive_mutex FCSect;
  TKDBNoCancelProgressEvent FOnProgress;
};
