/*
 * Tests the autoinc counters and default values of a field manager, using a table whose one
 * autoinc field is set up by UseAutoincTable. Each counter starts at its initial value, and each
 * IncrementAutoinc call answers the next value. When the counter runs past its maximum or past the
 * range of its type, it either starts again at the minimum (when cycled) or raises an error and
 * keeps its last value. A value supplied in a row raises the counter, and a session remembers the
 * values it was given. The counters also survive a round trip through the most-updated data.
 */
#include <gtest/gtest.h>

#include <map>

#include "KDBRaised.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "engine/tables/KDBFieldManager.h"
#include "platform/locale/DateTime.h"

namespace {

// Gives the manager one autoinc field "ID" (object ID 7, INTEGER unless said) with the counter
// settings.
void UseAutoincTable(TKDBBaseFieldManager& fields, int64_t increment, int64_t initial, int64_t minimum,
                     int64_t maximum, bool cycled, TKDBAdvancedFieldType type = aftAutoIncInteger) {
  TKDBFieldDefs defs;
  TKDBFieldDef* id = defs.AddFieldDef("ID", type);
  id->FObjectID = 7;
  id->FAutoincIncrement = increment;
  id->FAutoincInitialValue = initial;
  id->FAutoincMinValue = minimum;
  id->FAutoincMaxValue = maximum;
  id->FAutoincCycled = cycled;
  fields.AssignFieldDefs(defs);
}

TEST(KDBFieldManager, AutoincCountersStepStopOrCycleAtTheirMaximum) {
  const struct {
    bool Cycled;
    int64_t Increment;
    std::vector<int64_t> Values;  // then a failure when not cycled
  } cases[] = {
      {false, 5, {15, 20}},
      {true, 5, {15, 20, 1, 6}},
      {false, 0, {11, 12, 13}},  // an increment of 0 counts by 1
  };
  for (const auto& c : cases) {
    TKDBBaseFieldManager fields;
    // Counters start at 10, so the first value is 10 + 5 = 15. Then 20 is the maximum, after which
    // the cycled counter goes on at the minimum 1 and then 6.
    UseAutoincTable(fields, c.Increment, 10, 1, c.Increment == 0 ? 0 : 20, c.Cycled);
    for (const int64_t expected : c.Values) EXPECT_EQ(fields.IncrementAutoinc(0), expected);
    if (!c.Cycled && c.Increment == 5) {
      EXPECT_EQ(KDBRaisedBy([&] { fields.IncrementAutoinc(0); }),
                (TKDBRaised{20160, "Autoinc max value exceeded for field 'ID' - Native error: 20160"}));
    }
  }
  // Field number 1 does not exist on a one-field table and raises 30402. With the counter list
  // cleared, even field 0 has no counter and raises 30403.
  TKDBBaseFieldManager fields;
  UseAutoincTable(fields, 1, 0, 0, 0, false);
  EXPECT_EQ(KDBRaisedBy([&] { fields.IncrementAutoinc(1); }).Code, 30402);
  fields.FLastAutoIncValues.clear();
  EXPECT_EQ(KDBRaisedBy([&] { fields.IncrementAutoinc(0); }).Code, 30403);
}

TEST(KDBFieldManager, CountersOfSmallTypesStopAtTheEndOfTheirRange) {
  const struct {
    TKDBAdvancedFieldType Type;
    int64_t Increment;
    int64_t Last;  // the last value the type holds in the counter's direction
    const char* Range;
  } cases[] = {
      {aftAutoIncByte, 1, 255, "0 to 255"},
      {aftAutoIncShortint, 1, 127, "-128 to 127"},
      {aftAutoIncShortint, -1, -128, "-128 to 127"},
      {aftAutoIncWord, 1, 65535, "0 to 65535"},
      {aftAutoIncSmallint, 1, 32767, "-32768 to 32767"},
      {aftAutoIncCardinal, 1, 4294967295, "0 to 4294967295"},
      {aftAutoInc, 1, 2147483647, "-2147483648 to 2147483647"},
      {aftAutoIncLargeint, 1, INT64_MAX, "-9223372036854775808 to 9223372036854775807"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(AdvancedFieldTypeName(c.Type) + " by " + std::to_string(c.Increment));
    TKDBBaseFieldManager fields;
    // Starting two steps short of the end makes the first call answer one step short and the
    // second answer the end itself. For example, a byte starts at 253 and gives 254, then 255, and
    // is then refused.
    UseAutoincTable(fields, c.Increment, c.Last - 2 * c.Increment, 0, 0, false, c.Type);
    EXPECT_EQ(fields.IncrementAutoinc(0), c.Last - c.Increment);
    EXPECT_EQ(fields.IncrementAutoinc(0), c.Last);
    for (int twice = 0; twice < 2; ++twice)  // refused again: the counter stays at the last value
      EXPECT_EQ(KDBRaisedBy([&] { fields.IncrementAutoinc(0); }),
                (TKDBRaised{20161, "Autoinc value of field 'ID' would leave the range of its type (" +
                                       std::string(c.Range) + ") - Native error: 20161"}));
  }
  TKDBBaseFieldManager cycled;  // cycling starts again at the minimum
  // A maximum of 0 leaves the type's range as the limit. Cycling then wraps 255 to the minimum 1
  // rather than to 0.
  UseAutoincTable(cycled, 1, 254, 1, 0, true, aftAutoIncByte);
  EXPECT_EQ(cycled.IncrementAutoinc(0), 255);
  EXPECT_EQ(cycled.IncrementAutoinc(0), 1);
}

TEST(KDBFieldManager, ANegativeSuppliedValueOfASignedTypeStaysNegative) {
  TKDBBaseFieldManager fields;
  // The counter stands at -10. The supplied -1 is read as a signed byte, so it lifts the counter
  // to -1 and the next value is 0.
  UseAutoincTable(fields, 1, -10, 0, 0, false, aftAutoIncShortint);
  std::vector<uint8_t> row(static_cast<size_t>(fields.FFieldDefs.GetMemoryRecordBufferSize()));
  InitMemRecordBuffer(fields.FFieldDefs, row.data());
  const int8_t supplied = -1;
  SetFieldData(fields.FFieldDefs, 0, &supplied, row.data());
  TKDBSequenceValues session;
  fields.ApplyAutoincsToRecordBuffer(session, row.data());
  EXPECT_EQ(fields.IncrementAutoinc(0), 0);
}

TEST(KDBFieldManager, ASuppliedValueRaisesTheCounterAndTheSessionRemembersValues) {
  TKDBBaseFieldManager fields;
  UseAutoincTable(fields, 1, 0, 0, 0, false);
  std::vector<uint8_t> row(static_cast<size_t>(fields.FFieldDefs.GetMemoryRecordBufferSize()));
  TKDBSequenceValues session;

  InitMemRecordBuffer(fields.FFieldDefs, row.data());
  const int32_t supplied = 100;
  SetFieldData(fields.FFieldDefs, 0, &supplied, row.data());
  // The counter moves from 0 up to the supplied 100, and the session records 100 as its last
  // value.
  fields.ApplyAutoincsToRecordBuffer(session, row.data());
  EXPECT_EQ(fields.GetLastAutoinc(session, 0), 100);

  InitMemRecordBuffer(fields.FFieldDefs, row.data());
  // The row was reset to NULL, so the field takes the counter's next value, 101. The session
  // stores it under the field's object ID 7.
  fields.ApplyAutoincsToRecordBuffer(session, row.data());  // NULL: generated
  int32_t generated = 0;
  ASSERT_TRUE(GetFieldData(fields.FFieldDefs, 0, &generated, row.data()));
  EXPECT_EQ(generated, 101);
  int64_t remembered = 0;
  EXPECT_TRUE(session.GetSequenceValue(7, remembered));
  EXPECT_EQ(remembered, 101);

  TKDBSequenceValues other(true);
  // A session built with true holds no value of its own for this field, so asking it for the last
  // value raises 30012.
  EXPECT_EQ(KDBRaisedBy([&] { fields.GetLastAutoinc(other, 0); }),
            (TKDBRaised{30012, "No SequenceLastValue in session for sequence 'ID'. Call GetNextVal first - Native "
                               "error: 30012"}));
  EXPECT_EQ(fields.GetLastAutoinc(TKDBSequenceValues(false), 0), 101);  // single user: the table's counter

  fields.InitLastAutoIncValues();  // as emptying the table does
  // The counter is back at its initial value 0, so the next value is 1.
  EXPECT_EQ(fields.IncrementAutoinc(0), 1);
}

TEST(KDBFieldManager, DefaultsFillTheRowAndExpressionsAreEvaluatedEachTime) {
  TKDBFieldDefs defs;
  TKDBVariant value(bftVarchar);
  value.SetAsAnsiString("Šťovík");
  // Field 0 is a string of size 20 whose default is a literal. Field 1 is a date whose default
  // CURRENT_DATE is evaluated when the defaults are applied.
  defs.AddFieldDef("Název", aftString, 20)->SetDefaultValue(value);
  value.SetAsAnsiString("CURRENT_DATE");
  defs.AddFieldDef("Přijato", aftDate)->SetDefaultValue(value);
  defs.AddFieldDef("Kusy", aftInteger);  // no default: stays NULL
  value.SetAsAnsiString("x");
  defs.AddFieldDef("Pozn", aftMemo)->SetDefaultValue(value);  // BLOBs take no default
  TKDBBaseFieldManager fields;
  fields.AssignFieldDefs(defs);

  std::vector<uint8_t> row(static_cast<size_t>(fields.FFieldDefs.GetMemoryRecordBufferSize()));
  InitMemRecordBuffer(fields.FFieldDefs, row.data());
  TKDBSequenceValues session;
  fields.ApplyDefaultValuesToRecordBuffer(session, row.data());
  TKDBVariant read;
  // The fields are read by number, 0 to 3, in the order they were added.
  GetFieldValue(read, fields.FFieldDefs, fields.FFieldDefs, 0, true, row.data());
  EXPECT_EQ(read.AsAnsiString(), "Šťovík");
  GetFieldValue(read, fields.FFieldDefs, fields.FFieldDefs, 1, true, row.data());
  EXPECT_EQ(read.AsKDBDate(), DateTimeToKDBDate(Date()));  // today, by the real clock
  EXPECT_TRUE(IsNullBit(2, row.data()));
  // The memo field stays NULL even though a default was set for it.
  EXPECT_TRUE(IsNullBit(3, row.data()));
}

TEST(KDBFieldManager, CountersTravelThroughTheMostUpdatedData) {
  TKDBBaseFieldManager fields;
  UseAutoincTable(fields, 1, 40, 0, 0, false);
  fields.IncrementAutoinc(0);
  std::vector<uint8_t> buffer(3, 0xEE);
  int32_t offset = 3;
  // Saving appends at the offset and grows the buffer to fit. It leaves the three 0xEE bytes in
  // front untouched and moves the offset past what it wrote.
  fields.SaveMostUpdated(buffer, offset);
  EXPECT_EQ(offset, 3 + 4 + 8);
  // The layout is a 4-byte little-endian count of counters (1), then each counter as 8 bytes, here
  // 41 (initial 40 + one step).
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 3, buffer.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 41, 0, 0, 0, 0, 0, 0, 0}));

  TKDBBaseFieldManager loaded;
  UseAutoincTable(loaded, 1, 40, 0, 0, false);
  offset = 3;
  loaded.LoadMostUpdated(buffer, offset);
  // The loaded counter stands at 41, so the next value is 42.
  EXPECT_EQ(loaded.IncrementAutoinc(0), 42);
  buffer[3] = 9;  // nine counters announced, one stored
  offset = 3;
  EXPECT_EQ(KDBRaisedBy([&] { loaded.LoadMostUpdated(buffer, offset); }).Code, 20164);
}

}  // namespace
