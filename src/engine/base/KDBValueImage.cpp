/*
 * Loads and stores base-type value images by type. Integer and float loads widen the image to
 * int64_t or long double, and stores narrow the value back to the slot width. The text helpers
 * measure 8-bit and wide images without reading past a bound given in bytes.
 */
#include "engine/base/KDBValueImage.h"

// Signed types are sign-extended and unsigned types zero-extended through the load type. Any
// non-integer type gives 0.
int64_t LoadInteger(const void* image, TKDBBaseFieldType type) {
  switch (type) {
    case bftSignedInt8: return LoadImage<int8_t>(image);
    case bftSignedInt16: return LoadImage<int16_t>(image);
    case bftSignedInt32: return LoadImage<int32_t>(image);
    case bftSignedInt64: return LoadImage<int64_t>(image);
    case bftUnsignedInt8: return LoadImage<uint8_t>(image);
    case bftUnsignedInt16: return LoadImage<uint16_t>(image);
    case bftUnsignedInt32: return LoadImage<uint32_t>(image);
    default: return 0;
  }
}

// Only FixedBaseFieldDataSize(type) bytes are written, so the caller's image must have at least
// that slot size.
void StoreInteger(void* image, TKDBBaseFieldType type, int64_t value) {
  // Little-endian: the low bytes of the 64-bit value are the narrower image.
  std::memcpy(image, &value, static_cast<size_t>(FixedBaseFieldDataSize(type)));
}

// A type that is not a float type reads as 0.
long double LoadFloat(const void* image, TKDBBaseFieldType type) {
  switch (type) {
    case bftSingle: return LoadImage<float>(image);
    case bftDouble: return LoadImage<double>(image);
    case bftExtended: return LoadExtended(image);
    default: return 0;
  }
}

// A type that is not a float type leaves the image unchanged.
void StoreFloat(void* image, TKDBBaseFieldType type, long double value) {
  switch (type) {
    case bftSingle: StoreImage(image, static_cast<float>(value)); break;
    case bftDouble: StoreImage(image, static_cast<double>(value)); break;
    case bftExtended: StoreExtended(image, value); break;
    default: break;
  }
}

// With Size -1 the text runs to the first zero. Otherwise strnlen stops at the first zero or after
// Size bytes, whichever comes first.
std::string_view AnsiImageText(const void* image, int32_t size) {
  const char* text = static_cast<const char*>(image);
  return {text, size < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(size))};
}

int32_t WideImageLength(const void* image, int32_t size) {
  // The bound is in bytes and is halved to units, so a trailing odd byte is never read: Size 7
  // allows 3 units.
  const int32_t limit = size < 0 ? INT32_MAX : size / 2;
  int32_t length = 0;
  while (length < limit && WideImageUnit(image, length) != 0) ++length;
  return length;
}

// The copy holds the units before the zero unit, never the terminator itself.
std::u16string WideImageText(const void* image, int32_t size) {
  std::u16string text(static_cast<size_t>(WideImageLength(image, size)), u'\0');
  std::memcpy(text.data(), image, text.size() * 2);
  return text;
}
