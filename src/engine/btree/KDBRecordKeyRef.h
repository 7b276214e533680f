#pragma once
// Keys of table indexes, built from the rows of a table by an index definition.
//
// Key column image (short and full keys alike, at the column's offset): byte 0 is 1 when the
// field is NULL, else 0; then the field's memory image (the whole image in a full key, the
// first ShortValueSize bytes in a short key). A NULL column holds zeros after its marker. A text
// column longer than its maximum indexed size is cut in the short key (8-bit text never inside
// a UTF-8 sequence) and ends with two zero bytes; ties between such cut values are decided by
// the complete values of the rows, fetched by record ID.

#include <cstdint>
#include <vector>

#include "engine/btree/KDBBTreeKeyRef.h"
#include "engine/disk/KDBPageItemID.h"

class TKDBFieldDefs;
class TKDBIndexDef;

// What a table index needs of its table: the field layout of its rows and the rows themselves.
class TKDBKeyRecordSource {
 public:
  virtual ~TKDBKeyRecordSource() = default;
  // The table's field definitions (memory offsets computed); nil when the table has none.
  virtual const TKDBFieldDefs* KeyFieldDefs() const = 0;
  // Reads the row's memory image into recordBuffer; false when the row cannot be read.
  virtual bool ReadRecordForKey(int32_t sessionID, const TKDBPageItemID& recordID, uint8_t* recordBuffer) = 0;
};

class TKDBRecordKeyRef : public TKDBBTreeKeyRef {
 public:
  TKDBRecordKeyRef() { FReferenceSize = KDBRecordReferenceSize; }

  // Builds the layout of IndexDef's key over TableData's fields: 20044 without a table, 20045
  // without field definitions, 20043 for a column without field, 20295 for a BLOB column.
  void Assign(const TKDBIndexDef& indexDef, TKDBKeyRecordSource* tableData);

  void SetPartCount(int32_t count) override;
  int CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                       const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) override;
  int CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;

  // Builds the short key of the row into keyBuffer (FShortKeySize bytes) and remembers the row
  // as the one the probe's full key comes from.
  void MakeShortKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer);
  void MakeFullKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) const;
  // With PartialCompare every non-NULL text column of the row compares only as many characters
  // (UTF-8 characters of 8-bit text, UTF-16 units of wide text) as the row's value has, so that
  // keys are found by prefix; every other column, and every column without PartialCompare,
  // compares whole.
  void SetPartialCompare(const uint8_t* recordBuffer, bool partialCompare);
  // Back to comparing every column whole.
  void ResetCompareSettings();

  const uint8_t* LRecordBuffer = nullptr;
  TKDBKeyRecordSource* LTableData = nullptr;
  std::vector<int32_t> FCompareLengths;  // per column; -1 = the whole value

 private:
  int CompareColumn(const TKDBKeyPart& part, int32_t offset, int32_t valueSize, int32_t compareLength,
                    const uint8_t* key1, const uint8_t* key2) const;
  // Builds the full key of the row a reference names into key.
  void FullKeyOfReference(int32_t sessionID, const uint8_t* reference, std::vector<uint8_t>& key);
  int CompareByFullKeys(const uint8_t* reference2, const uint8_t* reference1, int32_t sessionID);

  // Scratch space of the full-key comparison, sized by Assign so that comparing allocates nothing.
  std::vector<uint8_t> FRowBuffer;
  std::vector<uint8_t> FFullKey1;
  std::vector<uint8_t> FFullKey2;
};

// Compare settings narrowed for one use of a key reference (columns compared, prefix lengths);
// whole keys again when the scope ends, also when the use fails.
class TKDBCompareSettingsScope {
 public:
  explicit TKDBCompareSettingsScope(TKDBRecordKeyRef& keyRef) : FKeyRef(keyRef) {}
  ~TKDBCompareSettingsScope() { FKeyRef.ResetCompareSettings(); }
  TKDBCompareSettingsScope(const TKDBCompareSettingsScope&) = delete;
  TKDBCompareSettingsScope& operator=(const TKDBCompareSettingsScope&) = delete;

 private:
  TKDBRecordKeyRef& FKeyRef;
};

// The record ID stored in a 6-byte reference, and back.
TKDBPageItemID KDBReferenceToRecordID(const uint8_t* reference);
void KDBRecordIDToReference(const TKDBPageItemID& recordID, uint8_t* reference);
