/*
 * Keeps a table's field definitions with their computed row offsets, one parsed default expression
 * per field and one autoinc counter per field, and fills rows from them before they are stored.
 * AssignFieldDefs and LoadMetadata end alike: offsets, then defaults, then counters, all rebuilt
 * from the same definitions. Counters advance only in IncrementAutoinc, reached through
 * GetNextAutoinc, while values a caller supplied can only raise them through UpdateLastAutoinc;
 * both hand the new value to the session. SaveMostUpdated and LoadMostUpdated carry the counters
 * as an int32 count and int64 values.
 */
#include "engine/tables/KDBFieldManager.h"

#include <cstdint>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/expressions/KDBDefaultValueExpr.h"
#include "engine/metadata/KDBFieldValue.h"

TKDBBaseFieldManager::~TKDBBaseFieldManager() = default;

void TKDBBaseFieldManager::AssignFieldDefs(const TKDBFieldDefs& fieldDefs) {
  FFieldDefs.Assign(fieldDefs);
  // The row fillers and CompareRecordBuffers address each field by FMemoryOffset, so offsets must
  // come from the new definitions before any row is touched.
  FFieldDefs.RecalcFieldOffsets();
  PrepareDefaultValues();
  // Every counter goes back to its initial value here, so LoadMostUpdated must come after
  // LoadMetadata for stored counters to survive.
  InitLastAutoIncValues();
}

void TKDBBaseFieldManager::LoadMetadata(TKDBStream& stream) {
  FFieldDefs.LoadFromStream(stream);
  FFieldDefs.RecalcFieldOffsets();
  PrepareDefaultValues();
  InitLastAutoIncValues();
}

void TKDBBaseFieldManager::PrepareDefaultValues() {
  FDefaultValueExprs.clear();
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i)
    FDefaultValueExprs.push_back(ParseDefaultValueExpr(FFieldDefs.GetFieldDef(i)->DefaultValue()));
}

void TKDBBaseFieldManager::InitLastAutoIncValues() {
  // One slot per field, not per autoinc field, so counters are indexed by field number; other
  // fields' slots stay 0.
  FLastAutoIncValues.assign(static_cast<size_t>(FFieldDefs.GetCount()), 0);
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (IsAutoincAdvancedType(def.FAdvancedFieldType)) FLastAutoIncValues[size_t(i)] = def.FAutoincInitialValue;
  }
}

namespace {

struct TAutoincRange {
  int64_t Min;
  int64_t Max;
  bool Contains(int64_t value) const { return value >= Min && value <= Max; }
};

// The values the field's stored type holds: a counter never leaves them, or the row would get
// the low bytes of a number past them (a value handed out before).
TAutoincRange AutoincTypeRange(TKDBBaseFieldType type) {
  switch (type) {
    case bftSignedInt8: return {INT8_MIN, INT8_MAX};
    case bftSignedInt16: return {INT16_MIN, INT16_MAX};
    case bftSignedInt32: return {INT32_MIN, INT32_MAX};
    case bftUnsignedInt8: return {0, UINT8_MAX};
    case bftUnsignedInt16: return {0, UINT16_MAX};
    case bftUnsignedInt32: return {0, UINT32_MAX};
    // 64-bit and any other types get the whole int64 range, so only an overflowing addition stops
    // their counter.
    default: return {INT64_MIN, INT64_MAX};
  }
}

}  // namespace

int64_t TKDBBaseFieldManager::IncrementAutoinc(int32_t fieldNo) {
  if (fieldNo < 0 || fieldNo >= FFieldDefs.GetCount()) throw EKDBException(KDBErrAutoincFieldNotFound, {fieldNo});
  if (fieldNo >= static_cast<int32_t>(FLastAutoIncValues.size()))
    throw EKDBException(KDBErrAutoincCounterNotFound, {fieldNo});
  const TKDBFieldDef& def = *FFieldDefs.GetFieldDef(fieldNo);
  const TAutoincRange range = AutoincTypeRange(def.FBaseFieldType);
  int64_t& counter = FLastAutoIncValues[size_t(fieldNo)];
  int64_t next = 0;
  // An increment of 0 counts as 1. The builtin catches int64 overflow; for a bftUnsignedInt8 field
  // at 255, next is 256, outside 0..255, so it cycles or raises.
  const bool wrapped = __builtin_add_overflow(counter, def.FAutoincIncrement == 0 ? 1 : def.FAutoincIncrement, &next);
  if (!wrapped && def.FAutoincMaxValue != 0 && next > def.FAutoincMaxValue) {
    if (!def.FAutoincCycled) throw EKDBException(KDBErrAutoincMaxExceeded, {def.FName});
    next = def.FAutoincMinValue;
  } else if (wrapped || !range.Contains(next)) {
    if (!def.FAutoincCycled) throw EKDBException(KDBErrAutoincTypeRangeExceeded, {def.FName, range.Min, range.Max});
    next = def.FAutoincMinValue;
  }
  // A cycle minimum outside the type range raises too; the counter is assigned only after every
  // check, so a throw leaves it unchanged.
  if (!range.Contains(next)) throw EKDBException(KDBErrAutoincTypeRangeExceeded, {def.FName, range.Min, range.Max});
  counter = next;
  return counter;
}

int64_t TKDBBaseFieldManager::GetNextAutoinc(TKDBSequenceSession& session, int32_t fieldNo) {
  const int64_t value = IncrementAutoinc(fieldNo);
  session.SetSequenceValue(FFieldDefs.GetFieldDef(fieldNo)->FObjectID, value);
  return value;
}

int64_t TKDBBaseFieldManager::GetLastAutoinc(const TKDBSequenceSession& session, int32_t fieldNo) {
  const TKDBFieldDef& def = *FFieldDefs.GetFieldDef(fieldNo);
  int64_t value = 0;
  if (session.GetSequenceValue(def.FObjectID, value)) return value;
  if (session.IsMultiUser())
    throw EKDBException(KDBErrNoSequenceLastValue, {def.FName});
  return IsAutoincAdvancedType(def.FAdvancedFieldType) ? FLastAutoIncValues.at(size_t(fieldNo)) : 0;
}

void TKDBBaseFieldManager::UpdateLastAutoinc(TKDBSequenceSession& session, int32_t fieldNo, int64_t insertedValue) {
  int64_t& counter = FLastAutoIncValues.at(size_t(fieldNo));
  // With counter 25, inserting 10 changes nothing; inserting 40 sets 40, so the next generated
  // value (increment 1) is 41.
  if (insertedValue <= counter) return;
  counter = insertedValue;
  session.SetSequenceValue(FFieldDefs.GetFieldDef(fieldNo)->FObjectID, insertedValue);
}

namespace {

// A value the row holds, read from its size bytes: a signed type's negative number stays negative.
int64_t StoredAutoincValue(TKDBBaseFieldType type, const uint8_t (&bytes)[8], size_t size) {
  const auto value = KDBGetLE<int64_t>(bytes);
  const bool isSigned = type >= bftSignedInt8 && type <= bftSignedInt64;
  if (!isSigned || size >= 8) return value;
  const auto unused = static_cast<int>(64 - 8 * size);
  // Shifting the value's top stored byte up to bit 63 and back copies its sign bit down: a
  // two-byte FF FF reads as 65535, and this turns it into -1.
  return static_cast<int64_t>(static_cast<uint64_t>(value) << unused) >> unused;
}

}  // namespace

void TKDBBaseFieldManager::ApplyAutoincsToRecordBuffer(TKDBSequenceSession& session, uint8_t* recordBuffer) {
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (!IsAutoincAdvancedType(def.FAdvancedFieldType)) continue;
    uint8_t* slot = recordBuffer + def.FMemoryOffset;
    // At most 8 bytes are read or written, the width of the counters; the zeroed array pads
    // smaller fields.
    const auto size = static_cast<size_t>(std::min<int32_t>(def.FMemoryDataSize, 8));
    uint8_t bytes[8] = {};
    if (IsNullBit(i, recordBuffer)) {
      KDBPutLE<int64_t>(bytes, GetNextAutoinc(session, i));
      std::memcpy(slot, bytes, size);
      SetNullBit(false, i, recordBuffer);
    } else {
      std::memcpy(bytes, slot, size);
      UpdateLastAutoinc(session, i, StoredAutoincValue(def.FBaseFieldType, bytes, size));
    }
  }
}

void TKDBBaseFieldManager::ApplyDefaultValuesToRecordBuffer(TKDBSequenceSession&, uint8_t* recordBuffer) {
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (IsBlobBaseType(def.FBaseFieldType) || def.DefaultValue().IsNull()) continue;
    TKDBExpression* expression = i < static_cast<int32_t>(FDefaultValueExprs.size()) ? FDefaultValueExprs[size_t(i)].get() : nullptr;
    const TKDBVariant* value = expression ? expression->GetValue(true) : &def.DefaultValue();
    if (value == nullptr || value->IsNull()) continue;
    SetFieldValue(*value, FFieldDefs, FFieldDefs, i, true, recordBuffer);
  }
}

// The buffer only grows; e.g. 6 counters at offset 0 need 4 + 48 = 52 bytes and leave offset at
// 52.
void TKDBBaseFieldManager::SaveMostUpdated(std::vector<uint8_t>& buffer, int32_t& offset) const {
  const auto count = static_cast<int32_t>(FLastAutoIncValues.size());
  buffer.resize(std::max(buffer.size(), static_cast<size_t>(offset) + 4 + 8 * static_cast<size_t>(count)));
  KDBPutLE<int32_t>(buffer.data() + offset, count);
  offset += 4;
  for (const int64_t value : FLastAutoIncValues) {
    KDBPutLE<int64_t>(buffer.data() + offset, value);
    offset += 8;
  }
}

void TKDBBaseFieldManager::LoadMostUpdated(const std::vector<uint8_t>& buffer, int32_t& offset) {
  const auto readable = [&](int64_t bytes) { return offset >= 0 && offset + bytes <= static_cast<int64_t>(buffer.size()); };
  if (!readable(4)) throw EKDBException(KDBErrInvalidTableHeaderData);
  const int32_t count = KDBGetLE<int32_t>(buffer.data() + offset);
  // The count is checked against the bytes present before resizing, so a corrupt count raises
  // instead of allocating; it replaces the counter count whatever the field count.
  if (count < 0 || !readable(4 + 8 * static_cast<int64_t>(count))) throw EKDBException(KDBErrInvalidTableHeaderData);
  offset += 4;
  FLastAutoIncValues.resize(static_cast<size_t>(count));
  for (int64_t& value : FLastAutoIncValues) {
    value = KDBGetLE<int64_t>(buffer.data() + offset);
    offset += 8;
  }
}

bool TKDBBaseFieldManager::BlobFieldsPresent() const {
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (!IsBlobBaseType(def.FBaseFieldType)) continue;
    // Returns at the first BLOB field, so later BLOB fields' block sizes are not checked.
    if (def.FBLOBBlockSize == 0) throw EKDBException(KDBErrBlobBlockSizeZero, {def.FName});
    return true;
  }
  return false;
}

bool TKDBBaseFieldManager::CompareRecordBuffers(const uint8_t* buffer1, const uint8_t* buffer2) const {
  const auto bitmapSize = static_cast<size_t>(FFieldDefs.GetNullBitmapSize());
  if (std::memcmp(buffer1, buffer2, bitmapSize) != 0) return false;
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TKDBFieldDef& def = *FFieldDefs.GetFieldDef(i);
    // Stored bytes are compared for NULL fields too, so two rows with equal null bitmaps but
    // different leftover bytes differ.
    if (std::memcmp(buffer1 + def.FMemoryOffset, buffer2 + def.FMemoryOffset, static_cast<size_t>(def.FDiskDataSize)) != 0)
      return false;
  }
  return true;
}
