/*
 * Tests the conversion between field values and CSV cells on a fixture row that has one field of
 * each type. Most tests store a value in a fresh row, turn the slot into a cell with
 * KdbFieldToCsvCell, read that cell into another fresh row with KdbCsvCellToField, and compare
 * null bits and slot bytes. Other tests pass a whole row through the CSV writer and reader,
 * rewrite other spellings into their usual form, and check that each rejected text or stored value
 * raises EKdbCsvError naming the field. BLOB contents go through the value functions instead.
 */
#include "csv/KdbCsvValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include "engine/base/KDBNullBitmap.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"

namespace {

// A row with a field of every type a row image holds, and a memo, wide memo and BLOB field
// whose contents travel beside the row.
class KdbCsvValues : public ::testing::Test {
 protected:
  // Each entry is a name, type and size. The size only matters for texts and byte strings, and the
  // error tests show it as bytes for Str and UTF-16 units for Wide. RecalcFieldOffsets has to run
  // after the last AddFieldDef so that FMemoryOffset and the row size used by the helpers are set.
  void SetUp() override {
    const std::vector<std::tuple<const char*, TKDBAdvancedFieldType, int32_t>> fields = {
        {"Char", aftChar, 10},     {"Str", aftString, 40},  {"Wide", aftWideString, 12}, {"I8", aftShortint, 0},
        {"I16", aftSmallint, 0},   {"I32", aftInteger, 0},  {"I64", aftLargeint, 0},     {"U8", aftByte, 0},
        {"U16", aftWord, 0},       {"U32", aftCardinal, 0}, {"Auto", aftAutoInc, 0},     {"Sgl", aftSingle, 0},
        {"Dbl", aftDouble, 0},     {"Ext", aftExtended, 0}, {"Bool", aftBoolean, 0},     {"Cur", aftCurrency, 0},
        {"D", aftDate, 0},         {"T", aftTime, 0},       {"DT", aftDateTime, 0},      {"TS", aftTimeStamp, 0},
        {"B", aftBytes, 4},        {"VB", aftVarBytes, 6},  {"G", aftGuid, 38},          {"Memo", aftMemo, 0},
        {"WMemo", aftWideMemo, 0}, {"Blob", aftBlob, 0},
    };
    // Fields are added in list order, so their physical numbers follow this list; the whole-row
    // test walks them in reverse to get a different header order.
    for (const auto& [name, type, size] : fields) Fields.AddFieldDef(name, type, size);
    Fields.RecalcFieldOffsets();
  }

  // Every helper looks fields up by name, so a case names its field the same way the CSV header
  // does.
  int32_t No(const std::string& name) const { return Fields.GetDefNumberByName(name); }
  const TKDBFieldDef& Field(const std::string& name) const { return *Fields.GetFieldDef(No(name)); }

  // Whole-row comparisons with EXPECT_EQ depend on every fresh row starting from the same bytes,
  // which InitMemRecordBuffer gives on a buffer of the memory record size.
  std::vector<uint8_t> NewRow() const {
    std::vector<uint8_t> row(static_cast<size_t>(Fields.GetMemoryRecordBufferSize()));
    InitMemRecordBuffer(Fields, row.data());
    return row;
  }

  // The field's null bit and slot bytes.
  std::pair<bool, std::vector<uint8_t>> Slot(const std::vector<uint8_t>& row, const std::string& name) const {
    // Only the FMemoryDataSize bytes at the field's offset are compared, plus its null bit, so
    // bytes of other fields do not affect the result.
    const TKDBFieldDef& field = Field(name);
    const uint8_t* slot = row.data() + field.FMemoryOffset;
    return {IsNullBit(No(name), row.data()), {slot, slot + field.FMemoryDataSize}};
  }

  // The cell of the field after Set stored a value into a fresh row; then checks that the cell
  // read into another fresh row gives the same null bit and slot bytes.
  TKdbCsvCell RoundTrip(const std::string& name, const std::function<void(TKDBVariant&)>& set) {
    // The expected slot is taken from the row SetFieldValue filled. A cell that prints as expected
    // but reads back to other bytes therefore still fails here, separately from the caller's check
    // of the cell text.
    auto row = NewRow();
    TKDBVariant value;
    set(value);
    SetFieldValue(value, Fields, Fields, No(name), true, row.data());
    const TKdbCsvCell cell = KdbFieldToCsvCell(Fields, No(name), row.data());
    auto again = NewRow();
    KdbCsvCellToField(cell, Fields, No(name), again.data());
    // value_or prints a NULL cell as the word NULL in the failure message.
    EXPECT_EQ(Slot(again, name), Slot(row, name)) << name << " " << cell.value_or("NULL");
    return cell;
  }

  // The cell that Text gives once read into the field and written again.
  TKdbCsvCell Rewritten(const std::string& name, const TKdbCsvCell& text) {
    // A text that the read rejects throws out of here, so the spelling cases must all be accepted
    // texts.
    auto row = NewRow();
    KdbCsvCellToField(text, Fields, No(name), row.data());
    return KdbFieldToCsvCell(Fields, No(name), row.data());
  }

  TKDBFieldDefs Fields;
};

// Cell is the expected cell, with nullopt standing for a NULL cell.
struct TValueCase {
  std::string Field;
  std::function<void(TKDBVariant&)> Set;
  TKdbCsvCell Cell;
};

TEST_F(KdbCsvValues, EveryTypeRoundTripsThroughARowImage) {
  using L = std::numeric_limits<int64_t>;
  // Worked cases: 0.1f prints as 0.1 because the shortest text is chosen for single precision. 0.1
  // + 0.2 needs 17 digits, 0.30000000000000004, to read back to the same double. -0.0 keeps its
  // sign as -0. TDateTime -1.25 is the day before 1899-12-30 at a quarter of a day, 06:00. Time
  // 43200001 ms is 12:00:00 plus 1 ms, giving .001. Forty x's exactly fill the 40-byte Str field.
  const std::vector<TValueCase> cases = {
      {"Char", [](auto& v) { v.SetAsAnsiString("ABC"); }, "ABC"},
      {"Str", [](auto& v) { v.SetAsAnsiString("Čaj \"Zelený\", 20 ks\nřádek"); }, "Čaj \"Zelený\", 20 ks\nřádek"},
      {"Str", [](auto& v) { v.SetAsAnsiString(std::string(40, 'x')); }, std::string(40, 'x')},
      {"Str", [](auto& v) { v.Clear(bftVarchar); }, std::nullopt},
      {"Wide", [](auto& v) { v.SetAsWideString(u"Příliš žluťo"); }, "Příliš žluťo"},
      {"I8", [](auto& v) { v.SetAsShortint(-128); }, "-128"},
      {"I8", [](auto& v) { v.SetAsShortint(127); }, "127"},
      {"I16", [](auto& v) { v.SetAsSmallint(-32768); }, "-32768"},
      {"I32", [](auto& v) { v.SetAsInteger(INT32_MIN); }, "-2147483648"},
      {"I64", [](auto& v) { v.SetAsInt64(L::min()); }, "-9223372036854775808"},
      {"I64", [](auto& v) { v.SetAsInt64(L::max()); }, "9223372036854775807"},
      {"U8", [](auto& v) { v.SetAsByte(255); }, "255"},
      {"U16", [](auto& v) { v.SetAsWord(65535); }, "65535"},
      {"U32", [](auto& v) { v.SetAsCardinal(4294967295u); }, "4294967295"},
      {"Auto", [](auto& v) { v.SetAsInteger(7); }, "7"},
      {"Sgl", [](auto& v) { v.SetAsSingle(0.1f); }, "0.1"},
      {"Sgl", [](auto& v) { v.SetAsSingle(-std::numeric_limits<float>::max()); }, "-3.4028235e+38"},
      {"Dbl", [](auto& v) { v.SetAsDouble(0.1 + 0.2); }, "0.30000000000000004"},
      {"Dbl", [](auto& v) { v.SetAsDouble(-std::numeric_limits<double>::denorm_min()); }, "-5e-324"},
      {"Dbl", [](auto& v) { v.SetAsDouble(-0.0); }, "-0"},
      {"Dbl", [](auto& v) { v.SetAsDouble(std::numeric_limits<double>::infinity()); }, "inf"},
      {"Ext", [](auto& v) { v.SetAsExtended(1.0L / 3); }, "0.33333333333333333334"},
      {"Ext", [](auto& v) { v.SetAsExtended(std::numeric_limits<long double>::max()); }, "1.189731495357231765e+4932"},
      {"Bool", [](auto& v) { v.SetAsBoolean(true); }, "true"},
      {"Bool", [](auto& v) { v.SetAsBoolean(false); }, "false"},
      {"Cur", [](auto& v) { v.SetAsCurrency(1234.5678); }, "1234.5678"},
      {"Cur", [](auto& v) { v.SetAsCurrency(-0.01); }, "-0.01"},
      {"D", [](auto& v) { v.SetAsKDBDate(1); }, "0001-01-01"},
      {"D", [](auto& v) { v.SetAsTDate(EncodeDate(1850, 7, 4)); }, "1850-07-04"},
      {"D", [](auto& v) { v.SetAsTDate(EncodeDate(9999, 12, 31)); }, "9999-12-31"},
      {"T", [](auto& v) { v.SetAsKDBTime(0); }, "00:00:00"},
      {"T", [](auto& v) { v.SetAsKDBTime(86399999); }, "23:59:59.999"},
      {"DT", [](auto& v) { v.SetAsTDateTime(-1.25); }, "1899-12-29T06:00:00"},
      {"DT", [](auto& v) { v.SetAsKDBDateTime({730120, 43200001}); }, "2000-01-01T12:00:00.001"},
      {"TS", [](auto& v) { v.SetAsTDateTime(EncodeDate(2013, 6, 10)); }, "2013-06-10T00:00:00"},
      {"B", [](auto& v) { v.SetData("\0\0\0\0", 4, bftBytes, true); }, "AAAAAA=="},
      {"B", [](auto& v) { v.SetData("\1\2\3\4\5", 5, bftBytes, true); }, "AQIDBAU="},
      {"VB", [](auto& v) { v.SetData("\2\0hi", 4, bftVarBytes, true); }, "AgBoaQAA"},
      {"G", [](auto& v) { v.SetAsAnsiString("{8F0C2A4E-1B3D-4C5E-9F60-7A8B9C0D1E2F}"); },
       "{8F0C2A4E-1B3D-4C5E-9F60-7A8B9C0D1E2F}"},
  };
  // Several cases share a field, so the trace carries the expected cell as well to tell them
  // apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field + " " + c.Cell.value_or("NULL"));
    EXPECT_EQ(RoundTrip(c.Field, c.Set), c.Cell);
  }
}

// What dump and import do with a row: the header and the row's cells through CSV text, the
// header naming the fields in another order, back into a fresh row.
TEST_F(KdbCsvValues, AWholeRowRoundTripsThroughCsvText) {
  // Only the fields listed below get a value; every other field keeps what NewRow gave it, and the
  // final comparison covers those bytes too.
  auto row = NewRow();
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Str", "Řádek \"1\",\r\nřádek 2"}, {"Wide", "Žluť"},    {"I64", "-9223372036854775808"},
      {"Dbl", "2.2250738585072014e-308"}, {"Ext", "-1e-4000"}, {"D", "1620-11-08"},
      {"DT", "1899-12-30T23:59:59.999"},  {"B", "/////w=="},   {"Bool", "false"},
  };
  // The Str text holds a quote, a comma and CRLF, so the writer must quote it and the reader must
  // keep it intact.
  for (const auto& [name, text] : texts) KdbCsvCellToField(text, Fields, No(name), row.data());
  std::vector<std::string> names;
  std::vector<TKdbCsvCell> cells;
  // Fields are walked from last to first, so the header order differs from the physical order.
  // Import has to map each header name back through No instead of relying on position.
  for (int32_t i = Fields.GetCount() - 1; i >= 0; --i) {
    // BLOB base types are skipped because KdbFieldToCsvCell raises std::invalid_argument for them;
    // their contents do not live in the row.
    if (IsBlobBaseType(Fields.GetFieldDef(i)->FBaseFieldType)) continue;
    names.push_back(Fields.GetFieldDef(i)->FName);
    cells.push_back(KdbFieldToCsvCell(Fields, i, row.data()));
  }
  std::stringstream csv;
  TKdbCsvWriter writer(csv);
  writer.WriteHeader(names);
  writer.WriteRecord(cells);

  TKdbCsvReader reader(csv);
  TKdbCsvRecord header, record;
  ASSERT_TRUE(reader.ReadRecord(header));
  ASSERT_TRUE(reader.ReadRecord(record));
  EXPECT_EQ(record.Line, 2);
  EXPECT_FALSE(reader.ReadRecord(record));
  auto again = NewRow();
  // header.Cells are dereferenced directly, since the writer gave every name as a quoted, non-NULL
  // cell.
  for (size_t i = 0; i < header.Cells.size(); ++i)
    KdbCsvCellToField(record.Cells[i], Fields, No(*header.Cells[i]), again.data());
  // Comparing the whole row, null bitmap included, shows that reading by header names touched
  // exactly the fields that were written.
  EXPECT_EQ(again, row);
}

TEST_F(KdbCsvValues, OtherSpellingsOfAValueAreRead) {
  // Each case is field, input text, and expected cell after one read and write. "+5" loses its
  // sign, "-.5" gains a zero, a blank works as the date-time separator, and ".5" becomes .500. An
  // empty text in Str or B reads as NULL, and a NULL cell stays NULL for any type.
  const std::vector<std::tuple<std::string, TKdbCsvCell, TKdbCsvCell>> cases = {
      {"I32", "+5", "5"},
      {"Dbl", "1E3", "1000"},
      {"Dbl", "-.5", "-0.5"},
      {"Bool", "TRUE", "true"},
      {"Bool", "1", "true"},
      {"Bool", "0", "false"},
      {"DT", "2013-02-01 10:20:30.5", "2013-02-01T10:20:30.500"},
      {"DT", "2013-02-01", "2013-02-01T00:00:00"},
      {"T", "10:20:30.05", "10:20:30.050"},
      {"Str", "", std::nullopt},
      {"B", "", std::nullopt},
      {"I32", std::nullopt, std::nullopt},
      {"D", std::nullopt, std::nullopt},
  };
  for (const auto& [field, text, cell] : cases) {
    SCOPED_TRACE(field + " " + text.value_or("NULL"));
    EXPECT_EQ(Rewritten(field, text), cell);
  }
}

TEST_F(KdbCsvValues, TextsThatAreNoValueOfTheFieldNameIt) {
  // Each message is matched as a substring. An empty text or a leading blank is an error for an
  // integer field rather than NULL. "Příliš žluťou" is 13 UTF-16 units against Wide's 12. A
  // 70-character text is quoted only up to its first 60 characters followed by "...".
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"I8", "128", "field 'I8': '128' is not a whole number from -128 to 127"},
      {"U32", "-1", "'-1' is not a whole number from 0 to 4294967295"},
      {"I64", "9223372036854775808", "is not a whole number from -9223372036854775808 to 9223372036854775807"},
      {"I32", "12x", "'12x' is not a whole number"},
      {"I32", " 1", "' 1' is not a whole number"},
      {"I32", "", "field 'I32': '' is not a whole number"},
      {"I32", "1.0", "is not a whole number"},
      {"Sgl", "1e39", "field 'Sgl': '1e39' is not a number (with a decimal point) that a SINGLE field holds"},
      {"Dbl", "1,5", "'1,5' is not a number (with a decimal point) that a FLOAT field holds"},
      {"Cur", "12 Kč", "is not a number (with a decimal point) that a CURRENCY field holds"},
      {"D", "2013-02-30", "field 'D': '2013-02-30' is not a date YYYY-MM-DD"},
      {"D", "01.02.2013", "is not a date YYYY-MM-DD"},
      {"D", "2013-02-01x", "is not a date YYYY-MM-DD"},
      {"T", "24:00:00", "field 'T': '24:00:00' is not a time HH:MM:SS[.mmm]"},
      {"T", "10:20", "is not a time"},
      {"T", "10:20:30.1234", "is not a time"},
      {"T", "10:20:30.", "is not a time"},
      {"DT", "2013-02-01X10:00:00", "is not a date and time YYYY-MM-DDTHH:MM:SS[.mmm]"},
      {"DT", "2013-02-01T", "is not a date and time"},
      {"Bool", "yes", "field 'Bool': 'yes' is not true or false"},
      {"B", "AQI", "field 'B': 'AQI' is not base64"},
      {"B", "AQ=D", "is not base64"},
      {"B", "AQIDBAUG", "field 'B': 6 bytes are more than the field's 4"},
      {"Str", std::string(41, 'x'), "field 'Str': the text of 41 bytes is longer than the field's 40"},
      {"I32", std::string(70, 'y'), "'" + std::string(60, 'y') + "...'"},
      {"Char", std::string("a\0b", 3), "field 'Char': a text with a zero character cannot be stored"},
      {"Wide", "Příliš žluťou", "field 'Wide': the text of 13 UTF-16 units is longer than the field's 12"},
      {"Wide", "caf\xE9", "field 'Wide': 'caf\xE9' is not UTF-8 text"},
  };
  for (const auto& [field, text, message] : cases) {
    SCOPED_TRACE(field + " " + text);
    auto row = NewRow();
    // The copy is taken before the read so the check at the end can confirm that a rejected text
    // leaves the row byte for byte unchanged, null bit included.
    const auto before = row;
    try {
      KdbCsvCellToField(text, Fields, No(field), row.data());
      ADD_FAILURE() << "nothing raised";
    } catch (const EKdbCsvError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
    EXPECT_EQ(row, before);
  }
}

// The bytes of values, as a slot holds them.
template <typename... T>
std::string SlotBytes(T... values) {
  std::string bytes;
  (bytes.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
  return bytes;
}

// These slots are written with memcpy and the null bit is cleared, bypassing SetFieldValue, so
// they hold values that no accepted text produces: day 0, a day past year 9999, a time of a whole
// day or of -1, and a lone high surrogate.
TEST_F(KdbCsvValues, StoredValuesTheCsvFormsCannotShowAreNamed) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"D", SlotBytes(0), "field 'D': holds day number 0, which a CSV date or time cannot show"},
      {"D", SlotBytes(3652060), "holds day number 3652060"},
      {"T", SlotBytes(86400000), "field 'T': holds 86400000 milliseconds"},
      {"T", SlotBytes(-1), "holds -1 milliseconds"},
      {"DT", SlotBytes(KDBNullDate, 1000), "holds day number -2147483648 at 1000 milliseconds"},
      {"Wide", SlotBytes(u'A', char16_t(0xD800)), "field 'Wide': holds UTF-16 text with a lone surrogate"},
  };
  for (const auto& [field, bytes, message] : cases) {
    SCOPED_TRACE(message);
    auto row = NewRow();
    // Only bytes.size() bytes are copied; for Wide that is two UTF-16 units, and the rest of the
    // slot keeps what NewRow put there.
    std::memcpy(row.data() + Field(field).FMemoryOffset, bytes.data(), bytes.size());
    SetNullBit(false, No(field), row.data());
    try {
      KdbFieldToCsvCell(Fields, No(field), row.data());
      ADD_FAILURE() << "nothing raised";
    } catch (const EKdbCsvError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

// The contents include zero bytes, which the Blob cell has to carry through base64. The memo texts
// contain a quote and a line break.
TEST_F(KdbCsvValues, BlobContentsRoundTripAsValues) {
  const std::string bytes("\0\xFF\x01zero\0", 8);
  std::string wideImage;
  // The wide image is built unit by unit in host byte order, the same form as the UTF-16 units
  // KdbValueToCsvCell is documented to take for a wide CLOB.
  for (char16_t unit : std::u16string(u"Žluť\n\"x\"")) wideImage.append(reinterpret_cast<const char*>(&unit), 2);
  const std::vector<std::tuple<std::string, TKDBBaseFieldType, std::string, TKdbCsvCell>> cases = {
      {"Memo", bftClob, "Dva řádky,\r\n\"druhý\"", "Dva řádky,\r\n\"druhý\""},
      {"WMemo", bftWideClob, wideImage, "Žluť\n\"x\""},
      {"Blob", bftBlob, bytes, "AP8BemVybwA="},
  };
  for (const auto& [field, type, contents, cell] : cases) {
    SCOPED_TRACE(field);
    TKDBVariant value;
    value.SetData(contents.data(), static_cast<int32_t>(contents.size()), type, true);
    EXPECT_EQ(KdbValueToCsvCell(value, Field(field)), cell);
    TKDBVariant back;
    KdbCsvCellToValue(cell, Field(field), back);
    // The value read back must carry the field's base type as well as the same bytes. This is
    // checked before the bytes are compared, because a different type would make that comparison
    // meaningless.
    ASSERT_EQ(back.DataType(), type);
    EXPECT_EQ(std::string(static_cast<const char*>(back.Data()), static_cast<size_t>(back.DataSize())), contents);
    // An empty text is NULL for all three BLOB kinds, the Blob field included.
    KdbCsvCellToValue(std::string(), Field(field), back);
    EXPECT_TRUE(back.IsNull());
  }
  auto row = NewRow();
  // The row functions refuse BLOB-based fields in both directions, Memo included, because the row
  // holds only a reference to their contents.
  EXPECT_THROW(KdbFieldToCsvCell(Fields, No("Blob"), row.data()), std::invalid_argument);
  EXPECT_THROW(KdbCsvCellToField("AA==", Fields, No("Memo"), row.data()), std::invalid_argument);
}

// A text value converts into the date field and an integer into the FLOAT field before formatting,
// so the cell follows the field's type and not the value's type.
TEST_F(KdbCsvValues, AValueOfAnotherTypeIsShownAsTheFieldsType) {
  TKDBVariant text;
  text.SetAsAnsiString("2013-02-01");
  EXPECT_EQ(KdbValueToCsvCell(text, Field("D")), "2013-02-01");
  TKDBVariant number;
  number.SetAsInteger(300);
  EXPECT_EQ(KdbValueToCsvCell(number, Field("Dbl")), "300");
}

}  // namespace
