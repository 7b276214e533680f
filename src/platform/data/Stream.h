#pragma once
// The platform's byte stream, as BLOB fields read and write their contents through it, and a
// stream over an in-memory byte string.

#include <cstdint>
#include <string>
#include <string_view>

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// How a dataset opens a BLOB stream: read (0), write (1), read-write (2).
enum TBlobStreamMode { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  // Bytes actually read or written.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Size();
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  void Truncate() { SetSize(Position()); }

  // Everything from the start, and a whole replacement of the contents.
  std::string ReadAll();
  void WriteAll(std::string_view bytes);
};

// A stream over a byte string it refers to (the string must outlive the stream).
class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string& bytes) : FBytes(bytes) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

 private:
  std::string& FBytes;
  int64_t FPosition = 0;
};

// A stream over a byte string of its own.
class TMemoryStream : private std::string, public TStringStream {
 public:
  explicit TMemoryStream(std::string bytes = {}) : std::string(std::move(bytes)), TStringStream(static_cast<std::string&>(*this)) {}
  const std::string& Bytes() const { return static_cast<const std::string&>(*this); }
};
