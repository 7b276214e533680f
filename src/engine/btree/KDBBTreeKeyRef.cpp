/*
 * Holds the comparisons that every key layout shares, which are reference order and whether any
 * column is cut. It also holds the page-index layout: one signed 32-bit key with a counter
 * reference, compared by number alone.
 */
#include "engine/btree/KDBBTreeKeyRef.h"

#include <algorithm>

#include "engine/base/KDBLittleEndian.h"

namespace {

// Gives a three-way result using only operator<.
template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// A negative count leaves no parts.
void TKDBBTreeKeyRef::SetPartCount(int32_t count) { Parts.resize(static_cast<size_t>(std::max(count, 0))); }

int TKDBBTreeKeyRef::CompareReferences(const uint8_t* reference1, const uint8_t* reference2, uint16_t size) {
  if (size == KDBRecordReferenceSize) {
    // Page numbers are compared as numbers, not as bytes: little-endian pages 1 and 256 start 01
    // 00 and 00 01, so a byte walk would put 256 first.
    const int pages = Order(KDBGetLE<int32_t>(reference1), KDBGetLE<int32_t>(reference2));
    return pages != 0 ? pages : Order(KDBGetLE<uint16_t>(reference1 + 4), KDBGetLE<uint16_t>(reference2 + 4));
  }
  for (uint16_t i = 0; i < size; ++i)
    if (reference1[i] != reference2[i]) return Order(reference1[i], reference2[i]);
  return 0;
}

bool TKDBBTreeKeyRef::ShortKeyIsFullKey() const {
  return std::none_of(Parts.begin(), Parts.end(), [](const TKDBKeyPart& part) { return part.IsTruncated(); });
}

TKDBPageKeyRef::TKDBPageKeyRef() {
  SetPartCount(1);
  TKDBKeyPart& part = Parts[0];
  part.ShortSize = 4;
  part.FullSize = 4;
  part.DataType = bftSignedInt32;
  FShortKeySize = 4;
  FFullKeySize = 4;
  FReferenceSize = KDBPageCounterReferenceSize;
  FCompareFieldCount = 1;
}

// No column of this layout is cut, so references, the session and the full-key flag play no part.
int TKDBPageKeyRef::CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t*, const uint8_t*,
                                     int32_t, bool) {
  return CompareFullKeys(key1, key2);
}

int TKDBPageKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  return Order(KDBGetLE<int32_t>(key1), KDBGetLE<int32_t>(key2));
}
