#include "engine/base/KDBIsoDates.h"

#include <array>
#include <cstddef>

#include "engine/base/KDBTypes.h"

namespace {

// Reads digit fields of the given widths from the start of Text. A field takes the
// consecutive digits at the read position; the position then moves one character past the
// character that stopped it, whatever that is. The form holds when every field has exactly
// its width and the position ends beyond the text.
template <size_t N>
bool ReadFields(std::string_view text, const std::array<int, N>& widths, std::array<int, N>& values) {
  size_t position = 0;
  for (size_t field = 0; field < N; ++field) {
    int digits = 0;
    int value = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
      value = value * 10 + (text[position] - '0');
      ++position;
      if (++digits > widths[field]) return false;
    }
    if (digits != widths[field]) return false;
    values[field] = value;
    ++position;
  }
  return position >= text.size();
}

}  // namespace

bool TryParseIsoDate(std::string_view text, TDateTime& result) {
  std::array<int, 3> f{};
  if (!ReadFields(text, {4, 2, 2}, f)) return false;
  result = EncodeDate(f[0], f[1], f[2]);
  return true;
}

bool TryParseIsoTime(std::string_view text, TDateTime& result) {
  std::array<int, 3> f{};
  if (!ReadFields(text, {2, 2, 2}, f)) return false;
  result = EncodeTime(f[0], f[1], f[2], 0);
  return true;
}

bool TryParseIsoDateTime(std::string_view text, TDateTime& result) {
  std::array<int, 6> f{};
  if (!ReadFields(text, {4, 2, 2, 2, 2, 2}, f)) return false;
  result = CombineDateAndTime(EncodeDate(f[0], f[1], f[2]), EncodeTime(f[3], f[4], f[5], 0));
  return true;
}
