/*
 * Builds the stream helpers on the four virtual primitives, and implements a stream over a
 * referenced string. Seeking never goes below 0 but may pass the end of the string.
 */
#include "platform/data/Stream.h"

#include <algorithm>
#include <cstring>

int64_t TStream::Size() {
  // Size seeks to the end and then restores the position, so the caller's position is unchanged.
  const int64_t position = Position();
  const int64_t size = Seek(0, soEnd);
  SetPosition(position);
  return size;
}

std::string TStream::ReadAll() {
  SetPosition(0);
  std::string bytes(static_cast<size_t>(Size()), '\0');
  // The string is trimmed to what Read actually returned.
  bytes.resize(static_cast<size_t>(Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
  return bytes;
}

void TStream::WriteAll(std::string_view bytes) {
  SetPosition(0);
  // Truncating first keeps no old tail after a shorter write.
  SetSize(0);
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int64_t TStringStream::Read(void* buffer, int64_t count) {
  const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(FBytes.size()) - FPosition);
  const int64_t n = std::clamp<int64_t>(count, 0, available);
  if (n > 0) std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<size_t>(FPosition + count);
  // A write past the end zero-fills the gap. Example: size 2, position 5 and 3 bytes give size 8,
  // with bytes 2 to 4 set to zero.
  if (FBytes.size() < end) FBytes.resize(end, '\0');
  std::memcpy(FBytes.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : static_cast<int64_t>(FBytes.size());
  // The position is clamped at 0 but not at the size. Reading past the end returns 0.
  FPosition = std::max<int64_t>(0, base + offset);
  return FPosition;
}

void TStringStream::SetSize(int64_t size) {
  FBytes.resize(static_cast<size_t>(std::max<int64_t>(0, size)), '\0');
  // Shrinking pulls the position back to the new end.
  FPosition = std::min(FPosition, static_cast<int64_t>(FBytes.size()));
}
