/*
 * Builds and compares the keys of a record index from memory row images of a table. Each column of
 * a key is a flag byte (1 for NULL) followed by the value image. Short keys may cut texts and byte
 * strings to the index's maximum size; full keys hold the whole image. CompareShortKeys decides
 * column by column. When cut prefixes cannot tell the order, it reads the rows of the references
 * through the table source, or uses the row last passed to MakeShortKeyFromRecordBuffer, and
 * compares full keys instead.
 */
#include "engine/btree/KDBRecordKeyRef.h"

#include <algorithm>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/base/KDBValueCompare.h"
#include "engine/base/KDBValueImage.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/metadata/KDBIndexDef.h"
#include "platform/locale/Collation.h"
#include "platform/locale/TextCodec.h"

namespace {

// Extra bytes given to a cut column's short slot: with MaxIndexedSize 20 a cut text takes 20 + 1 +
// 2 = 23 bytes.
constexpr int32_t KDBTruncatedAddedSize = 2;

// Types whose image may be cut to a maximum indexed size: texts and byte strings.
bool IsCuttableType(TKDBBaseFieldType type) {
  return IsStringBaseType(type) || type == bftBytes || type == bftVarBytes;
}

bool IsUtf8Continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Bytes of an 8-bit text image to keep when it is cut to at most size bytes: never inside a
// UTF-8 sequence.
int32_t AnsiCutSize(const uint8_t* image, int32_t size) {
  // A zero byte within the cut means the text ends before it, and all size bytes are kept.
  if (strnlen(reinterpret_cast<const char*>(image), static_cast<size_t>(size)) < static_cast<size_t>(size))
    return size;
  int32_t keep = size;
  while (keep > 0 && IsUtf8Continuation(image[keep])) --keep;
  return keep;
}

// Whether a short key's column may hold a value that was cut: its image fills (nearly, for
// 8-bit text cut before a UTF-8 sequence) the bytes the column keeps.
bool MayBeCut(const TKDBKeyPart& part, const uint8_t* image) {
  const int32_t size = part.ShortValueSize();
  if (IsWideStringType(part.DataType)) return WideImageLength(image, size) == size / 2;
  const auto length = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(image), static_cast<size_t>(size)));
  // AnsiCutSize may drop up to 3 bytes of a 4-byte sequence, so an 8-bit text that short of full
  // still counts as possibly cut.
  const int32_t longestSequenceTail = IsAnsiStringType(part.DataType) ? 3 : 0;
  return length >= size - longestSequenceTail;
}

// Types whose keys compare by the collation: the order of two cut texts is not always the
// order of their first bytes (see PrefixesLeaveOrderOpen).
bool IsCollatedType(TKDBBaseFieldType type) { return IsAnsiStringType(type) || type == bftBytes; }

// Whether the short keys of two collated values, one of them or both possibly cut, cannot tell
// their order. The collation decides by the first difference in base letters anywhere before
// it looks at accents or case, so prefixes equal in their base letters ("Pxx…x" and "pxx…x") say
// nothing of values that go on differing in letters after them ("Pxx…x2" < "pxx…xZ"); neither
// does a cut prefix whose base letters begin the other one.
bool PrefixesLeaveOrderOpen(const TKDBKeyPart& part, const uint8_t* image1, const uint8_t* image2) {
  bool cut1 = MayBeCut(part, image1);
  bool cut2 = MayBeCut(part, image2);
  if (!cut1 && !cut2) return false;
  const int32_t size = part.ShortValueSize();
  std::string_view text1 = AnsiImageText(image1, size);
  std::string_view text2 = AnsiImageText(image2, size);
  size_t chars1 = Utf8Length(text1);
  size_t chars2 = Utf8Length(text2);
  // Orders the two texts so that text1 has the fewer characters.
  if (chars1 > chars2) {
    std::swap(text1, text2);
    std::swap(cut1, cut2);
    std::swap(chars1, chars2);
  }
  // A whole value that begins the other sorts before it, as its prefix says.
  if (!cut1 && chars1 < chars2) return false;
  // Compares text1 with as many characters of text2. Equal base letters leave the order open.
  return AnsiCompareBaseLetters(text1, text2.substr(0, Utf8PrefixBytes(text2, chars1))) == 0;
}

int32_t Utf8CharCount(const uint8_t* text) {
  int32_t count = 0;
  // Counts the characters of a zero-terminated UTF-8 text as the bytes that are not continuation
  // bytes.
  for (; *text; ++text)
    if (!IsUtf8Continuation(*text)) ++count;
  return count;
}

}  // namespace

TKDBPageItemID KDBReferenceToRecordID(const uint8_t* reference) {
  // A reference is 6 bytes: a little-endian 4-byte page number, then a 2-byte item number.
  return {KDBGetLE<int32_t>(reference), KDBGetLE<uint16_t>(reference + 4)};
}

void KDBRecordIDToReference(const TKDBPageItemID& recordID, uint8_t* reference) {
  KDBPutLE(reference, recordID.PageNo);
  KDBPutLE(reference + 4, recordID.PageItemNo);
}

void TKDBRecordKeyRef::SetPartCount(int32_t count) {
  TKDBBTreeKeyRef::SetPartCount(count);
  // One length per column, where -1 compares the whole value.
  FCompareLengths.assign(Parts.size(), -1);
}

void TKDBRecordKeyRef::Assign(const TKDBIndexDef& indexDef, TKDBKeyRecordSource* tableData) {
  if (!tableData) throw EKDBException(KDBErrKeyRefWithoutTable);
  const TKDBFieldDefs* fieldDefs = tableData->KeyFieldDefs();
  if (!fieldDefs) throw EKDBException(KDBErrKeyRefWithoutFieldDefs);
  SetPartCount(indexDef.ColumnCount());
  int32_t shortOffset = 0;
  int32_t fullOffset = 0;
  for (int32_t i = 0; i < indexDef.ColumnCount(); ++i) {
    const TKDBIndexColumn& column = indexDef.Column(i);
    const int32_t fieldNo = fieldDefs->GetDefNumberByName(column.FFieldName);
    if (fieldNo < 0) throw EKDBException(KDBErrIndexFieldNotFound, {column.FFieldName});
    const TKDBFieldDef& field = *fieldDefs->GetFieldDef(fieldNo);
    if (IsBlobBaseType(field.FBaseFieldType))
      throw EKDBException(KDBErrCannotIndexBlob, {column.FFieldName});
    TKDBKeyPart& part = Parts[static_cast<size_t>(i)];
    const int32_t memorySize = field.FMemoryDataSize;
    const int32_t maxIndexedSize = std::max(column.FMaxIndexedSize, 0);
    part.FieldNo = fieldNo;
    part.OffsetInRecordBuffer = field.FMemoryOffset;
    part.DataType = field.FBaseFieldType;
    part.Descending = column.FDescending;
    part.CaseInsensitive = column.FCaseInsensitive;
    part.FullSize = memorySize + 1;
    // Only cuttable types smaller in memory than the maximum get cut; a negative maximum counts as
    // 0. An INTEGER of 4 bytes keeps 5-byte short and full slots.
    const bool truncated = maxIndexedSize < memorySize && IsCuttableType(field.FBaseFieldType);
    part.AddedSize = truncated ? KDBTruncatedAddedSize : 0;
    part.ShortSize = truncated ? maxIndexedSize + 1 + KDBTruncatedAddedSize : memorySize + 1;
    // Columns lie back to back in index order in both key layouts.
    part.OffsetInShortKeyBuffer = shortOffset;
    part.OffsetInFullKeyBuffer = fullOffset;
    shortOffset += part.ShortSize;
    fullOffset += part.FullSize;
  }
  FShortKeySize = shortOffset;
  FFullKeySize = fullOffset;
  FCompareFieldCount = GetPartCount();
  FReferenceSize = KDBRecordReferenceSize;
  LTableData = tableData;
  LRecordBuffer = nullptr;
  // Rows read for full-key comparisons go into this buffer, sized to the table's memory row.
  FRowBuffer.assign(static_cast<size_t>(fieldDefs->GetMemoryRecordBufferSize()), 0);
  FFullKey1.assign(static_cast<size_t>(FFullKeySize), 0);
  FFullKey2.assign(static_cast<size_t>(FFullKeySize), 0);
}

void TKDBRecordKeyRef::MakeShortKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) {
  for (const TKDBKeyPart& part : Parts) {
    uint8_t* column = keyBuffer + part.OffsetInShortKeyBuffer;
    // Zeroing first leaves NULL columns all zero after their flag, and gives cut texts their
    // terminator.
    std::memset(column, 0, static_cast<size_t>(part.ShortSize));
    if (IsNullBit(part.FieldNo, recordBuffer)) {
      column[0] = 1;
      continue;
    }
    const uint8_t* value = recordBuffer + part.OffsetInRecordBuffer;
    int32_t size = part.ShortValueSize();
    // A cut 8-bit text is shortened further so that no UTF-8 sequence is split.
    if (part.IsTruncated() && IsAnsiStringType(part.DataType)) size = AnsiCutSize(value, size);
    std::memcpy(column + 1, value, static_cast<size_t>(size));
  }
  // Remembered so that CompareByFullKeys can stand this row in for a missing reference1; the
  // pointer must stay valid until then.
  LRecordBuffer = recordBuffer;
}

void TKDBRecordKeyRef::MakeFullKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) const {
  for (const TKDBKeyPart& part : Parts) {
    uint8_t* column = keyBuffer + part.OffsetInFullKeyBuffer;
    std::memset(column, 0, static_cast<size_t>(part.FullSize));
    if (IsNullBit(part.FieldNo, recordBuffer)) {
      column[0] = 1;
      continue;
    }
    std::memcpy(column + 1, recordBuffer + part.OffsetInRecordBuffer, static_cast<size_t>(part.FullSize - 1));
  }
}

void TKDBRecordKeyRef::SetPartialCompare(const uint8_t* recordBuffer, bool partialCompare) {
  // Earlier lengths are dropped first, so turning partial compare off or passing no row restores
  // whole-value comparison.
  FCompareLengths.assign(Parts.size(), -1);
  if (!partialCompare || !recordBuffer) return;
  for (size_t i = 0; i < Parts.size(); ++i) {
    const TKDBKeyPart& part = Parts[i];
    if (!IsStringBaseType(part.DataType) || IsNullBit(part.FieldNo, recordBuffer)) continue;
    const uint8_t* value = recordBuffer + part.OffsetInRecordBuffer;
    // Wide texts count in 16-bit units, 8-bit texts in UTF-8 characters.
    FCompareLengths[i] = IsWideStringType(part.DataType) ? WideImageLength(value, part.FullSize - 1)
                                                         : Utf8CharCount(value);
  }
}

void TKDBRecordKeyRef::ResetCompareSettings() {
  FCompareFieldCount = GetPartCount();
  FCompareLengths.assign(Parts.size(), -1);
}

int TKDBRecordKeyRef::CompareColumn(const TKDBKeyPart& part, int32_t offset, int32_t valueSize,
                                    int32_t compareLength, const uint8_t* key1, const uint8_t* key2) const {
  const uint8_t* column1 = key1 + offset;
  const uint8_t* column2 = key2 + offset;
  return CompareKeyValues(column1 + 1, column2 + 1, part.DataType, part.CaseInsensitive, compareLength,
                          column2[0] != 0, column1[0] != 0, part.DataType, valueSize, valueSize);
}

int TKDBRecordKeyRef::CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                                       const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) {
  // Only the first FCompareFieldCount columns take part, and a negative count compares none.
  const size_t count = std::min(static_cast<size_t>(std::max(FCompareFieldCount, 0)), Parts.size());
  for (size_t i = 0; i < count; ++i) {
    const TKDBKeyPart& part = Parts[i];
    const int32_t offset = part.OffsetInShortKeyBuffer;
    int result = CompareColumn(part, offset, part.ShortValueSize(), FCompareLengths[i], key1, key2);
    // For a cut collated column compared in full, unequal prefixes whose order is still open count
    // as equal, so that the rows decide below.
    if (result != 0 && part.IsTruncated() && IsCollatedType(part.DataType) && FCompareLengths[i] < 0 &&
        key1[offset] == 0 && key2[offset] == 0 && PrefixesLeaveOrderOpen(part, key1 + offset + 1, key2 + offset + 1))
      result = 0;
    // Applies only to a non-NULL cut column. If neither image fills its slot, both values are
    // whole and equal, and the loop goes on to the next column.
    if (result == 0 && part.IsTruncated() && key1[offset] == 0) {
      // Equal prefixes of cut values cannot decide; without the rows nothing further can.
      if (!mayUseFullKeys || !reference2) return 0;
      if (MayBeCut(part, key1 + offset + 1) || MayBeCut(part, key2 + offset + 1))
        return CompareByFullKeys(reference2, reference1, sessionID);
    }
    // Descending columns reverse the result.
    if (result != 0) return part.Descending ? -result : result;
  }
  return 0;
}

int TKDBRecordKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  const size_t count = std::min(static_cast<size_t>(std::max(FCompareFieldCount, 0)), Parts.size());
  for (size_t i = 0; i < count; ++i) {
    const TKDBKeyPart& part = Parts[i];
    // The whole memory image takes part, so no cut rule applies.
    const int result = CompareColumn(part, part.OffsetInFullKeyBuffer, part.FullSize - 1, FCompareLengths[i], key1, key2);
    if (result != 0) return part.Descending ? -result : result;
  }
  return 0;
}

void TKDBRecordKeyRef::FullKeyOfReference(int32_t sessionID, const uint8_t* reference, std::vector<uint8_t>& key) {
  // Raises KDBErrCannotRetrieveRecordForIndex if the key has no table or the row cannot be read.
  if (!LTableData || !LTableData->ReadRecordForKey(sessionID, KDBReferenceToRecordID(reference), FRowBuffer.data()))
    throw EKDBException(KDBErrCannotRetrieveRecordForIndex);
  MakeFullKeyFromRecordBuffer(FRowBuffer.data(), key.data());
}

int TKDBRecordKeyRef::CompareByFullKeys(const uint8_t* reference2, const uint8_t* reference1, int32_t sessionID) {
  // With neither a reference for key1 nor a remembered row, the keys count as equal.
  if (!reference1 && !LRecordBuffer) return 0;
  FullKeyOfReference(sessionID, reference2, FFullKey2);
  if (reference1) {
    FullKeyOfReference(sessionID, reference1, FFullKey1);
  } else {
    // key1 was built by the last MakeShortKeyFromRecordBuffer, so its row stands in.
    MakeFullKeyFromRecordBuffer(LRecordBuffer, FFullKey1.data());
  }
  // Both full-key buffers are members, so each call overwrites what the previous one left.
  return CompareFullKeys(FFullKey1.data(), FFullKey2.data());
}
