#pragma once
// The fields of one table: their definitions and row layout, default values, and the autoinc
// counters (the last value each autoinc field handed out).
//
// The counters are shared, frequently rewritten state: a table keeps them in its most-updated
// file as an int32 count N followed by N int64 values, little-endian.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/expressions/KDBExpressions.h"
#include "engine/metadata/KDBFieldDef.h"
#include "engine/streams/KDBStream.h"
#include "engine/tables/KDBSequenceSession.h"

class TKDBBaseFieldManager {
 public:
  TKDBBaseFieldManager() = default;
  TKDBBaseFieldManager(const TKDBBaseFieldManager&) = delete;
  TKDBBaseFieldManager& operator=(const TKDBBaseFieldManager&) = delete;
  virtual ~TKDBBaseFieldManager();

  // Advances the field's counter by its increment (1 when 0) and answers it; past a maximum
  // (not 0) the counter starts again at the minimum when cycling, else 20160; past the range of
  // the field's type likewise, else 20161 (the counter stays where it was). 30402 / 30403 for a
  // field number outside the fields / the counters.
  virtual int64_t IncrementAutoinc(int32_t fieldNo);
  // Every field that is not a BLOB and has a default gets it (an expression default is
  // evaluated anew) and loses its null bit.
  virtual void ApplyDefaultValuesToRecordBuffer(TKDBSequenceSession& session, uint8_t* recordBuffer);
  // Every autoinc field that is NULL gets the next value; a value already there raises the
  // counter when it is higher (UpdateLastAutoinc).
  virtual void ApplyAutoincsToRecordBuffer(TKDBSequenceSession& session, uint8_t* recordBuffer);
  // IncrementAutoinc, remembered by the session as the field's last value.
  virtual int64_t GetNextAutoinc(TKDBSequenceSession& session, int32_t fieldNo);
  // The session's last value of the field; without one, 30012 in a multi-user session, else the
  // table's counter (0 for a field that is not autoinc).
  virtual int64_t GetLastAutoinc(const TKDBSequenceSession& session, int32_t fieldNo);

  // Takes the definitions, lays out the row and starts the counters.
  void AssignFieldDefs(const TKDBFieldDefs& fieldDefs);
  void LoadMetadata(TKDBStream& stream);
  void SaveMetadata(TKDBStream& stream) const { FFieldDefs.SaveToStream(stream); }
  // The counters at Offset of the most-updated data; Offset moves past them.
  void SaveMostUpdated(std::vector<uint8_t>& buffer, int32_t& offset) const;
  void LoadMostUpdated(const std::vector<uint8_t>& buffer, int32_t& offset);
  // Every autoinc field's counter back at its initial value, every other field's at 0.
  void InitLastAutoIncValues();
  // An inserted value above the field's counter becomes the counter and the session's value.
  void UpdateLastAutoinc(TKDBSequenceSession& session, int32_t fieldNo, int64_t insertedValue);

  // 10421 when the first BLOB field has a block size of 0.
  bool BlobFieldsPresent() const;
  // The same row: equal null bitmaps and equal stored bytes of every field.
  bool CompareRecordBuffers(const uint8_t* buffer1, const uint8_t* buffer2) const;

  TKDBFieldDefs FFieldDefs;
  std::vector<int64_t> FLastAutoIncValues;

 private:
  // Decides for every field whether its default is an expression.
  void PrepareDefaultValues();

  std::vector<std::unique_ptr<TKDBExpression>> FDefaultValueExprs;  // nil for literal defaults
};
