/*
 * Exercises field reads and writes on a four-field row whose visible list runs in reverse. The
 * tests cover casting on write, truncation of long texts, NULL for empty texts, the
 * visible-to-physical mapping, an unchanged row after a failed cast, and the four bad-number
 * errors.
 */
#include "engine/metadata/KDBFieldValue.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/metadata/KDBRecordBuffer.h"

namespace {

// A row of INTEGER, STRING(5), DATE, WIDESTRING(3); the visible fields show them in reverse.
class KDBFieldValue : public ::testing::Test {
 protected:
  void SetUp() override {
    Fields.AddFieldDef("ID", aftInteger);
    Fields.AddFieldDef("NAZEV", aftString, 5);
    Fields.AddFieldDef("DS", aftDate);
    Fields.AddFieldDef("POZN", aftWideString, 3);
    Fields.RecalcFieldOffsets();
    // Visible i holds physical 3 - i, so the mapped and direct numbers differ for every field.
    for (int32_t i = 3; i >= 0; --i) Visible.AddFieldDef(Fields.GetFieldDef(i)->FName, aftInteger)->FFieldNoReference = i;
    // The row is sized from the recalculated offsets and zeroed before InitMemRecordBuffer sets it
    // up.
    Row.assign(static_cast<size_t>(Fields.GetMemoryRecordBufferSize()), 0);
    InitMemRecordBuffer(Fields, Row.data());
  }

  void Set(int32_t fieldNo, const TKDBVariant& value, bool directAccess = true) {
    SetFieldValue(value, Visible, Fields, fieldNo, directAccess, Row.data());
  }
  void Get(int32_t fieldNo, TKDBVariant& value, bool directAccess = true) {
    GetFieldValue(value, Visible, Fields, fieldNo, directAccess, Row.data());
  }

  TKDBFieldDefs Fields;
  TKDBFieldDefs Visible;
  std::vector<uint8_t> Row;
};

TEST_F(KDBFieldValue, ValuesAreCastToTheFieldTypeAndReadBack) {
  TKDBVariant text;
  text.SetAsAnsiString("12");
  // An ANSI text is cast to the INTEGER field's type on write.
  Set(0, text);
  text.Clear();
  text.SetAsAnsiString("2013-02-01");
  Set(2, text);
  TKDBVariant wide;
  wide.SetAsWideString(u"čaj");
  Set(3, wide);

  TKDBVariant value;
  Get(0, value);
  EXPECT_EQ(value.DataType(), bftSignedInt32);
  EXPECT_EQ(value.AsInteger(), 12);
  Get(2, value);
  EXPECT_EQ(value.DataType(), bftDate);
  EXPECT_EQ(value.AsKDBDate(), 734900);
  Get(3, value);
  EXPECT_EQ(value.AsWideString(), u"čaj");
  EXPECT_EQ(value.DataSize(), 8);  // the whole slot
  // Field 1 was never written, so it is expected to read as NULL with bftUnknown.
  Get(1, value);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.DataType(), bftUnknown);
}

TEST_F(KDBFieldValue, LongTextsAreCutAtACharacterAndEmptyTextsStoreNull) {
  TKDBVariant text;
  text.SetAsAnsiString("Žluťoučký");
  Set(1, text);
  TKDBVariant value;
  Get(1, value);
  EXPECT_EQ(value.AsAnsiString(), "Žlu");  // "ť" would not fit into 5 bytes with the terminator
  // DataSize is the whole 6-byte slot, not the 4 stored bytes.
  EXPECT_EQ(value.DataSize(), 6);

  TKDBVariant wide;
  wide.SetAsWideString(u"abcdef");
  Set(3, wide);
  Get(3, value);
  EXPECT_EQ(value.AsWideString(), u"abc");

  const char empty[1] = {0};
  TKDBVariant emptyText;
  // A one-byte text holding only a terminator counts as empty.
  emptyText.SetData(empty, 1, bftVarchar, true);
  Set(1, emptyText);
  EXPECT_TRUE(IsNullBit(1, Row.data()));
  // A variant built from a type alone is expected to set the null bit as well.
  Set(3, TKDBVariant(bftWideVarchar));
  EXPECT_TRUE(IsNullBit(3, Row.data()));
}

TEST_F(KDBFieldValue, VisibleNumbersMapToPhysicalFields) {
  TKDBVariant five;
  five.SetAsInteger(5);
  Set(3, five, false);  // visible 3 is physical 0
  TKDBVariant value;
  Get(0, value);
  EXPECT_EQ(value.AsInteger(), 5);
  // Read back through the same mapping, visible 3 gives the value written directly to physical 0.
  Get(3, value, false);
  EXPECT_EQ(value.AsInteger(), 5);
}

TEST_F(KDBFieldValue, AFailedCastLeavesTheRowUnchanged) {
  TKDBVariant five;
  five.SetAsInteger(5);
  Set(0, five);
  // A byte-for-byte snapshot proves the failed cast wrote nothing, null bit included.
  const std::vector<uint8_t> before = Row;
  TKDBVariant text;
  text.SetAsAnsiString("x");
  // "x" cannot be cast to INTEGER.
  EXPECT_THROW(Set(0, text), EKDBException);
  EXPECT_EQ(Row, before);
}

TEST_F(KDBFieldValue, BadFieldNumbersRaise) {
  TKDBVariant value;
  const struct {
    bool Write;
    bool DirectAccess;
    int32_t FieldNo;
    const char* Message;
  } cases[] = {
      {false, true, 4, "Invalid field number - FieldNo = 4, FieldCount = 4 - Native error: 20191"},
      {false, false, -1, "Invalid field number - FieldNo = -1, FieldCount = 4 - Native error: 10317"},
      {true, true, 4, "Invalid field number - FieldNo = 4, FieldCount = 4 - Native error: 20192"},
      {true, false, 9, "Invalid field number - FieldNo = 9, FieldCount = 4 - Native error: 20193"},
  };
  for (const auto& c : cases) {
    try {
      if (c.Write) Set(c.FieldNo, value, c.DirectAccess);
      else Get(c.FieldNo, value, c.DirectAccess);
      // Reached only when no exception was raised.
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const EKDBException& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

}  // namespace
