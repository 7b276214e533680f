#pragma once
// The key layout of one B+-tree and the comparisons of its keys and references.
//
// A short key is what the tree's entries store; a full key is the complete key built from a row
// (table indexes whose string columns are cut to their maximum indexed size keep only the first
// bytes of such a column in the short key). Each key column is a one-byte null marker (1 =
// NULL) followed by the column's value image; a truncated column ends with AddedSize zero bytes.
//
// References are what a leaf entry points at: a 6-byte record ID (page number int32, item number
// uint16, little-endian) for table indexes, a 2-byte counter for page indexes.

#include <cstdint>
#include <vector>

#include "engine/base/KDBTypes.h"

// One key column.
struct TKDBKeyPart {
  int32_t OffsetInShortKeyBuffer = 0;
  int32_t OffsetInFullKeyBuffer = 0;
  int32_t OffsetInRecordBuffer = 0;  // the field's memory offset in a row image
  int32_t FieldNo = 0;
  int32_t ShortSize = 0;  // null marker + stored value bytes + AddedSize
  int32_t FullSize = 0;   // null marker + the field's whole memory image
  int32_t AddedSize = 0;  // 2 on a truncated column, else 0
  TKDBBaseFieldType DataType = bftUnknown;
  bool Descending = false;
  bool CaseInsensitive = false;

  // Value bytes a short key holds of this column.
  int32_t ShortValueSize() const { return ShortSize - AddedSize - 1; }
  bool IsTruncated() const { return AddedSize > 0; }
};

class TKDBBTreeKeyRef {
 public:
  TKDBBTreeKeyRef() = default;
  TKDBBTreeKeyRef(const TKDBBTreeKeyRef&) = delete;
  TKDBBTreeKeyRef& operator=(const TKDBBTreeKeyRef&) = delete;
  virtual ~TKDBBTreeKeyRef() = default;

  virtual void SetPartCount(int32_t count);
  // Probe Key1 against the stored Key2: -1, 0 or 1. Reference2 is the stored entry's reference,
  // Reference1 the probe's (either may be nil). MayUseFullKeys allows deciding ties of truncated
  // columns by the complete values of the rows.
  virtual int CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                               const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) = 0;
  virtual int CompareFullKeys(const uint8_t* key1, const uint8_t* key2) = 0;

  int32_t GetPartCount() const { return static_cast<int32_t>(Parts.size()); }
  // Zero-filled key buffers of this layout.
  std::vector<uint8_t> AllocShortKeyBuffer() const { return std::vector<uint8_t>(FShortKeySize, 0); }
  std::vector<uint8_t> AllocFullKeyBuffer() const { return std::vector<uint8_t>(FFullKeySize, 0); }
  static void FreeAndNilKeyBuffer(std::vector<uint8_t>& buffer) { buffer = {}; }
  // Record IDs (6 bytes) by page number (signed) then item number (unsigned); other sizes byte by
  // byte as unsigned bytes.
  static int CompareReferences(const uint8_t* reference1, const uint8_t* reference2, uint16_t size);
  int CompareReferences(const uint8_t* reference1, const uint8_t* reference2) const {
    return CompareReferences(reference1, reference2, FReferenceSize);
  }
  // Whether every column is stored whole in the short key.
  bool ShortKeyIsFullKey() const;

  int32_t FShortKeySize = 0;
  int32_t FFullKeySize = 0;
  uint16_t FReferenceSize = 0;
  bool FKeyIsReference = false;
  int32_t FCompareFieldCount = 0;  // leading columns taking part in comparisons
  std::vector<TKDBKeyPart> Parts;
};

// Keys of the page indexes: a page number (signed 32-bit) with a 16-bit counter as reference.
class TKDBPageKeyRef : public TKDBBTreeKeyRef {
 public:
  TKDBPageKeyRef();

  int CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                       const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) override;
  int CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;
};

inline constexpr uint16_t KDBRecordReferenceSize = 6;
inline constexpr uint16_t KDBPageCounterReferenceSize = 2;
